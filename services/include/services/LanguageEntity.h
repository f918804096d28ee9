#pragma once

#include <string>

namespace services {

// One user-interface language the client offers.
class LanguageEntity {
public:
    LanguageEntity(std::string code, std::string name) : code_(std::move(code)), name_(std::move(name)) {}

    // The language code, such as "en".
    [[nodiscard]] const std::string &code() const { return code_; }
    // The display name, such as "English".
    [[nodiscard]] const std::string &name() const { return name_; }

private:
    std::string code_;
    std::string name_;
};

} // namespace services

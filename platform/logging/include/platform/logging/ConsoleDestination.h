#pragma once

#include "platform/logging/Destination.h"

#include <memory>

namespace platform::logging {

// Writes composed lines to standard output or standard error, on the shared log queue like the file
// destinations (so console and file lines of one logger keep their order).
class ConsoleDestination final : public Destination {
public:
    enum class Stream { standardOutput, standardError };

    ConsoleDestination(std::string identifier, Stream stream);
    ~ConsoleDestination() override;

    struct Sink;

protected:
    void write(std::string line) override;

private:
    std::shared_ptr<Sink> sink_;
};

} // namespace platform::logging

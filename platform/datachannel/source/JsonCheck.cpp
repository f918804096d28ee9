#include "JsonCheck.h"

#include <rapidjson/error/en.h>
#include <rapidjson/reader.h>

#include <cstring>
#include <string>
#include <vector>

namespace platform::datachannel {
namespace {

// Accepts every value; refuses a text holding U+0000 and nesting beyond kMaxJsonDepth.
class Checker : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, Checker> {
public:
    bool String(const char *text, rapidjson::SizeType length, bool /*copy*/) {
        if (std::memchr(text, 0, length) != nullptr) {
            problem_ = "a text holds the character U+0000";
            return false;
        }
        return true;
    }
    bool Key(const char *text, rapidjson::SizeType length, bool copy) { return String(text, length, copy); }
    bool StartObject() { return enter(); }
    bool EndObject(rapidjson::SizeType /*members*/) { return leave(); }
    bool StartArray() { return enter(); }
    bool EndArray(rapidjson::SizeType /*elements*/) { return leave(); }

    [[nodiscard]] const char *problem() const { return problem_; }

private:
    bool enter() {
        if (++depth_ > kMaxJsonDepth) {
            problem_ = "nested too deep";
            return false;
        }
        return true;
    }
    bool leave() {
        --depth_;
        return true;
    }

    int depth_ = 0;
    const char *problem_ = nullptr;
};

} // namespace

void checkJson(std::span<const std::uint8_t> bytes, MessageCodingError::Reason reason) {
    // Read in place, from a copy ended by NULs: that way the reader never uses its internal stack, whose first use
    // does arithmetic on a null pointer in this RapidJSON (1.1). Its UTF-8 check takes all the continuation bytes a
    // lead byte announces (up to three) before it looks at them, also past the end: the NULs are the room it needs.
    // A NUL inside the bytes ends the value early; what follows it then fails this check or the caller's check of
    // the bytes after the message.
    static constexpr std::size_t kEndPadding = 4;
    std::vector<char> text;
    text.reserve(bytes.size() + kEndPadding);
    text.assign(bytes.begin(), bytes.end());
    text.resize(bytes.size() + kEndPadding, '\0');
    rapidjson::InsituStringStream input(text.data());
    rapidjson::Reader reader;
    Checker checker;
    rapidjson::ParseResult result =
        reader.Parse<rapidjson::kParseInsituFlag | rapidjson::kParseValidateEncodingFlag>(input, checker);
    if (!result) {
        const char *what =
            checker.problem() != nullptr ? checker.problem() : rapidjson::GetParseError_En(result.Code());
        throw MessageCodingError(reason, std::string(what) + " (at byte " + std::to_string(result.Offset()) + ")");
    }
}

} // namespace platform::datachannel

#include "platform/foundation/DateFormatter.h"

#include <ctime>
#include <stdexcept>

namespace platform::foundation {

namespace {

bool isPatternLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

void appendNumber(std::string &out, long value, std::size_t width) {
    std::string digits = std::to_string(value < 0 ? -value : value);
    if (value < 0) {
        out += '-';
    }
    if (digits.size() < width) {
        out.append(width - digits.size(), '0');
    }
    out += digits;
}

// Walks |pattern|, calling |field(letter, count)| for each run of a pattern letter and |literal(text)| otherwise.
template <class Field, class Literal> void walk(std::string_view pattern, Field field, Literal literal) {
    std::size_t i = 0;
    while (i < pattern.size()) {
        char c = pattern[i];
        if (c == '\'') {
            if (i + 1 < pattern.size() && pattern[i + 1] == '\'') {
                literal("'");
                i += 2;
                continue;
            }
            std::size_t close = i + 1;
            std::string text;
            while (close < pattern.size()) {
                if (pattern[close] == '\'') {
                    if (close + 1 < pattern.size() && pattern[close + 1] == '\'') {
                        text += '\'';
                        close += 2;
                        continue;
                    }
                    break;
                }
                text += pattern[close++];
            }
            literal(text);
            i = close + 1;
            continue;
        }
        if (isPatternLetter(c)) {
            std::size_t run = i;
            while (run < pattern.size() && pattern[run] == c) {
                ++run;
            }
            field(c, run - i);
            i = run;
            continue;
        }
        literal(std::string(1, c));
        ++i;
    }
}

bool supported(char letter, std::size_t count) {
    switch (letter) {
        case 'y':
            return count == 4;
        case 'M':
        case 'd':
        case 'H':
        case 'm':
        case 's':
            return count == 2;
        case 'S':
            return count == 3;
        default:
            return false;
    }
}

} // namespace

DateFormatter::DateFormatter(std::string pattern, Zone zone) : pattern_(std::move(pattern)), zone_(zone) {
    walk(
        pattern_,
        [](char letter, std::size_t count) {
            if (!supported(letter, count)) {
                throw std::invalid_argument("unsupported date pattern field " + std::string(count, letter));
            }
        },
        [](const std::string &) {});
}

std::string DateFormatter::string(std::chrono::system_clock::time_point date) const {
    using namespace std::chrono;
    auto millisSinceEpoch = duration_cast<milliseconds>(date.time_since_epoch()).count();
    auto seconds = static_cast<std::time_t>(millisSinceEpoch / 1000);
    long millis = static_cast<long>(millisSinceEpoch % 1000);
    if (millis < 0) {
        millis += 1000;
        --seconds;
    }
    std::tm fields{};
    if (zone_ == Zone::utc) {
        gmtime_r(&seconds, &fields);
    } else {
        tzset();
        localtime_r(&seconds, &fields);
    }
    std::string out;
    walk(
        pattern_,
        [&](char letter, std::size_t) {
            switch (letter) {
                case 'y':
                    appendNumber(out, fields.tm_year + 1900L, 4);
                    break;
                case 'M':
                    appendNumber(out, fields.tm_mon + 1L, 2);
                    break;
                case 'd':
                    appendNumber(out, fields.tm_mday, 2);
                    break;
                case 'H':
                    appendNumber(out, fields.tm_hour, 2);
                    break;
                case 'm':
                    appendNumber(out, fields.tm_min, 2);
                    break;
                case 's':
                    appendNumber(out, fields.tm_sec, 2);
                    break;
                case 'S':
                    appendNumber(out, millis, 3);
                    break;
                default:
                    break;
            }
        },
        [&](const std::string &text) { out += text; });
    return out;
}

} // namespace platform::foundation

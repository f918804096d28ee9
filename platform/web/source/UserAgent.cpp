#include "platform/web/UserAgent.h"

#include <vector>

namespace platform::web {

namespace {

bool isTokenChar(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
        return true;
    }
    return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool isToken(std::string_view word) {
    if (word.empty()) {
        return false;
    }
    for (char c : word) {
        if (!isTokenChar(c)) {
            return false;
        }
    }
    return true;
}

// token ["/" token]
bool isProduct(std::string_view word) {
    auto slash = word.find('/');
    return slash == std::string_view::npos ? isToken(word)
                                           : isToken(word.substr(0, slash)) && isToken(word.substr(slash + 1));
}

// The length of the comment at the start of |text| (nested parentheses allowed, visible characters and spaces
// inside), or 0 when |text| does not start with one.
std::size_t commentLength(std::string_view text) {
    if (text.empty() || text.front() != '(') {
        return 0;
    }
    int depth = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '(') {
            ++depth;
        } else if (c == ')') {
            if (--depth == 0) {
                return i + 1;
            }
        } else if (c == '\\' && i + 1 < text.size()) {
            ++i;
        } else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
            return 0;
        }
    }
    return 0;
}

} // namespace

std::string headerSafeUserAgent(std::string_view text) {
    // Leading words that are no product cannot start the value.
    while (!text.empty()) {
        auto end = text.find(' ');
        if (isProduct(text.substr(0, end))) {
            break;
        }
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    }
    std::size_t at = 0;
    std::size_t kept = 0; // the end of the leading products and comments
    bool first = true;
    while (at < text.size()) {
        if (!first) {
            if (text[at] != ' ') {
                break;
            }
            while (at < text.size() && text[at] == ' ') {
                ++at;
            }
            if (at == text.size()) {
                break;
            }
        }
        if (std::size_t comment = first ? 0 : commentLength(text.substr(at)); comment > 0) {
            at += comment;
        } else {
            std::size_t end = text.find(' ', at);
            std::string_view word = text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
            if (!isProduct(word)) {
                break;
            }
            at += word.size();
        }
        kept = at;
        first = false;
    }
    if (kept == 0) {
        return {};
    }
    std::string out(text.substr(0, kept));
    std::string rest;
    for (char c : text.substr(kept)) {
        if (c != '(' && c != ')' && c != '\\' && static_cast<unsigned char>(c) >= 0x20 && c != 0x7f) {
            rest += c;
        }
    }
    auto begin = rest.find_first_not_of(' ');
    if (begin == std::string::npos) {
        return out;
    }
    rest = rest.substr(begin, rest.find_last_not_of(' ') - begin + 1);
    return out + " (" + rest + ")";
}

} // namespace platform::web

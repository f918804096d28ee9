/*
 * Turns a method into its wire text and back at compile time or run time; the way back compares
 * against rawValue(), so each spelling is written once.
 */
#pragma once

#include <optional>
#include <string_view>

namespace clientruntime {

// The method of a request; its raw value is the wire text.
enum class HTTPMethodType { connect, delete_, get, head, options, patch, post, put, trace };

// "CONNECT", "DELETE", "GET", ...
[[nodiscard]] constexpr std::string_view rawValue(HTTPMethodType method) {
    switch (method) {
        case HTTPMethodType::connect:
            return "CONNECT";
        case HTTPMethodType::delete_:
            return "DELETE";
        case HTTPMethodType::get:
            return "GET";
        case HTTPMethodType::head:
            return "HEAD";
        case HTTPMethodType::options:
            return "OPTIONS";
        case HTTPMethodType::patch:
            return "PATCH";
        case HTTPMethodType::post:
            return "POST";
        case HTTPMethodType::put:
            return "PUT";
        case HTTPMethodType::trace:
            // Leaves the switch for the return after it, which gives every path a result.
            break;
    }
    return "TRACE";
}

// Exact, case-sensitive: "get" is no method.
[[nodiscard]] constexpr std::optional<HTTPMethodType> httpMethodTypeFromRawValue(std::string_view raw) {
    // Kept by hand: an enumerator left out here would still have its text but would not parse
    // back.
    constexpr HTTPMethodType all[] = {
        HTTPMethodType::connect,
        HTTPMethodType::delete_,
        HTTPMethodType::get,
        HTTPMethodType::head,
        HTTPMethodType::options,
        HTTPMethodType::patch,
        HTTPMethodType::post,
        HTTPMethodType::put,
        HTTPMethodType::trace,
    };
    for (HTTPMethodType method : all) {
        // "PUT" fails seven comparisons and matches on the eighth; an empty text matches none and
        // gives nullopt.
        if (rawValue(method) == raw) {
            return method;
        }
    }
    return std::nullopt;
}

} // namespace clientruntime

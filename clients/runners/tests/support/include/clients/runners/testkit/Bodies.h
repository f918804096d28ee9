#pragma once

// What every client's tests compare bodies with: RapidJSON's reading of a body, a value's written body, a scripted
// response.

#include "clientruntime/ByteStream.h"
#include "clientruntime/Data.h"
#include "clientruntime/HTTPResponse.h"
#include "clientruntime/Headers.h"
#include "clientruntime/json/Writer.h"

#include <rapidjson/document.h>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace clients::runners::testkit {

inline clientruntime::Data bytes(std::string_view text) {
    return clientruntime::Data(text.begin(), text.end());
}

// Whether |body| and |expected| are the same JSON value as RapidJSON parses them (object members in any order).
inline ::testing::AssertionResult sameJSON(const clientruntime::Data &body, std::string_view expected) {
    const std::string text(body.begin(), body.end());
    rapidjson::Document got;
    rapidjson::Document want;
    got.Parse(text.data(), text.size());
    want.Parse(expected.data(), expected.size());
    if (got.HasParseError()) {
        return ::testing::AssertionFailure() << "the body is not JSON: " << text;
    }
    if (want.HasParseError()) {
        return ::testing::AssertionFailure() << "the expected text is not JSON: " << expected;
    }
    if (got != want) {
        return ::testing::AssertionFailure() << "body " << text << "\nwanted " << expected;
    }
    return ::testing::AssertionSuccess();
}

// The body that |write| gives from a fresh root.
template <typename T> clientruntime::Data written(const T &value) {
    const auto root = std::make_shared<clientruntime::json::Writer>(clientruntime::json::NodeInfo(""));
    T::write(value, *root);
    return root->data();
}

// A scripted response: its status, headers and body (none for an absent one).
inline std::shared_ptr<clientruntime::HTTPResponse>
response(int status, std::string_view body, const std::map<std::string, std::string> &headers = {}) {
    return std::make_shared<clientruntime::HTTPResponse>(
        clientruntime::Headers(headers),
        static_cast<clientruntime::HTTPStatusCode>(status),
        clientruntime::ByteStream::data(bytes(body)));
}

} // namespace clients::runners::testkit

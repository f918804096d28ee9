#pragma once

#include "platform/foundation/JsonSerializationError.h"
#include "platform/foundation/JsonUtility.h"
#include "platform/foundation/ValueDescription.h"

#include "platform/foundation/Coding.h"

#include <string>
#include <string_view>

namespace services {

// The injectable JSON converter of the services and the portal bridge. Failures are thrown as
// platform::foundation::JsonSerializationError. The record <-> value step happens here; implementations turn
// values into JSON and back. Any thread.
class IJsonConverterService {
public:
    virtual ~IJsonConverterService() = default;

    template <platform::foundation::Encodable T> [[nodiscard]] std::string serialize(const T &value) {
        return serializeValue(toValue(value), platform::foundation::describeValue(value));
    }
    template <platform::foundation::Encodable T>
    [[nodiscard]] platform::foundation::Data serializeData(const T &value) {
        return serializeDataValue(toValue(value), platform::foundation::describeValue(value));
    }
    template <platform::foundation::Decodable T> [[nodiscard]] T deserialize(std::string_view text) {
        return fromValue<T>(deserializeValue(text));
    }
    template <platform::foundation::Decodable T>
    [[nodiscard]] T deserializeData(const platform::foundation::Data &jsonData) {
        return fromValue<T>(deserializeDataValue(jsonData));
    }
    // From a document parsed already (decoding failures thrown as for the text).
    template <platform::foundation::Decodable T> [[nodiscard]] T decode(const platform::foundation::Value &value) {
        return fromValue<T>(value);
    }

protected:
    // |description| names the value in an encodeFailed error.
    virtual std::string serializeValue(const platform::foundation::Value &value, const std::string &description) = 0;
    virtual platform::foundation::Data
    serializeDataValue(const platform::foundation::Value &value, const std::string &description) = 0;
    virtual platform::foundation::Value deserializeValue(std::string_view text) = 0;
    virtual platform::foundation::Value deserializeDataValue(const platform::foundation::Data &jsonData) = 0;

private:
    template <class T> static platform::foundation::Value toValue(const T &value) {
        try {
            return platform::foundation::encodeValue(value);
        } catch (const platform::foundation::EncodingError &) {
            throw platform::foundation::JsonSerializationError::encodeFailed(
                platform::foundation::describeValue(value));
        }
    }
    template <class T> static T fromValue(const platform::foundation::Value &value) {
        try {
            return platform::foundation::decodeValue<T>(value);
        } catch (const platform::foundation::DecodingError &e) {
            throw platform::foundation::JsonSerializationError::decodeFailed(e.description());
        }
    }
};

} // namespace services

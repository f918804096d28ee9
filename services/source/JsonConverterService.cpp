#include "services/JsonConverterService.h"

#include "platform/foundation/JsonCoding.h"
#include "platform/logging/LogManager.h"

namespace services {

JsonConverterService::JsonConverterService()
    : logger(platform::logging::getLogger()), jsonUtility(platform::foundation::JsonUtility::shared()) {}

std::string
JsonConverterService::serializeValue(const platform::foundation::Value &value, const std::string &description) {
    try {
        return jsonUtility->serialize(value);
    } catch (const platform::foundation::JsonSerializationError &) {
        throw platform::foundation::JsonSerializationError::encodeFailed(description);
    }
}

platform::foundation::Data
JsonConverterService::serializeDataValue(const platform::foundation::Value &value, const std::string &description) {
    try {
        return jsonUtility->serializeData(value);
    } catch (const platform::foundation::JsonSerializationError &) {
        throw platform::foundation::JsonSerializationError::encodeFailed(description);
    }
}

platform::foundation::Value JsonConverterService::deserializeValue(std::string_view text) {
    return jsonUtility->deserialize<platform::foundation::Value>(text);
}

platform::foundation::Value JsonConverterService::deserializeDataValue(const platform::foundation::Data &jsonData) {
    return jsonUtility->deserializeData<platform::foundation::Value>(jsonData);
}

} // namespace services

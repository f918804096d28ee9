#include "services/JsonConverterService.h"

#include "common/LogManager.h"
#include "platform/foundation/JsonCoding.h"

namespace services {

JsonConverterService::JsonConverterService()
    : logger(common::getLogger()), jsonUtility(common::JsonUtility::shared()) {}

std::string
JsonConverterService::serializeValue(const platform::foundation::Value &value, const std::string &description) {
    try {
        return jsonUtility->serialize(value);
    } catch (const common::JsonSerializationError &) {
        throw common::JsonSerializationError::encodeFailed(description);
    }
}

common::Data
JsonConverterService::serializeDataValue(const platform::foundation::Value &value, const std::string &description) {
    try {
        return jsonUtility->serializeData(value);
    } catch (const common::JsonSerializationError &) {
        throw common::JsonSerializationError::encodeFailed(description);
    }
}

platform::foundation::Value JsonConverterService::deserializeValue(std::string_view text) {
    return jsonUtility->deserialize<platform::foundation::Value>(text);
}

platform::foundation::Value JsonConverterService::deserializeDataValue(const common::Data &jsonData) {
    return jsonUtility->deserializeData<platform::foundation::Value>(jsonData);
}

} // namespace services

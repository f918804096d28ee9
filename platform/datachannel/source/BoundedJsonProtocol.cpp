/*
 * Reads Thrift's JSON with checks on numbers and counts that come from a peer. Each override lets
 * TJSONProtocol parse first and then checks the result before the calling read code can use it.
 * The three container methods share checkCount(), and a refused value leaves as a
 * MessageCodingError.
 */
#include "BoundedJsonProtocol.h"

#include "platform/datachannel/MessageCodingError.h"

#include <limits>
#include <string>

namespace platform::datachannel {

using apache::thrift::protocol::TJSONProtocol;
using apache::thrift::protocol::TType;

// Read as 16 bits so that the range can be tested before narrowing: 200 is refused here, where a
// bare cast would make it -56.
uint32_t BoundedJsonProtocol::readByte(int8_t &byte) {
    int16_t value = 0;
    uint32_t read = TJSONProtocol::readI16(value);
    if (value < std::numeric_limits<int8_t>::min() || value > std::numeric_limits<int8_t>::max()) {
        throw MessageCodingError(MessageCodingError::Reason::malformed, "i8 out of range: " + std::to_string(value));
    }
    byte = static_cast<int8_t>(value);
    return read;
}

uint32_t BoundedJsonProtocol::readListBegin(TType &elementType, uint32_t &size) {
    uint32_t read = TJSONProtocol::readListBegin(elementType, size);
    checkCount(size);
    return read;
}

uint32_t BoundedJsonProtocol::readSetBegin(TType &elementType, uint32_t &size) {
    uint32_t read = TJSONProtocol::readSetBegin(elementType, size);
    checkCount(size);
    return read;
}

uint32_t BoundedJsonProtocol::readMapBegin(TType &keyType, TType &valueType, uint32_t &size) {
    uint32_t read = TJSONProtocol::readMapBegin(keyType, valueType, size);
    checkCount(size);
    return read;
}

void BoundedJsonProtocol::checkCount(uint32_t size) const {
    if (size > maxElements_) {
        throw MessageCodingError(
            MessageCodingError::Reason::tooLarge,
            "a container announces " + std::to_string(size) + " elements, more than " + std::to_string(maxElements_));
    }
    // Catches counts below the ceiling that the input cannot hold: 5000 elements announced with
    // 300 bytes left are malformed, not too large.
    if (size > buffer_->available_read()) {
        throw MessageCodingError(
            MessageCodingError::Reason::malformed,
            "a container announces " + std::to_string(size) + " elements in " +
                std::to_string(buffer_->available_read()) + " bytes");
    }
}

} // namespace platform::datachannel

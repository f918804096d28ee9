#pragma once

#include <thrift/protocol/TJSONProtocol.h>
#include <thrift/protocol/TVirtualProtocol.h>
#include <thrift/transport/TBufferTransports.h>

#include <cstdint>
#include <memory>

namespace platform::datachannel {

// Thrift's JSON protocol reading from a memory buffer, with two repairs for input from a peer:
// - a ceiling on the element count a list, set or map announces: the classes Thrift generates size their containers
//   from that count before reading a single element, so an unchecked count is an allocation of the peer's choice. A
//   count passes when it is at most |maxElements| and at most the bytes still unread (every element takes one);
// - an i8 out of range is an error: Thrift's own readByte stops the program on an assertion (it is built with them)
//   for 256 or more, and even an unknown field of type i8 is read to be skipped.
class BoundedJsonProtocol
    : public apache::thrift::protocol::TVirtualProtocol<BoundedJsonProtocol, apache::thrift::protocol::TJSONProtocol> {
public:
    BoundedJsonProtocol(std::shared_ptr<apache::thrift::transport::TMemoryBuffer> buffer, uint32_t maxElements)
        : TVirtualProtocol(buffer), buffer_(buffer.get()), maxElements_(maxElements) {}

    uint32_t readByte(int8_t &byte);
    uint32_t readListBegin(apache::thrift::protocol::TType &elementType, uint32_t &size);
    uint32_t readSetBegin(apache::thrift::protocol::TType &elementType, uint32_t &size);
    uint32_t
    readMapBegin(apache::thrift::protocol::TType &keyType, apache::thrift::protocol::TType &valueType, uint32_t &size);

private:
    void checkCount(uint32_t size) const;

    apache::thrift::transport::TMemoryBuffer *buffer_;
    uint32_t maxElements_;
};

} // namespace platform::datachannel

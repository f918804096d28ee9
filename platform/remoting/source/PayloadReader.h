#pragma once

#include "ByteOrder.h"

#include "platform/foundation/Text.h"
#include "platform/remoting/ProtocolError.h"
#include "platform/remoting/messages/HeadRecord.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform::remoting {

// Reads a payload field by field as a message's fields() lists them, checking each against its rule. Texts and byte
// fields are views into the payload; heads go into the storage it is given.
class PayloadReader {
public:
    PayloadReader(std::span<const std::byte> payload, std::string_view messageName, std::vector<HeadRecord> *heads)
        : payload_(payload), messageName_(messageName), heads_(heads) {}

    template <typename T> void u8(const char *name, T &field, std::uint32_t min, std::uint32_t max) {
        field = static_cast<T>(ranged(name, take(name, 1), min, max));
    }
    template <typename T> void u16(const char *name, T &field, std::uint32_t min, std::uint32_t max) {
        field = static_cast<T>(ranged(name, take(name, 2), min, max));
    }
    void u32(const char *name, std::uint32_t &field, std::uint32_t min = 0, std::uint32_t max = 0xFFFFFFFF) {
        field = static_cast<std::uint32_t>(ranged(name, take(name, 4), min, max));
    }
    void u64(const char *name, std::uint64_t &field) { field = take(name, 8); }
    void i16(const char *name, std::int16_t &field) { field = static_cast<std::int16_t>(take(name, 2)); }
    void i32(const char *name, std::int32_t &field) { field = static_cast<std::int32_t>(take(name, 4)); }
    void flag(const char *name, bool &field) { field = ranged(name, take(name, 1), 0, 1) == 1; }
    void bits8(const char *name, std::uint8_t &field, std::uint8_t allowed) {
        std::uint64_t v = take(name, 1);
        if ((v & ~std::uint64_t{allowed}) != 0) {
            fail(ProtocolError::Fault::badField, name, "undefined bits set");
        }
        field = static_cast<std::uint8_t>(v);
    }
    void zero8(const char *name) {
        if (take(name, 1) != 0) {
            fail(ProtocolError::Fault::badField, name, "not 0");
        }
    }
    void text16(const char *name, std::string_view &field, std::size_t min, std::size_t max) {
        field = text(name, static_cast<std::size_t>(take(name, 2)), min, max);
    }
    void text32(const char *name, std::string_view &field, std::size_t max) {
        field = text(name, static_cast<std::size_t>(take(name, 4)), 0, max);
    }
    void rest(const char *, std::span<const std::byte> &field) {
        field = payload_.subspan(at_);
        at_ = payload_.size();
    }
    void heads(const char *name, std::span<const HeadRecord> &field, std::uint32_t min, std::uint32_t max) {
        auto count = static_cast<std::size_t>(ranged(name, take(name, 2), min, max));
        heads_->clear();
        for (std::size_t i = 0; i < count; ++i) {
            listName_ = name;
            listIndex_ = i;
            HeadRecord head;
            HeadRecord::fields(head, *this);
            heads_->push_back(head);
        }
        listName_ = nullptr;
        field = std::span<const HeadRecord>(*heads_);
    }

    // The payload holds nothing after the fields.
    void finish() {
        if (at_ != payload_.size()) {
            throw ProtocolError(ProtocolError::Fault::badField, std::string(messageName_) + ": payload too long");
        }
    }

private:
    std::uint64_t take(const char *name, std::size_t n) {
        if (payload_.size() - at_ < n) {
            fail(ProtocolError::Fault::badField, name, "payload too short");
        }
        std::uint64_t v = byte_order::load(payload_.data() + at_, n);
        at_ += n;
        return v;
    }

    std::uint64_t ranged(const char *name, std::uint64_t v, std::uint64_t min, std::uint64_t max) {
        if (v < min || v > max) {
            fail(ProtocolError::Fault::badField, name, "out of range");
        }
        return v;
    }

    std::string_view text(const char *name, std::size_t length, std::size_t min, std::size_t max) {
        if (length > payload_.size() - at_) {
            fail(ProtocolError::Fault::badField, name, "payload too short");
        }
        if (length < min || length > max) {
            fail(ProtocolError::Fault::badText, name, "length out of range");
        }
        std::string_view v(reinterpret_cast<const char *>(payload_.data() + at_), length);
        at_ += length;
        if (!platform::foundation::isValidUtf8(v)) {
            fail(ProtocolError::Fault::badText, name, "not UTF-8");
        }
        return v;
    }

    [[noreturn]] void fail(ProtocolError::Fault fault, const char *name, const char *what) const {
        std::string text(messageName_);
        text += '.';
        if (listName_ != nullptr) {
            text += listName_;
            text += '[' + std::to_string(listIndex_) + "].";
        }
        text += name;
        text += ": ";
        text += what;
        throw ProtocolError(fault, std::move(text));
    }

    std::span<const std::byte> payload_;
    std::string_view messageName_;
    std::vector<HeadRecord> *heads_;
    std::size_t at_ = 0;
    const char *listName_ = nullptr;
    std::size_t listIndex_ = 0;
};

} // namespace platform::remoting

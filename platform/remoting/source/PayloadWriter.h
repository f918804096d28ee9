#pragma once

#include "ByteOrder.h"

#include "platform/foundation/Text.h"
#include "platform/remoting/messages/HeadRecord.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>

namespace platform::remoting {

// Counts (when it has no output) or writes a payload field by field, refusing any value its rule does not allow;
// the same rules as PayloadReader, so what is written is what a receiver takes.
class PayloadWriter {
public:
    // Counting only.
    explicit PayloadWriter(std::string_view messageName) : messageName_(messageName) {}
    PayloadWriter(std::string_view messageName, std::byte *out) : messageName_(messageName), out_(out) {}

    [[nodiscard]] std::size_t size() const noexcept { return at_; }

    template <typename T> void u8(const char *name, const T &field, std::uint32_t min, std::uint32_t max) {
        put(name, raw(field), 1, min, max);
    }
    template <typename T> void u16(const char *name, const T &field, std::uint32_t min, std::uint32_t max) {
        put(name, raw(field), 2, min, max);
    }
    void u32(const char *name, std::uint32_t field, std::uint32_t min = 0, std::uint32_t max = 0xFFFFFFFF) {
        put(name, field, 4, min, max);
    }
    void u64(const char *, std::uint64_t field) { store(field, 8); }
    void i16(const char *, std::int16_t field) { store(static_cast<std::uint16_t>(field), 2); }
    void i32(const char *, std::int32_t field) { store(static_cast<std::uint32_t>(field), 4); }
    void flag(const char *, bool field) { store(field ? 1 : 0, 1); }
    void bits8(const char *name, std::uint8_t field, std::uint8_t allowed) {
        if ((field & ~allowed) != 0) {
            fail(name, "undefined bits set");
        }
        store(field, 1);
    }
    void zero8(const char *) { store(0, 1); }
    void text16(const char *name, std::string_view field, std::size_t min, std::size_t max) {
        text(name, field, 2, min, max);
    }
    void text32(const char *name, std::string_view field, std::size_t max) { text(name, field, 4, 0, max); }
    void rest(const char *, std::span<const std::byte> field) { bytes(field.data(), field.size()); }
    void heads(const char *name, std::span<const HeadRecord> field, std::uint32_t min, std::uint32_t max) {
        put(name, field.size(), 2, min, max);
        for (const HeadRecord &head : field) {
            HeadRecord::fields(head, *this);
        }
    }

private:
    template <typename T> static std::uint64_t raw(const T &field) {
        if constexpr (std::is_enum_v<T>) {
            return static_cast<std::uint64_t>(static_cast<std::underlying_type_t<T>>(field));
        } else {
            return static_cast<std::uint64_t>(field);
        }
    }

    void put(const char *name, std::uint64_t v, std::size_t n, std::uint64_t min, std::uint64_t max) {
        if (v < min || v > max) {
            fail(name, "out of range");
        }
        store(v, n);
    }

    void text(const char *name, std::string_view field, std::size_t lengthSize, std::size_t min, std::size_t max) {
        if (field.size() < min || field.size() > max) {
            fail(name, "length out of range");
        }
        if (!platform::foundation::isValidUtf8(field)) {
            fail(name, "not UTF-8");
        }
        store(field.size(), lengthSize);
        bytes(reinterpret_cast<const std::byte *>(field.data()), field.size());
    }

    void store(std::uint64_t v, std::size_t n) {
        if (out_ != nullptr) {
            byte_order::store(out_ + at_, v, n);
        }
        at_ += n;
    }

    void bytes(const std::byte *p, std::size_t n) {
        if (out_ != nullptr && n > 0) {
            std::memcpy(out_ + at_, p, n);
        }
        at_ += n;
    }

    [[noreturn]] void fail(const char *name, const char *what) const {
        throw std::invalid_argument(std::string(messageName_) + '.' + name + ": " + what);
    }

    std::string_view messageName_;
    std::byte *out_ = nullptr;
    std::size_t at_ = 0;
};

} // namespace platform::remoting

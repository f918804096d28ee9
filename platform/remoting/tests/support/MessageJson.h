/*
 * Turns a message into JSON by acting as the visitor that the message's static fields() is given.
 * of() picks the concrete type out of the variant and passes a fresh dumper to M::fields(), which
 * calls the dumper method for a field's wire kind; that method stores the value in fields_ under
 * the field's name. A list of heads repeats this with a dumper for each head. Texts and bytes are
 * copied, so the JSON stays valid after the buffers behind the message's views are gone.
 */
#pragma once

#include "platform/foundation/Hex.h"
#include "platform/remoting/Message.h"
#include "platform/remoting/MessageType.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

namespace platform::remoting::testsupport {

// A message as the JSON both codecs' tests compare: {"type": name, "channel": n, "fields": {...}} with every
// number as a number (flags 0 or 1), texts as strings, byte fields as lower-case hex and heads as a list of
// objects; reserved bytes are left out. tools/sim/remoting/crosscheck.py writes the same form.
class MessageJson {
public:
    static nlohmann::json of(const Message &message) {
        return std::visit(
            [](const auto &m) {
                using M = std::decay_t<decltype(m)>;
                MessageJson dumper;
                M::fields(m, dumper);
                std::uint16_t channel = 0;
                // Only ChannelData puts its channel id here; the other types report 0.
                if constexpr (std::is_same_v<M, ChannelData>) {
                    channel = m.channelId;
                }
                return nlohmann::json{
                    {"type", std::string(messageTypeInfo(M::kType).name)},
                    {"channel", channel},
                    {"fields", dumper.fields_},
                };
            },
            message);
    }

    static std::string hex(std::span<const std::byte> bytes) {
        return platform::foundation::hexEncoded(
            std::span(reinterpret_cast<const std::uint8_t *>(bytes.data()), bytes.size()));
    }

    template <typename T> void u8(const char *name, const T &f, std::uint32_t, std::uint32_t) { number(name, f); }
    template <typename T> void u16(const char *name, const T &f, std::uint32_t, std::uint32_t) { number(name, f); }
    void u32(const char *name, std::uint32_t f, std::uint32_t = 0, std::uint32_t = 0) { fields_[name] = f; }
    void u64(const char *name, std::uint64_t f) { fields_[name] = f; }
    void i16(const char *name, std::int16_t f) { fields_[name] = f; }
    void i32(const char *name, std::int32_t f) { fields_[name] = f; }
    // A number and not a JSON boolean, because nlohmann compares true and 1 as different values.
    void flag(const char *name, bool f) { fields_[name] = f ? 1 : 0; }
    void bits8(const char *name, std::uint8_t f, std::uint8_t) { fields_[name] = f; }
    void zero8(const char *) {}
    void text16(const char *name, std::string_view f, std::size_t, std::size_t) { fields_[name] = std::string(f); }
    void text32(const char *name, std::string_view f, std::size_t) { fields_[name] = std::string(f); }
    void rest(const char *name, std::span<const std::byte> f) { fields_[name] = hex(f); }
    void heads(const char *name, std::span<const HeadRecord> f, std::uint32_t, std::uint32_t) {
        // Made an array up front, so that a layout without heads gives [] and not null.
        nlohmann::json list = nlohmann::json::array();
        for (const HeadRecord &head : f) {
            MessageJson inner;
            HeadRecord::fields(head, inner);
            list.push_back(inner.fields_);
        }
        fields_[name] = list;
    }

private:
    template <typename T> void number(const char *name, const T &f) {
        if constexpr (std::is_enum_v<T>) {
            // Goes through the underlying type to a 64-bit number, so an enumerator with the value
            // 2 is written as 2.
            fields_[name] = static_cast<std::uint64_t>(static_cast<std::underlying_type_t<T>>(f));
        } else {
            fields_[name] = static_cast<std::uint64_t>(f);
        }
    }

    // An object from the start, so that a message without fields gives {} and not null.
    nlohmann::json fields_ = nlohmann::json::object();
};

} // namespace platform::remoting::testsupport

// Messages and their classification, header values, the description for logs and the conversion to the
// common-runtime form.
#include "clientruntime/eventstream/Message.h"
#include "clientruntime/eventstream/EventStreamError.h"
#include "clientruntime/eventstream/HeaderConversion.h"

#include <gtest/gtest.h>

namespace clientruntime::eventstream::messagetest {
namespace {

// Checks how a message is sorted into event, exception, error or unknown from its headers, how
// header values compare and are looked up, what the log description looks like, and that headers
// survive the trip to the runtime form and back. The classification runs from a table in which
// each row gives either the expected type or the expected error text. This helper builds the text
// headers that most rows consist of.
Header text(std::string name, std::string value) {
    return {std::move(name), HeaderValue(std::move(value))};
}

// A header counts only if its value is a text. A `:message-type` holding the integer 1 is reported
// as missing, just like no header at all, while an optional header of the wrong kind is simply
// left out of the result.
TEST(Message, ClassifiesByItsFirstTypedHeaders) {
    struct Case {
        const char *name;
        std::vector<Header> headers;
        // Empty when classification must fail; the row's error text is then what is compared.
        std::optional<MessageType> want;
        std::string error;
    };
    // Of two `:event-type` headers, A then B, the first wins. An unrecognised message type such as
    // "Event" is no error but is kept by its name, whereas a known type without its required
    // companion header is one.
    const Case kCases[] = {
        {"no header", {}, std::nullopt, "Invalid `event` message: `:message-type` header is missing"},
        {"message type not a text",
         {{":message-type", HeaderValue(std::int32_t{1})}},
         std::nullopt,
         "Invalid `event` message: `:message-type` header is missing"},
        {"event",
         {text(":message-type", "event"), text(":event-type", "Chunk")},
         EventParams{"Chunk", std::nullopt},
         ""},
        {"first event type counts",
         {text(":message-type", "event"),
          text(":event-type", "A"),
          text(":event-type", "B"),
          text(":content-type", "application/json")},
         EventParams{"A", "application/json"},
         ""},
        {"content type of another kind is absent",
         {text(":message-type", "event"), text(":event-type", "A"), {":content-type", HeaderValue(Data{1})}},
         EventParams{"A", std::nullopt},
         ""},
        {"event without type",
         {text(":message-type", "event")},
         std::nullopt,
         "Invalid `event` message: `:event-type` header is missing"},
        {"letter case makes it unknown", {text(":message-type", "Event")}, UnknownMessageType{"Event"}, ""},
        {"exception",
         {text(":message-type", "exception"), text(":exception-type", "Throttled")},
         ExceptionParams{"Throttled", std::nullopt},
         ""},
        {"exception without type",
         {text(":message-type", "exception")},
         std::nullopt,
         "Invalid `exception` message: `:exception-type` header is missing"},
        {"error without message",
         {text(":message-type", "error"), text(":error-code", "E1")},
         ErrorParams{"E1", std::nullopt},
         ""},
        {"error with message",
         {text(":message-type", "error"), text(":error-code", "E1"), text(":error-message", "bad")},
         ErrorParams{"E1", "bad"},
         ""},
        {"error code of another kind",
         {text(":message-type", "error"), {":error-code", HeaderValue(std::int32_t{5})}},
         std::nullopt,
         "Invalid `error` message: `:error-code` header is missing"},
    };
    for (const Case &c : kCases) {
        // Adds the row's name to a failure, since the assertions are the same lines for all rows.
        SCOPED_TRACE(c.name);
        const Message message{c.headers, {}};
        // Rows with an expected type are done here; the rest must throw.
        if (c.want) {
            EXPECT_EQ(message.type(), *c.want);
            continue;
        }
        try {
            (void)message.type();
            // Reached only if type() returned although an error was expected. FAIL leaves the
            // whole test, so later rows do not run.
            FAIL() << "classified";
        } catch (const EventStreamError &error) {
            // Checks the kind of error as well as its text, so the right words under another case
            // would still fail.
            EXPECT_EQ(error.errorCase(), EventStreamError::Case::invalidMessage);
            EXPECT_EQ(error.message(), c.error);
        }
    }
}

// Equality includes the kind: the number 1 as int16 differs from 1 as int32. Lookup by name
// respects letter case, takes the first of several equal names and gives no value for an empty
// list.
TEST(Message, ValuesCompareByKindAndLookUpExactly) {
    EXPECT_NE(HeaderValue(std::int16_t{1}), HeaderValue(std::int32_t{1}));
    EXPECT_EQ(HeaderValue(Data{1, 2}), HeaderValue(Data{1, 2}));
    EXPECT_EQ(value({}, "a"), std::nullopt);
    EXPECT_EQ(value({text("Name", "v")}, "name"), std::nullopt);
    EXPECT_EQ(value({text("name", "first"), text("name", "second")}, "name"), HeaderValue(std::string("first")));
}

// Each header takes a line with its kind and value, so the int64 -2 reads "int64(-2)". The payload
// is printed as text and the description ends right after it, without a closing bracket.
TEST(Message, DescribesItselfForLogs) {
    const Message message{{text(":message-type", "event"), {"n", HeaderValue(std::int64_t{-2})}}, Data{'h', 'i'}};
    EXPECT_EQ(
        message.debugDescription(),
        "EventStream.Message(\n    headers: [\n    :message-type: string(event)\nn: int64(-2)\n    ],\n    payload: "
        "hi");
    // The bytes 0xff and 0xfe never occur in valid UTF-8, so the payload cannot be shown as text
    // and a marker takes its place.
    const Message invalid{{}, Data{0xff, 0xfe}};
    EXPECT_TRUE(invalid.debugDescription().ends_with("payload: <invalid>"));
}

TEST(Message, ConvertsToTheRuntimeFormAndBack) {
    // One header of each kind listed here, so that a conversion mapping two kinds onto one is
    // caught. The time is 1.5 seconds, which a double holds exactly.
    const std::vector<Header> headers = {
        {"bool", HeaderValue(true)},
        {"byte", HeaderValue(std::int8_t{-1})},
        {"int16", HeaderValue(std::int16_t{-2})},
        {"int32", HeaderValue(std::int32_t{-3})},
        {"int64", HeaderValue(std::int64_t{-4})},
        {"bytes", HeaderValue(Data{0, 1})},
        {"text", HeaderValue(std::string("t"))},
        {"time", HeaderValue(Instant(std::chrono::duration<double>(1.5)))},
        {"id", HeaderValue(platform::foundation::Uuid::random())},
    };
    const Message message{headers, Data{9}};
    const runtimekit::EventStreamMessage runtime = toRuntimeMessage(message);
    // Compared first, so that a dropped or added header is reported as a wrong count before the
    // contents are looked at.
    ASSERT_EQ(runtime.headers.size(), headers.size());
    // As equality includes the kind, an int16 that came back as an int32 of the same value would
    // fail here.
    EXPECT_EQ(fromRuntimeHeaders(runtime.headers), headers);
    EXPECT_EQ(runtime.payload, message.payload);
}

} // namespace
} // namespace clientruntime::eventstream::messagetest

/*
 * Checks the steps that copy parts of an operation's input into the request: headers, query items
 * and the various kinds of body. The body steps are applied directly to a builder that already
 * holds a body, so each test can tell a replaced body from one left alone. The header and query
 * steps run through a whole operation, to show what is finally sent and what a failure does to the
 * call. JSON output is parsed by Python rather than compared as text, which leaves the writer free
 * in its key order.
 */
#include "clientruntime/BlobBodyMiddleware.h"
#include "clientruntime/BlobStreamBodyMiddleware.h"
#include "clientruntime/BodyMiddleware.h"
#include "clientruntime/BufferedStream.h"
#include "clientruntime/ClientError.h"
#include "clientruntime/EnumBodyMiddleware.h"
#include "clientruntime/HTTPClientError.h"
#include "clientruntime/HeaderMiddleware.h"
#include "clientruntime/PayloadBodyMiddleware.h"
#include "clientruntime/QueryItemMiddleware.h"
#include "clientruntime/StringBodyMiddleware.h"
#include "clientruntime/json/Writer.h"

#include "support/StepsFixture.h"

#include "platform/testing/Python.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace clientruntime;
using namespace pipelinetest;

// Accepts any text, so no value is unknown here. The view from rawValue() points into this
// object's string and is valid only as long as the object is.
struct Colour {
    std::string value;
    [[nodiscard]] std::string_view rawValue() const { return value; }
    static std::optional<Colour> fromRawValue(std::string_view raw) { return Colour{std::string(raw)}; }
};

struct Item {
    std::string name;
    std::int64_t count = 0;
};

// An operation input with one member of each kind the body steps read.
struct PutRecordInput {
    std::optional<Data> blob;
    std::optional<ByteStream> stream;
    std::optional<std::string> text;
    std::optional<Colour> colour;
    std::optional<Item> item;
    std::string tag;
    std::vector<std::string> tags;
};

using Put = PutRecordInput;
struct PutOutput {};

// Writes into the object it is given, so the same function serves an item nested in the whole
// input and an item that is the entire payload.
void writeItem(const Item &item, json::Writer &writer) {
    writer[json::NodeInfo("name")]->writeString(item.name);
    writer[json::NodeInfo("count")]->writeInt(item.count);
}

void writeInput(const Put &input, json::Writer &writer) {
    writer[json::NodeInfo("tag")]->writeString(input.tag);
    writer[json::NodeInfo("text")]->writeString(input.text);
    writer[json::NodeInfo("tags")]->writeList(
        input.tags,
        [](const std::string &tag, json::Writer &member) { member.writeString(tag); },
        json::NodeInfo("member"),
        false);
    // An absent item writes no key at all; the check is needed because writeItem takes a value,
    // not an optional.
    if (input.item) {
        writeItem(*input.item, *writer[json::NodeInfo("item")]);
    }
}

// The builder after |step| applied to |input|, over a body "earlier" set before.
template <typename Step> std::shared_ptr<HTTPRequestBuilder> applied(const Step &step, const Put &input) {
    auto builder = std::make_shared<HTTPRequestBuilder>();
    // Serves as a marker: a step that sets nothing leaves this text in place, and any other body
    // shows that the step replaced it.
    builder->withBody(ByteStream::data(Data{'e', 'a', 'r', 'l', 'i', 'e', 'r'}));
    Context context;
    step.apply(input, *builder, context);
    return builder;
}

// Tells an absent buffer from an empty one: a stream or data without a buffer gives no value,
// while an empty buffer gives an empty string.
std::optional<std::string> text(const ByteStream &body) {
    if (body.kind() != ByteStream::Case::data || body.data() == nullptr) {
        return std::nullopt;
    }
    return std::string(body.data()->begin(), body.data()->end());
}

class Unwritable : public platform::core::Error {
public:
    // The quotation marks make it visible if the text were escaped or wrapped on its way into
    // another error.
    [[nodiscard]] std::string description() const override { return "the item cannot be written: \"x\" is taken"; }
};

// These fail at compile time if one of the three steps stops meeting the concept, before any test
// runs.
static_assert(RequestMessageSerializer<BodyMiddleware<Put, PutOutput, json::Writer>>);
static_assert(RequestMessageSerializer<PayloadBodyMiddleware<Put, PutOutput, Item, json::Writer>>);
static_assert(RequestMessageSerializer<EnumBodyMiddleware<Put, PutOutput, Colour>>);

TEST(SerializationSteps, IdsNameTheInputType) {
    // The header, query and string steps put the name of the input type in front; Put is only an
    // alias, so the name is still PutRecordInput. The blob and whole-body steps use a fixed id
    // that is the same for every input type.
    EXPECT_EQ(
        (HeaderMiddleware<Put, PutOutput>([](const Put &) { return Headers(); }).id),
        "PutRecordInputHeadersMiddleware");
    EXPECT_EQ(
        (QueryItemMiddleware<Put, PutOutput>([](const Put &) { return std::vector<URIQueryItem>(); }).id),
        "PutRecordInputQueryItemMiddleware");
    EXPECT_EQ((StringBodyMiddleware<Put, PutOutput>(&Put::text).id), "PutRecordInputStringBodyMiddleware");
    EXPECT_EQ((BlobBodyMiddleware<Put, PutOutput>(&Put::blob).id), "BlobBodyMiddleware");
    EXPECT_EQ((BodyMiddleware<Put, PutOutput, json::Writer>(json::NodeInfo(), writeInput).id), "BodyMiddleware");
}

TEST(SerializationSteps, BodyStepsReplaceOrKeepTheEarlierBody) {
    // Created already closed with its single byte. The test below compares the pointer, so the
    // step has to pass on this very stream and not a copy of its content.
    const auto stream = std::make_shared<BufferedStream>(Data{'s'}, true);
    Put present;
    present.blob = Data{1, 2};
    present.stream = ByteStream::stream(stream);
    present.text = "text";
    present.colour = Colour{"blue"};
    const Put absent;

    // Present members.
    EXPECT_EQ(text(applied(BlobBodyMiddleware<Put, PutOutput>(&Put::blob), present)->body()), std::string("\x01\x02"));
    EXPECT_EQ(applied(BlobStreamBodyMiddleware<Put, PutOutput>(&Put::stream), present)->body().stream(), stream);
    EXPECT_EQ(text(applied(StringBodyMiddleware<Put, PutOutput>(&Put::text), present)->body()), "text");
    EXPECT_EQ(text(applied(EnumBodyMiddleware<Put, PutOutput, Colour>(&Put::colour), present)->body()), "blue");

    // Absent members: the blob step leaves data without a buffer, the text steps an empty buffer, the stream step
    // the earlier body.
    const ByteStream blob = applied(BlobBodyMiddleware<Put, PutOutput>(&Put::blob), absent)->body();
    // The kind and the buffer are checked separately because text() answers both a stream and data
    // without a buffer with no value.
    EXPECT_EQ(blob.kind(), ByteStream::Case::data);
    EXPECT_EQ(blob.data(), nullptr);
    EXPECT_EQ(text(applied(BlobStreamBodyMiddleware<Put, PutOutput>(&Put::stream), absent)->body()), "earlier");
    // The braced list holds its own copies of the two bodies, so they remain valid after the
    // temporary builders are gone.
    for (const ByteStream &empty :
         {applied(StringBodyMiddleware<Put, PutOutput>(&Put::text), absent)->body(),
          applied(EnumBodyMiddleware<Put, PutOutput, Colour>(&Put::colour), absent)->body()}) {
        ASSERT_NE(empty.data(), nullptr);
        EXPECT_TRUE(empty.data()->empty());
    }
}

// The two header names differ only in case and the query repeats one pair, so a step that merged
// or replaced entries, instead of appending them, would lose one.
TEST(SerializationSteps, HeaderAndQueryStepsAppendInOrder) {
    Operation op;
    Builder chain = op.builder();
    chain
        .serialize(HeaderMiddleware<Input, Output>([](const Input &) {
            return Headers(std::map<std::string, std::string>{{"X-Dup", "1"}});
        }))
        .serialize(HeaderMiddleware<Input, Output>([](const Input &) {
            return Headers(std::map<std::string, std::string>{{"x-dup", "2"}});
        }))
        .serialize(QueryItemMiddleware<Input, Output>([](const Input &) {
            return std::vector<URIQueryItem>{{"a", "1"}, {"b", std::nullopt}, {"a", "1"}};
        }));
    const Sent sent = sendThrough(chain);
    ASSERT_NE(sent.request, nullptr) << sent.error;
    // Walks the whole list because the check is about separate entries, their order and their
    // spelling, which a lookup by name would not show.
    const std::vector<Header> headers = sent.request->headers().headers();
    std::vector<std::string> dup;
    for (const Header &header : headers) {
        // Skips whatever other headers the operation adds, so the expected list depends on the two
        // steps alone.
        if (header.name == "X-Dup" || header.name == "x-dup") {
            dup.push_back(header.name + "=" + header.value.front());
        }
    }
    EXPECT_EQ(dup, (std::vector<std::string>{"X-Dup=1", "x-dup=2"}));
    // The repeated pair stays twice and "b" stays without a value, which is not the same as an
    // empty one.
    EXPECT_EQ(sent.request->queryItems(), (std::vector<URIQueryItem>{{"a", "1"}, {"b", std::nullopt}, {"a", "1"}}));

    // A provider's failure fails the call unchanged; nothing is sent.
    Operation failing;
    Builder failingChain = failing.builder();
    failingChain.serialize(QueryItemMiddleware<Input, Output>(
        [](const Input &) -> std::vector<URIQueryItem> { throw HTTPClientError::queryItemCreationFailed("no q"); }));
    // The failure comes back as text beside a null request, so both halves have to be checked.
    const Sent refused = sendThrough(failingChain);
    EXPECT_EQ(refused.request, nullptr);
    EXPECT_EQ(refused.error, "no q");
}

TEST(SerializationSteps, JsonBodiesParseToTheInputsValues) {
    Put input;
    input.tag = "t\"1";
    input.text = "h\xC3\xA9llo";
    input.tags = {"a", "b"};
    input.item = Item{"widget", 42};
    const auto whole = applied(BodyMiddleware<Put, PutOutput, json::Writer>(json::NodeInfo(), writeInput), input);
    const auto payload = applied(
        PayloadBodyMiddleware<Put, PutOutput, Item, json::Writer>(json::NodeInfo(), writeItem, &Put::item, "{}"),
        input);
    // The script gets both bodies in one file and splits it at the newline, so neither body may
    // contain a raw line break: a third part would make the unpacking fail. Comparing parsed
    // dictionaries ignores key order, but a missing or extra key still fails.
    const std::string oracle = "import json, sys\n"
                               "whole, payload = open(sys.argv[1], encoding='utf-8').read().split('\\n')\n"
                               "assert json.loads(whole) == {'tag': 't\"1', 'text': 'h\\u00e9llo', 'tags': ['a', 'b'],"
                               " 'item': {'name': 'widget', 'count': 42}}, whole\n"
                               "assert json.loads(payload) == {'name': 'widget', 'count': 42}, payload\n"
                               "print('ok')\n";
    // Dereferences both texts, so each step has to have left a data body with a buffer.
    const auto python = testsupport::runPython(oracle, *text(whole->body()) + "\n" + *text(payload->body()));
    EXPECT_EQ(python.out, "ok\n");
    EXPECT_EQ(python.status, 0);
}

TEST(SerializationSteps, PayloadStepWithoutPayloadSendsItsDefaultBodyOrKeepsTheEarlierOne) {
    // Shows that the closure is not run when there is no payload, whether or not a default body
    // was given.
    bool called = false;
    auto closure = [&called](const Item &, json::Writer &) { called = true; };
    const Put absent;
    EXPECT_EQ(
        text(applied(
                 PayloadBodyMiddleware<Put, PutOutput, Item, json::Writer>(json::NodeInfo(), closure, &Put::item, "{}"),
                 absent)
                 ->body()),
        "{}");
    // Without a default body the step has nothing to set, so the marker text survives; with "{}"
    // above it is replaced.
    EXPECT_EQ(
        text(applied(
                 PayloadBodyMiddleware<Put, PutOutput, Item, json::Writer>(
                     json::NodeInfo(), closure, &Put::item, std::nullopt),
                 absent)
                 ->body()),
        "earlier");
    EXPECT_FALSE(called);
}

TEST(SerializationSteps, AFailingClosureFailsWithItsTextAndKeepsTheBody) {
    Put input;
    input.item = Item{"x", 1};
    // The generic first parameter lets one closure stand in for both the writer of the whole input
    // and the writer of the item.
    auto fails = [](const auto &, json::Writer &) { throw Unwritable(); };
    const BodyMiddleware<Put, PutOutput, json::Writer> whole(json::NodeInfo(), fails);
    const PayloadBodyMiddleware<Put, PutOutput, Item, json::Writer> payload(json::NodeInfo(), fails, &Put::item, "{}");
    for (int step = 0; step < 2; ++step) {
        SCOPED_TRACE(step);
        // Built here rather than through applied(), which would lose its builder when the step
        // throws, and the body has to be inspected afterwards.
        HTTPRequestBuilder builder;
        builder.withBody(ByteStream::data(Data{'e'}));
        Context context;
        try {
            if (step == 0) {
                whole.apply(input, builder, context);
            } else {
                payload.apply(input, builder, context);
            }
            // Reached only when the step did not throw; without it a step that swallowed the
            // failure could pass unnoticed.
            ADD_FAILURE() << "applied";
        } catch (const ClientError &error) {
            // The closure's own error type does not come through: the caller sees a ClientError
            // whose message is the original description, unchanged.
            EXPECT_EQ(error.errorCase(), ClientError::Case::serializationFailed);
            EXPECT_EQ(error.message(), "the item cannot be written: \"x\" is taken");
        }
        // The old body is intact, so a failing step must not touch the builder before its closure
        // has succeeded.
        EXPECT_EQ(text(builder.body()), "e");
    }
}

} // namespace

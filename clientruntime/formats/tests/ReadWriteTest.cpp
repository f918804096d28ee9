// The reader and writer interfaces: their default operations and closure factories over a small format of the
// test's own, then the same contract over each wire format.
#include "FormatsTestSupport.h"

#include "clientruntime/ReadingClosures.h"
#include "clientruntime/StringDocument.h"
#include "clientruntime/TimestampFormatter.h"
#include "clientruntime/WireDataProviding.h"
#include "clientruntime/WriterError.h"
#include "clientruntime/WritingClosures.h"
#include "clientruntime/cbor/Reader.h"
#include "clientruntime/cbor/Writer.h"
#include "clientruntime/formurl/Writer.h"
#include "clientruntime/json/Reader.h"
#include "clientruntime/json/Writer.h"
#include "clientruntime/xml/Reader.h"
#include "clientruntime/xml/Writer.h"

#include "platform/async/SyncWait.h"

#include <gtest/gtest.h>

#include <charconv>
#include <sstream>

namespace clientruntime::readwritetest {

namespace {

using testsupport::bytesOf;
using testsupport::Colour;
using testsupport::fromHex;
using testsupport::Priority;
using testsupport::textOf;

// The whole text has to be consumed: parsing must stop exactly at its end, so "12x" stops after
// two characters and gives nullopt, just as absent text does.
template <typename T> std::optional<T> number(const std::optional<std::string> &text) {
    T value{};
    // The presence test comes first because the rest of the condition dereferences the text.
    if (!text || std::from_chars(text->data(), text->data() + text->size(), value).ptr != text->data() + text->size()) {
        return std::nullopt;
    }
    return value;
}

// A format of the test's own: lines "a/b=value", "~" for null. A node's children are its map entries and its list
// elements alike.
class TinyReader : public std::enable_shared_from_this<TinyReader> {
public:
    using NodeInfo = std::string;

    // With present false the node answers for a member the document doesn't hold, and every read
    // on it gives nullopt.
    TinyReader(NodeInfo name, bool present) : name_(std::move(name)), present_(present) {}

    // Builds the tree line by line. "ll/1/0=2" walks root, "ll", "1", "0", creating nodes on the
    // way, and puts "2" on the last one. A later line with the same path replaces the value.
    static std::shared_ptr<TinyReader> from(const Data &data) {
        auto root = std::make_shared<TinyReader>("", true);
        std::istringstream lines(textOf(data));
        std::string line;
        while (std::getline(lines, line)) {
            // Splitting at the first equals sign leaves any further ones in the value.
            const std::size_t equals = line.find('=');
            // A raw pointer is enough for the walk: nodes are held through shared_ptr, so growth
            // of a child vector doesn't move them, and root keeps the tree alive.
            TinyReader *node = root.get();
            std::istringstream path(line.substr(0, equals));
            std::string piece;
            // An empty path yields no piece, so "=x" sets the value of the root itself.
            while (std::getline(path, piece, '/')) {
                node = &node->child(piece);
            }
            node->value_ = line.substr(equals + 1);
        }
        return root;
    }

    // A lone "~" is no content, so a structure reader treats a null member like an absent one. An
    // empty string does count as content.
    [[nodiscard]] bool hasContent() const { return present_ && (!children_.empty() || (value_ && *value_ != "~")); }
    // A lookup that fails returns a fresh non-present reader instead of a null pointer, so chains
    // such as (*(*root)["a"])["b"] can be dereferenced at each step. The new reader isn't added to
    // the tree and lives no longer than the returned pointer.
    [[nodiscard]] std::shared_ptr<TinyReader> operator[](const NodeInfo &name) const {
        for (const auto &child : children_) {
            if (child->name_ == name) {
                return child;
            }
        }
        return std::make_shared<TinyReader>(name, false);
    }
    [[nodiscard]] std::optional<std::string> readStringIfPresent() const {
        // A node that has children but no value passes the "~" test and returns its empty
        // optional, so this covers null, absent and valueless nodes at once.
        return present_ && value_ != "~" ? value_ : std::nullopt;
    }
    [[nodiscard]] std::optional<std::int8_t> readInt8IfPresent() const {
        return number<std::int8_t>(readStringIfPresent());
    }
    [[nodiscard]] std::optional<std::int16_t> readInt16IfPresent() const {
        return number<std::int16_t>(readStringIfPresent());
    }
    [[nodiscard]] std::optional<std::int64_t> readIntIfPresent() const {
        return number<std::int64_t>(readStringIfPresent());
    }
    [[nodiscard]] std::optional<float> readFloatIfPresent() const { return number<float>(readStringIfPresent()); }
    [[nodiscard]] std::optional<double> readDoubleIfPresent() const { return number<double>(readStringIfPresent()); }
    [[nodiscard]] std::optional<bool> readBoolIfPresent() const {
        const auto text = readStringIfPresent();
        // An empty optional equals neither literal, so absent text and any other word both end in
        // nullopt.
        return text == "true" ? std::optional(true) : text == "false" ? std::optional(false) : std::nullopt;
    }
    [[nodiscard]] std::optional<Data> readDataIfPresent() const {
        const auto text = readStringIfPresent();
        return text ? std::optional(bytesOf(*text)) : std::nullopt;
    }
    [[nodiscard]] std::optional<Document> readDocumentIfPresent() const {
        const auto text = readStringIfPresent();
        return text ? std::optional<Document>(StringDocument(*text)) : std::nullopt;
    }
    // Integer enumerations go through the 64-bit read, so a raw value too wide for the enumeration
    // reaches enumerationOf uncut. The others look their text up with fromRawValue.
    template <typename E> [[nodiscard]] std::optional<E> readEnumIfPresent() const {
        if constexpr (IntegerRawValueEnumeration<E>) {
            const auto raw = readIntIfPresent();
            return raw ? enumerationOf<E>(*raw) : std::nullopt;
        } else {
            const auto text = readStringIfPresent();
            return text ? E::fromRawValue(*text) : std::nullopt;
        }
    }
    [[nodiscard]] std::optional<Instant> readTimestampIfPresent(TimestampFormat format) const {
        const auto text = readStringIfPresent();
        return text ? TimestampFormatter(format).date(*text) : std::nullopt;
    }
    // The key name, value name and flattening arguments are part of the reader interface but have
    // no meaning in this format, so they stay unnamed.
    template <typename F>
    [[nodiscard]] std::optional<std::map<std::string, ReadingResult<F, TinyReader>>>
    readMapIfPresent(F &&closure, const NodeInfo &, const NodeInfo &, bool) const {
        // A node without children counts as absent, so this format can't tell an empty map from
        // none.
        if (!present_ || children_.empty()) {
            return std::nullopt;
        }
        std::map<std::string, ReadingResult<F, TinyReader>> map;
        for (const auto &child : children_) {
            // Names are unique among siblings because child() reuses an existing node, so no entry
            // replaces another here.
            map.insert_or_assign(child->name_, closure(*child));
        }
        return map;
    }
    // Elements come in the order in which their names first appeared, and the names aren't read as
    // indices: "l/1=y" followed by "l/0=x" gives y, x.
    template <typename F>
    [[nodiscard]] std::optional<std::vector<ReadingResult<F, TinyReader>>>
    readListIfPresent(F &&closure, const NodeInfo &, bool) const {
        if (!present_ || children_.empty()) {
            return std::nullopt;
        }
        std::vector<ReadingResult<F, TinyReader>> list;
        for (const auto &child : children_) {
            list.push_back(closure(*child));
        }
        return list;
    }
    // Three answers: nullopt for an absent node, true for "~", and false for a node with another
    // value or with children alone.
    [[nodiscard]] std::optional<bool> readNullIfPresent() const {
        return present_ ? std::optional(value_ == "~") : std::nullopt;
    }

private:
    // Unlike operator[], this adds the node when the name is new, which is why it is private and
    // used while parsing.
    TinyReader &child(const std::string &name) {
        for (const auto &existing : children_) {
            if (existing->name_ == name) {
                return *existing;
            }
        }
        children_.push_back(std::make_shared<TinyReader>(name, true));
        return *children_.back();
    }

    std::string name_;
    // Nodes of a parsed tree have true here; the reader operator[] returns for an unknown name has
    // false.
    bool present_;
    std::optional<std::string> value_;
    std::vector<std::shared_ptr<TinyReader>> children_;
};
// A drift between this reader and the interface concept stops the build here, ahead of errors deep
// inside the closure templates.
static_assert(WrenfoldReader<TinyReader>);

// The mirror of TinyReader: values and children collect in a tree, and data() prints it as the
// same "a/b=value" lines. A node that was named but received neither value nor children prints
// nothing.
class TinyWriter : public std::enable_shared_from_this<TinyWriter> {
public:
    using NodeInfo = std::string;

    explicit TinyWriter(NodeInfo name) : name_(std::move(name)) {}

    [[nodiscard]] Data data() const {
        std::string out;
        lines("", out);
        return bytesOf(out);
    }
    // Asking twice for one name gives the same node, so later writes reach the earlier one. A new
    // node joins the tree at once, and the order of first requests becomes the order of the
    // output.
    [[nodiscard]] std::shared_ptr<TinyWriter> operator[](const NodeInfo &name) {
        for (const auto &child : children_) {
            if (child->name_ == name) {
                return child;
            }
        }
        children_.push_back(std::make_shared<TinyWriter>(name));
        return children_.back();
    }
    void writeBool(std::optional<bool> v) { set(v ? std::optional<std::string>(*v ? "true" : "false") : std::nullopt); }
    void writeString(std::optional<std::string> v) { set(std::move(v)); }
    void writeDouble(std::optional<double> v) { setNumber(v); }
    void writeFloat(std::optional<float> v) { setNumber(v); }
    void writeInt(std::optional<std::int64_t> v) { setNumber(v); }
    void writeInt8(std::optional<std::int8_t> v) { setNumber(v); }
    void writeInt16(std::optional<std::int16_t> v) { setNumber(v); }
    void writeUInt8(std::optional<std::uint8_t> v) { setNumber(v); }
    void writeData(const std::optional<Data> &v) { set(v ? std::optional(textOf(*v)) : std::nullopt); }
    void writeDocument(const std::optional<Document> &v) { set(v ? std::optional(v->asString()) : std::nullopt); }
    void writeTimestamp(std::optional<Instant> v, TimestampFormat format) {
        set(v ? std::optional(TimestampFormatter(format).string(*v)) : std::nullopt);
    }
    template <typename E> void writeEnum(const std::optional<E> &v) {
        if constexpr (IntegerRawValueEnumeration<E>) {
            // The raw value is widened to 64 bits so that one setNumber instantiation serves
            // integer enumerations of any width.
            setNumber(v ? std::optional<std::int64_t>(v->rawValue()) : std::nullopt);
        } else {
            set(v ? std::optional(std::string(v->rawValue())) : std::nullopt);
        }
    }
    template <typename Map, typename F>
    void writeMap(const Map &map, F &&closure, const NodeInfo &, const NodeInfo &, bool) {
        // The result is a pointer, null when the map is absent, so this accepts a plain map as
        // well as an optional one. An absent or empty map adds no children.
        if (const auto *entries = clientruntime::detail::presentValue(map)) {
            for (const auto &[key, value] : *entries) {
                // The child exists before the closure runs. If the closure writes nothing, the
                // child remains in the tree without a line of its own.
                closure(value, *(*this)[key]);
            }
        }
    }
    template <typename List, typename F> void writeList(const List &list, F &&closure, const NodeInfo &, bool) {
        if (const auto *elements = clientruntime::detail::presentValue(list)) {
            int i = 0;
            for (const auto &element : *elements) {
                // The index moves on even when the closure writes nothing, so {"a", absent, "b"}
                // prints as 0=a and 2=b.
                closure(element, *(*this)[std::to_string(i++)]);
            }
        }
    }
    // Stores the null mark directly, replacing any earlier value, whereas an absent optional
    // passed to set() changes nothing.
    void writeNull() { value_ = "~"; }

private:
    // An absent value leaves the earlier one in place. Clearing value_ here would break the rule
    // that writing nothing keeps the node as it was.
    void set(std::optional<std::string> v) {
        if (v) {
            value_ = std::move(v);
        }
    }
    template <typename N> void setNumber(std::optional<N> v) {
        if (v) {
            // std::to_string has no overload for the 8-bit types, which promote to int, so they
            // print as digits and not as characters.
            value_ = std::to_string(*v);
        }
    }
    // Depth first, a node's own line ahead of its children's. The root's name isn't printed:
    // children of an empty path start with their own name, giving "ll", then "ll/0", then
    // "ll/0/0".
    void lines(const std::string &path, std::string &out) const {
        if (value_) {
            out += path + "=" + *value_ + "\n";
        }
        for (const auto &child : children_) {
            child->lines(path.empty() ? child->name_ : path + "/" + child->name_, out);
        }
    }

    std::string name_;
    std::optional<std::string> value_;
    std::vector<std::shared_ptr<TinyWriter>> children_;
};
static_assert(WrenfoldWriter<TinyWriter>);

struct Person {
    std::string name;
    friend bool operator==(const Person &, const Person &) = default;
};

// A generated structure reader: no content means the member is absent.
template <typename R> Person readPerson(const R &reader) {
    // Throwing this particular case is the signal that readIfPresent turns into nullopt.
    if (!reader.hasContent()) {
        throw ReaderError::requiredValueNotPresent();
    }
    return Person{readString(*reader["name"])};
}

// It has to declare a result type, though it returns nothing, because the closure helpers derive
// theirs from it.
template <typename R> int failInvalid(const R &) {
    throw ReaderError::invalidType("not a number");
}

// Returns the case of the ReaderError that the call throws. Exceptions of other types pass through
// and fail the test on their own.
ReaderError::Case caseOf(const std::function<void()> &read) {
    try {
        read();
    } catch (const ReaderError &error) {
        return error.errorCase();
    }
    // ADD_FAILURE records the failure without leaving the function, so the return value below
    // exists to satisfy the signature. Even where it equals the expected case, the test has
    // already failed.
    ADD_FAILURE() << "no ReaderError";
    return ReaderError::Case::invalidType;
}

TEST(ReaderInterface, StructureReaderOnMissingMemberIsAbsentAndOtherErrorsPass) {
    // "broken" has content but no "age", so its reader gets past the presence question and fails
    // on a required member.
    const auto root = TinyReader::from(bytesOf("person/name=Ann\nbroken/name=x\n"));
    EXPECT_EQ(readIfPresent(*(*root)["person"], readPerson<TinyReader>), Person{"Ann"});
    EXPECT_EQ(readIfPresent(*(*root)["nobody"], readPerson<TinyReader>), std::nullopt);
    // A present structure whose required member is missing is an error of its own.
    EXPECT_EQ(
        caseOf([&] { (void)read(*(*root)["broken"], [](const TinyReader &r) { return readInt(*r["age"]); }); }),
        ReaderError::Case::requiredValueNotPresent);
    // The root is present, so absorbing this error would hide bad data as an absent value.
    EXPECT_EQ(caseOf([&] { (void)readIfPresent(*root, failInvalid<TinyReader>); }), ReaderError::Case::invalidType);
    try {
        (void)optionalFormOf<TinyReader>(failInvalid<TinyReader>)(*root);
        // Reached if the call returned normally, which would mean the optional form swallowed more
        // than absence.
        ADD_FAILURE() << "optionalFormOf absorbed invalidType";
    } catch (const ReaderError &error) {
        EXPECT_EQ(error.message(), "not a number");
    }
}

TEST(ReaderInterface, RequiredFormsFailOnlyWhereTheOptionalOnesAreAbsent) {
    const auto root =
        TinyReader::from(bytesOf("n=~\ns=text\ni=-7\nt=2018-01-09T20:51:21Z\nc=green\np=2\nbig=4294967297\n"));
    // The pointer from operator[] is a temporary, and the reference outlives it because the tree
    // itself owns "n". The same line for a name the body lacks would dangle, so "missing" below is
    // looked up inside its full expression.
    const TinyReader &n = *(*root)["n"];
    EXPECT_EQ(n.readStringIfPresent(), std::nullopt);
    EXPECT_EQ(caseOf([&] { (void)readString(n); }), ReaderError::Case::requiredValueNotPresent);
    EXPECT_TRUE(readNull(n));
    // An absent node is not a null one: the optional read gives nullopt, and the required form
    // throws.
    EXPECT_EQ(caseOf([&] { (void)readNull(*(*root)["missing"]); }), ReaderError::Case::requiredValueNotPresent);
    EXPECT_EQ(readString(*(*root)["s"]), "text");
    EXPECT_EQ(readInt(*(*root)["i"]), -7);
    EXPECT_EQ(readInt8(*(*root)["i"]), -7);
    // 20:51:21 is 75081 seconds into a day that began at 1515456000, which makes 1515531081.
    EXPECT_EQ(readTimestamp(*(*root)["t"], TimestampFormat::dateTime).time_since_epoch().count(), 1515531081.0);
    EXPECT_EQ(readEnum<Colour>(*(*root)["c"]), Colour(Colour::green));
    EXPECT_EQ(ReadingClosureBox<Priority>::read(*(*root)["p"]), Priority(2));
    // Present text that names no Colour reads as nullopt, without an error.
    EXPECT_EQ(ReadingClosureBox<Colour>::readIfPresent(*(*root)["s"]), std::nullopt);
    // 4294967297 cut to 32 bits would be 1, a case of its own.
    EXPECT_EQ(ReadingClosureBox<Priority>::readIfPresent(*(*root)["big"]), std::nullopt);
}

TEST(ReaderInterface, FactoriesReadWithTheArgumentsTheyCaptured) {
    // One node per shape: a map "m", a list "l", a list of lists "ll" whose rows have one and two
    // elements, and a timestamp in epoch seconds.
    const Data body = bytesOf("m/a=1\nm/b=2\nl/0=x\nl/1=y\nll/0/0=1\nll/1/0=2\nll/1/1=3\nt=1515531081\n");
    const auto strings = ReadingClosures::readString<TinyReader>;
    const auto root = TinyReader::from(body);
    EXPECT_EQ(
        mapReadingClosure<TinyReader>(ReadingClosures::readInt<TinyReader>, "key", "value", false)(*(*root)["m"]),
        (std::map<std::string, std::int64_t>{{"a", 1}, {"b", 2}}));
    EXPECT_EQ(
        listReadingClosure<TinyReader>(strings, "member", false)(*(*root)["l"]), (std::vector<std::string>{"x", "y"}));
    // A list of lists: the inner closure is the outer one's member closure.
    const auto inner = listReadingClosure<TinyReader>(ReadingClosures::readInt<TinyReader>, "member", false);
    EXPECT_EQ(readList(*(*root)["ll"], inner, "member", false), (std::vector<std::vector<std::int64_t>>{{1}, {2, 3}}));
    // "none" isn't in the body: both optional factories give nullopt, while the required map
    // factory throws for the same node.
    EXPECT_EQ(optionalListReadingClosure<TinyReader>(strings, "member", false)(*(*root)["none"]), std::nullopt);
    EXPECT_EQ(optionalMapReadingClosure<TinyReader>(strings, "k", "v", false)(*(*root)["none"]), std::nullopt);
    EXPECT_EQ(
        caseOf([&] { (void)mapReadingClosure<TinyReader>(strings, "k", "v", false)(*(*root)["none"]); }),
        ReaderError::Case::requiredValueNotPresent);
    EXPECT_EQ(
        timestampReadingClosure<TinyReader>(TimestampFormat::epochSeconds)(*(*root)["t"]).time_since_epoch().count(),
        1515531081.0);
    // The same text that reads as epoch seconds above isn't a date-time, which shows that the
    // closure uses the format it was given.
    EXPECT_EQ(optionalTimestampReadingClosure<TinyReader>(TimestampFormat::dateTime)(*(*root)["t"]), std::nullopt);
    EXPECT_EQ(readFrom<TinyReader>(body, [](const TinyReader &r) { return readString(*(*r["l"])["0"]); }), "x");
}

template <typename W> void failWriting(const std::optional<std::string> &, W &) {
    throw WriterError::invalidType("refused");
}

TEST(WriterInterface, SparseFormWritesNullWhereThePlainClosureWritesNothing) {
    const std::vector<std::optional<std::string>> list{"a", std::nullopt};
    const auto plain = WritingClosures::writeString<TinyWriter>;
    // The absent element still creates node "1", but with no value it prints no line.
    EXPECT_EQ(textOf(write<TinyWriter>(list, "", listWritingClosure<TinyWriter>(plain, "member", false))), "0=a\n");
    EXPECT_EQ(
        textOf(write<TinyWriter>(
            list, "", listWritingClosure<TinyWriter>(sparseFormOf<TinyWriter>(plain), "member", false))),
        "0=a\n1=~\n");
}

TEST(WriterInterface, ARootWriteHandsOnTheClosuresFailureAndNoData) {
    try {
        (void)write<TinyWriter>(std::optional<std::string>("x"), "", failWriting<TinyWriter>);
        // Returning normally would mean that a failed closure still produced data.
        ADD_FAILURE() << "no failure";
    } catch (const WriterError &error) {
        EXPECT_EQ(error.message(), "refused");
    }
}

// Every write slot given nothing, into |writer|.
template <typename W> void writeEveryAbsentValue(W &writer) {
    writer.writeBool(std::nullopt);
    writer.writeString(std::nullopt);
    writer.writeDouble(std::nullopt);
    writer.writeFloat(std::nullopt);
    writer.writeInt(std::nullopt);
    writer.writeInt8(std::nullopt);
    writer.writeInt16(std::nullopt);
    writer.writeUInt8(std::nullopt);
    writer.writeData(std::nullopt);
    writer.writeDocument(std::nullopt);
    writer.writeTimestamp(std::nullopt, TimestampFormat::dateTime);
    // Colour and Priority take the two branches of writeEnum, text and integer.
    writer.writeEnum(std::optional<Colour>());
    writer.writeEnum(std::optional<Priority>());
    writer.writeMap(
        std::optional<std::map<std::string, std::string>>(), WritingClosures::writeString<W>, "k", "v", false);
    writer.writeList(std::optional<std::vector<std::string>>(), WritingClosures::writeString<W>, "member", false);
    timestampWritingClosure<W>(TimestampFormat::epochSeconds)(std::nullopt, writer);
    WritingClosureBox<Colour>::write(std::nullopt, writer);
    // The one value here that is present. The callers expect an unchanged node afterwards, so
    // writing a stream must add nothing to it.
    write(writer, std::optional<ByteStream>(ByteStream::data(bytesOf("body"))));
}

TEST(WriterInterface, AbsentValuesLeaveTheNodeAsItWas) {
    const auto root = std::make_shared<TinyWriter>("");
    const auto member = (*root)["a"];
    // The node gets a value first, so a writer that cleared it or wrote a null for an absent value
    // would show up in the output.
    member->writeString("x");
    writeEveryAbsentValue(*member);
    EXPECT_EQ(textOf(root->data()), "a=x\n");
}

TEST(WriterInterface, FactoriesWriteWithTheArgumentsTheyCaptured) {
    const auto root = std::make_shared<TinyWriter>("");
    const auto ints = WritingClosures::writeInt<TinyWriter>;
    const std::vector<std::vector<std::int64_t>> lists{{1}, {2, 3}};
    // The inner list closure serves as the element closure of the outer one, so {2, 3} at index 1
    // lands on "ll/1/0" and "ll/1/1".
    listWritingClosure<TinyWriter>(listWritingClosure<TinyWriter>(ints, "member", false), "member", false)(
        lists, *(*root)["ll"]);
    // The map goes in as an optional and the lists above as a plain vector, so both forms pass
    // through the factories.
    mapWritingClosure<TinyWriter>(ints, "k", "v", false)(
        std::optional<std::map<std::string, std::int64_t>>({{"b", 2}}), *(*root)["m"]);
    timestampWritingClosure<TinyWriter>(TimestampFormat::epochSeconds)(
        Instant(std::chrono::duration<double>(1.5)), *(*root)["t"]);
    WritingClosureBox<Priority>::write(Priority(2), *(*root)["p"]);
    WritingClosures::writeDocument<TinyWriter>(StringDocument("d"), *(*root)["d"]);
    // The lines follow the order in which the statements above first named their nodes, so
    // reordering those statements changes this text.
    EXPECT_EQ(textOf(root->data()), "ll/0/0=1\nll/1/0=2\nll/1/1=3\nm/b=2\nt=1.5\np=2\nd=d\n");
}

// A provider of the whole wire data, as the HTTP response is one.
class CannedData final : public WireDataProviding {
public:
    platform::async::Task<Data> data() override { co_return bytesOf("{\"a\":1}"); }
};

TEST(WireDataProviding, DeliversTheWholeBodyToAReader) {
    CannedData provider;
    // syncWait blocks until the coroutine finishes. The provider is a local that outlives the
    // wait, so the task can use it throughout.
    const Data body = platform::async::syncWait(provider.data());
    EXPECT_EQ(readFrom<json::Reader>(body, [](const json::Reader &r) { return readInt(*r["a"]); }), 1);
}

// The same contract over each format: a body with a structure member {name: "x"} and a text member "5".
template <typename R> Data structureBody();
// The primary template is declared without a body, so a format added to Readers also needs its own
// specialization.
template <> Data structureBody<json::Reader>() {
    return bytesOf(R"({"member":{"name":"x"},"text":"5"})");
}
template <> Data structureBody<xml::Reader>() {
    return bytesOf("<r><member><name>x</name></member><text>5</text></r>");
}
template <> Data structureBody<cbor::Reader>() {
    return fromHex("A2 66 6D656D626572 A1 64 6E616D65 61 78 64 74657874 61 35");
}

// An empty fixture, there to carry the type parameter: the test below runs once for each type in
// Readers.
template <typename R> class FormatReaders : public ::testing::Test {};
using Readers = ::testing::Types<json::Reader, xml::Reader, cbor::Reader>;
TYPED_TEST_SUITE(FormatReaders, Readers);

TYPED_TEST(FormatReaders, KeepTheInterfaceContract) {
    using R = TypeParam;
    const auto root = R::from(structureBody<R>());
    EXPECT_EQ(readIfPresent(*(*root)["member"], readPerson<R>), Person{"x"});
    EXPECT_EQ(readIfPresent(*(*root)["absent"], readPerson<R>), std::nullopt);
    // The "5" has to come back as text in each format, even though it looks like a number.
    EXPECT_EQ((*root)["text"]->readStringIfPresent(), "5");
    EXPECT_EQ((*root)["absent"]->readStringIfPresent(), std::nullopt);
    EXPECT_EQ(caseOf([&] { (void)readString(*(*root)["absent"]); }), ReaderError::Case::requiredValueNotPresent);
    // The closure fails although the root is present, so the optional form must pass the error on
    // in each format.
    EXPECT_EQ(caseOf([&] { (void)optionalFormOf<R>(failInvalid<R>)(*root); }), ReaderError::Case::invalidType);
    EXPECT_EQ(readFrom<R>(structureBody<R>(), [](const R &r) { return readString(*(*r["member"])["name"]); }), "x");
}

// What each format writes for the list {"x", absent} under "l": sparse, then plain.
template <typename W> struct WriterExpectations;
template <> struct WriterExpectations<json::Writer> {
    // The name given to the root node, used both for the one-call write and for the writer built
    // by hand. XML needs a real element name, so its value there is "r".
    static constexpr const char *root = "";
    static Data sparse() { return bytesOf(R"({"l":["x",null]})"); }
    static Data plain() { return bytesOf(R"({"l":["x"]})"); }
};
template <> struct WriterExpectations<xml::Writer> {
    static constexpr const char *root = "r";
    // XML has no null: the sparse form writes nothing either.
    static Data sparse() { return bytesOf("<r><l><member>x</member></l></r>"); }
    // Sharing one expectation states that the absent element leaves no trace in either form.
    static Data plain() { return sparse(); }
};
template <> struct WriterExpectations<formurl::Writer> {
    static constexpr const char *root = "";
    // Form encoding puts the member name into the key and counts from 1, unlike the indices of the
    // test's own format.
    static Data sparse() { return bytesOf("l.member.1=x"); }
    static Data plain() { return sparse(); }
};
template <> struct WriterExpectations<cbor::Writer> {
    static constexpr const char *root = "";
    static Data sparse() { return fromHex("BF 61 6C 82 61 78 F6 FF"); }
    static Data plain() { return fromHex("BF 61 6C 81 61 78 FF"); }
};

template <typename W> class FormatWriters : public ::testing::Test {};
using Writers = ::testing::Types<json::Writer, xml::Writer, formurl::Writer, cbor::Writer>;
TYPED_TEST_SUITE(FormatWriters, Writers);

TYPED_TEST(FormatWriters, KeepTheInterfaceContract) {
    using W = TypeParam;
    using Expect = WriterExpectations<W>;
    const std::vector<std::optional<std::string>> list{"x", std::nullopt};
    const auto plain = WritingClosures::writeString<W>;
    // A generic lambda, because the sparse and the plain closure may differ in type. Each call
    // writes the list under "l" of a new root and returns the finished data.
    auto writeList = [&](auto closure) {
        return write<W>(list, Expect::root, [&](const auto &value, W &writer) {
            (*writer["l"]).writeList(value, closure, "member", false);
        });
    };
    EXPECT_EQ(textOf(writeList(sparseFormOf<W>(plain))), textOf(Expect::sparse()));
    EXPECT_EQ(textOf(writeList(plain)), textOf(Expect::plain()));

    const auto root = std::make_shared<W>(Expect::root);
    const auto member = (*root)["l"];
    // The sparse list puts content on the node first, so the comparison below would reveal an
    // absent write that altered or replaced it.
    member->writeList(list, sparseFormOf<W>(plain), "member", false);
    // data() is taken before and after on the same writer, so asking for the output must not
    // itself change the tree.
    const Data before = root->data();
    writeEveryAbsentValue(*member);
    EXPECT_EQ(textOf(root->data()), textOf(before));

    // A failing closure must surface as WriterError from each format's root write, with no data
    // returned.
    EXPECT_THROW((void)write<W>(std::optional<std::string>("x"), Expect::root, failWriting<W>), WriterError);
}

} // namespace

} // namespace clientruntime::readwritetest

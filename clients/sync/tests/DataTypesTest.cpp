// The shared types of the sync service as tables: the enumerations case by case, the readers over JSON nodes of
// every kind, the writers' exact keys, and epoch seconds read and written as Python's float and repr give them.
#include "clients/sync/Structures.h"

#include "support/Bodies.h"

#include "clientruntime/ReaderError.h"
#include "clientruntime/json/Reader.h"

#include "platform/testing/Python.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <unordered_set>
#include <vector>

namespace clients::sync::datatypestest {
namespace {

using namespace clients::sync::testing;
namespace types = OstrelSyncClientTypes;

// Turns JSON text into a reader, the common starting point of the reading tests here. The read
// helpers pass that reader to a structure's static read, and table rows supply the text and a
// check on the result. Writing goes the other way: a structure is built in memory, serialized, and
// compared with expected JSON. The timestamp test joins both directions and takes its expected
// values from a Python process, so it needs an interpreter when it runs. The tests share no
// mutable state and can run in any order.
std::shared_ptr<clientruntime::json::Reader> parsed(const std::string &text) {
    return clientruntime::json::Reader::from(bytes(text));
}

// Returns the raw tick count without a cast, so it equals epoch seconds only while Instant counts
// in whole-second units with a floating-point count. A coarser or integer tick would break the
// exact comparisons below, such as the one with 1.25.
double seconds(const clientruntime::Instant &instant) {
    return instant.time_since_epoch().count();
}

// Matching is by exact letter case: "APNS" is a named platform, while "apns" becomes the unknown
// case and keeps its text. Equality follows the raw text, which is why two values with different
// kinds can still be equal.
TEST(Enumerations, RawTextsUnknownTextsAndEquality) {
    EXPECT_EQ(types::Platform("APNS_SANDBOX"), types::Platform::apnsSandbox);
    EXPECT_EQ(types::Platform("APNS_SANDBOX").kind(), types::Platform::Case::apnsSandbox);
    EXPECT_EQ(types::Platform("apns").kind(), types::Platform::Case::sdkUnknown);
    EXPECT_EQ(types::Platform("apns").rawValue(), "apns");
    EXPECT_NE(types::Platform("apns"), types::Platform::apns);
    EXPECT_EQ(types::Platform("").kind(), types::Platform::Case::sdkUnknown);
    EXPECT_EQ(types::Platform("").rawValue(), "");
    // An unknown case carrying a known text equals the named case and hashes like it.
    EXPECT_EQ(types::StreamingStatus::sdkUnknown("ENABLED"), types::StreamingStatus::enabled);
    // Values that compare equal must hash equal, or an unordered set could hold both and a lookup
    // could miss one of them.
    EXPECT_EQ(
        std::hash<types::StreamingStatus>{}(types::StreamingStatus::sdkUnknown("ENABLED")),
        std::hash<types::StreamingStatus>{}(types::StreamingStatus::enabled));
    EXPECT_NE(types::StreamingStatus::sdkUnknown("Enabled"), types::StreamingStatus::enabled);
    EXPECT_EQ(types::Operation("remove"), types::Operation::remove);
    EXPECT_EQ(types::Operation("REPLACE").kind(), types::Operation::Case::sdkUnknown);

    struct Row {
        std::vector<std::string> raw;
        std::vector<std::string> listed;
    };
    // The parameter is generic because every enumeration has its own case type. Order is kept, so
    // the result can be compared directly with a literal list.
    auto texts = [](const auto &cases) {
        std::vector<std::string> out;
        for (const auto &c : cases) {
            out.emplace_back(c.rawValue());
        }
        return out;
    };
    const Row rows[] = {
        {texts(types::BulkPublishStatus::allCases()), {"FAILED", "IN_PROGRESS", "NOT_STARTED", "SUCCEEDED"}},
        {texts(types::StreamingStatus::allCases()), {"DISABLED", "ENABLED"}},
        {texts(types::Platform::allCases()), {"QOV", "APNS", "APNS_SANDBOX", "GCM"}},
        {texts(types::Operation::allCases()), {"remove", "replace"}},
    };
    // Comparing whole vectors checks length and order too: a case that is added, dropped or moved
    // makes its row fail until the expected list is changed with it.
    for (const Row &row : rows) {
        EXPECT_EQ(row.raw, row.listed);
    }
}

// One reader row: a JSON object, the structure read from it, and what must hold of it.
struct ReadRow {
    const char *name;
    std::string json;
    // Receives the text rather than a parsed value, so that a row can pick its own structure type
    // and can also expect the read to throw.
    std::function<void(const std::string &)> check;
};

// The temporary reader handle lasts until read returns, so callers get the structure by value and
// never handle the reader.
template <typename T> T readOne(const std::string &json) {
    return T::read(*parsed(json));
}

// True only for a ReaderError whose case is requiredValueNotPresent. A read that succeeds, or a
// ReaderError of another case, gives false, and any other exception type escapes and fails the
// calling test.
template <typename T> bool readFails(const std::string &json) {
    try {
        (void)T::read(*parsed(json));
    } catch (const clientruntime::ReaderError &error) {
        return error.errorCase() == clientruntime::ReaderError::Case::requiredValueNotPresent;
    }
    return false;
}

// The rows fix three outcomes for an unusable node. An optional member is left empty, a plain
// count falls back to 0, and a bad element inside a list, or null in place of the whole structure,
// fails the read.
TEST(Readers, EachMemberKindFromEveryKindOfNode) {
    const ReadRow rows[] = {
        {"a fraction is cut from an integer",
         R"({"DataStorage": 12.9})",
         [](const std::string &j) { EXPECT_EQ(readOne<types::Dataset>(j).dataStorage, 12); }},
        {"an integer as text is absent",
         R"({"DataStorage": "12"})",
         [](const std::string &j) { EXPECT_FALSE(readOne<types::Dataset>(j).dataStorage); }},
        {"an integer as a Boolean is absent",
         R"({"DataStorage": true})",
         [](const std::string &j) { EXPECT_FALSE(readOne<types::Dataset>(j).dataStorage); }},
        {"1e300 is no 64-bit integer",
         R"({"DataStorage": 1e300, "NumRecords": 3})",
         [](const std::string &j) {
             const types::Dataset d = readOne<types::Dataset>(j);
             // The largest signed 64-bit integer is about 9.22e18, so 1e300 cannot be converted.
             // The neighbouring NumRecords must still read as 3, which shows that one unusable
             // member does not stop the rest.
             EXPECT_FALSE(d.dataStorage);
             EXPECT_EQ(d.numRecords, 3);
         }},
        {"-1e19 is no 64-bit integer",
         R"({"DataStorage": -1e19})",
         [](const std::string &j) { EXPECT_FALSE(readOne<types::IdentityPoolUsage>(j).dataStorage); }},
        {"a sync count of 1e300 is absent",
         R"({"SyncCount": 1e300, "Key": "k"})",
         [](const std::string &j) {
             const types::Record r = readOne<types::Record>(j);
             EXPECT_FALSE(r.syncCount);
             EXPECT_EQ(r.key, "k");
         }},
        {"no DatasetCount reads 0",
         R"({"IdentityId": "i"})",
         [](const std::string &j) { EXPECT_EQ(readOne<types::IdentityUsage>(j).datasetCount, 0); }},
        {"a null DatasetCount reads 0",
         R"({"DatasetCount": null})",
         [](const std::string &j) { EXPECT_EQ(readOne<types::IdentityUsage>(j).datasetCount, 0); }},
        {"a DatasetCount of 1e300 reads 0",
         R"({"DatasetCount": 1e300, "DataStorage": -1e19})",
         [](const std::string &j) {
             // Both numbers are out of range, but DatasetCount is a plain integer and reads 0,
             // whereas DataStorage is optional and can be left empty.
             const types::IdentityUsage u = readOne<types::IdentityUsage>(j);
             EXPECT_EQ(u.datasetCount, 0);
             EXPECT_FALSE(u.dataStorage);
         }},
        {"a date as a number and as numeric text read alike",
         R"({"CreationDate": 1.25, "LastModifiedDate": "1.25"})",
         [](const std::string &j) {
             const types::Dataset d = readOne<types::Dataset>(j);
             // Guards the dereferences below; the assertion returns from this lambda alone, and
             // the loop goes on with the next row.
             ASSERT_TRUE(d.creationDate && d.lastModifiedDate);
             // 1.25 has an exact binary form, so comparing without a tolerance is sound.
             EXPECT_EQ(seconds(*d.creationDate), 1.25);
             EXPECT_EQ(*d.creationDate, *d.lastModifiedDate);
         }},
        {"a date as other text is absent",
         R"({"CreationDate": "yesterday"})",
         [](const std::string &j) { EXPECT_FALSE(readOne<types::Dataset>(j).creationDate); }},
        {"keys compare with their letter case; unknown members are ignored",
         R"({"datasetName": "a", "Other": {"x": 1}, "IdentityId": "i"})",
         [](const std::string &j) {
             const types::Dataset d = readOne<types::Dataset>(j);
             EXPECT_FALSE(d.datasetName);
             EXPECT_EQ(d.identityId, "i");
         }},
        {"two zerna texts in order",
         R"({"ApplicationZernas": ["z1", "z2"]})",
         [](const std::string &j) {
             EXPECT_EQ(readOne<types::PushSync>(j).applicationZernas, (std::vector<std::string>{"z1", "z2"}));
         }},
        {"one zerna text in place of a list is absent",
         R"({"ApplicationZernas": "z1"})",
         [](const std::string &j) { EXPECT_FALSE(readOne<types::PushSync>(j).applicationZernas); }},
        {"a number among the zernas fails the read",
         R"({"ApplicationZernas": ["z1", 2]})",
         [](const std::string &j) { EXPECT_TRUE(readFails<types::PushSync>(j)); }},
        {"a null among the zernas fails the read",
         R"({"ApplicationZernas": ["z1", null]})",
         [](const std::string &j) { EXPECT_TRUE(readFails<types::PushSync>(j)); }},
        {"an unknown streaming status is kept",
         R"({"StreamingStatus": "PAUSED"})",
         [](const std::string &j) {
             // The unknown text has to survive a round trip, so that reading a setting and sending
             // it back does not alter a value this client does not know.
             const types::OstrelStreams s = readOne<types::OstrelStreams>(j);
             ASSERT_TRUE(s.streamingStatus);
             EXPECT_EQ(s.streamingStatus->kind(), types::StreamingStatus::Case::sdkUnknown);
             EXPECT_EQ(s.streamingStatus->rawValue(), "PAUSED");
             EXPECT_TRUE(sameJSON(written(s), R"({"StreamingStatus": "PAUSED"})"));
         }},
        {"a streaming status as a number is absent",
         R"({"StreamingStatus": 1})",
         [](const std::string &j) { EXPECT_FALSE(readOne<types::OstrelStreams>(j).streamingStatus); }},
        {"null is no structure", "null", [](const std::string &j) { EXPECT_TRUE(readFails<types::Record>(j)); }},
    };
    for (const ReadRow &row : rows) {
        SCOPED_TRACE(row.name);
        row.check(row.json);
    }
}

// The outputs' plain members as the operation readers fill them from the same nodes.
TEST(Readers, TheListRecordsCountsOutsideTheIntegerRangeReadZero) {
    // The last two bodies hold no object at all. They too must read as zero rather than throw,
    // unlike a null handed to a structure's read.
    const char *bodies[] = {
        R"({"Count": 1e300})", R"({"Count": -1e19})", R"({"Count": "3"})", R"({"Count": null})", "[]", "not json"};
    for (const char *body : bodies) {
        SCOPED_TRACE(body);
        const ListRecordsOutput out = ListRecordsOutput::readMembers(*parsed(body));
        EXPECT_EQ(out.count, 0);
        EXPECT_FALSE(out.datasetExists);
    }
    // The fraction is cut, not rounded: 4.7 gives 4, where rounding would give 5.
    EXPECT_EQ(ListRecordsOutput::readMembers(*parsed(R"({"Count": 4.7})")).count, 4);
}

// The inverse of seconds: at(10.5) is the instant 10.5 s after the epoch.
clientruntime::Instant at(double value) {
    return clientruntime::Instant(std::chrono::duration<double>(value));
}

// An unset member leaves no key behind, while a list that is set but empty is written as []. The
// two push rows hold that difference apart, since a receiver can tell a missing list from an empty
// one.
TEST(Writers, ExactKeysAndEmptyStructures) {
    struct Row {
        const char *name;
        // Deferred in a function so that the write happens inside the row's trace and a failure
        // there carries the row's name.
        std::function<clientruntime::Data()> write;
        const char *json;
    };
    const Row rows[] = {
        {"a patch with key, replace, sync count 3 and value",
         [] {
             return written(
                 types::RecordPatch{.key = "k", .op = types::Operation::replace, .syncCount = 3, .value = "v"});
         },
         R"({"Key": "k", "Op": "replace", "SyncCount": 3, "Value": "v"})"},
        {"a device date 10.5 s after the epoch",
         [] { return written(types::RecordPatch{.deviceLastModifiedDate = at(10.5), .key = "k"}); },
         R"({"DeviceLastModifiedDate": 10.5, "Key": "k"})"},
        {"an unknown operation is written back unchanged",
         [] { return written(types::RecordPatch{.op = types::Operation("Merge")}); },
         R"({"Op": "Merge"})"},
        {"a removal without value",
         [] { return written(types::RecordPatch{.op = types::Operation::remove}); },
         R"({"Op": "remove"})"},
        {"an empty stream setting", [] { return written(types::OstrelStreams{}); }, "{}"},
        {"a push setting with an empty list",
         [] { return written(types::PushSync{.applicationZernas = std::vector<std::string>{}}); },
         R"({"ApplicationZernas": []})"},
        {"a push setting without a list",
         [] { return written(types::PushSync{.roleZerna = "r"}); },
         R"({"RoleZerna": "r"})"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_TRUE(sameJSON(row.write(), row.json));
    }
}

// Epoch seconds read from numbers and numeric texts give the double Python's float gives, and are written back as
// Python's repr of it.
TEST(Timestamps, EpochSecondsMatchPythonsFloatAndRepr) {
    // The texts mix forms whose spelling changes on output: 12 comes back as 12.0 and 1e-3 as
    // 0.001. 0.1 has no exact binary form, so it shows whether parsing rounds as Python does.
    const std::vector<std::string> texts{
        "0.1", "1.25", "10.5", "1700000000.123", "1e-3", "253402300799.999", "12", "-1.5"};
    std::string input;
    for (const std::string &t : texts) {
        input += t + "\n";
    }
    // Each line prints the double twice: hex() carries its exact bits for the reading check, and
    // repr() gives the shortest text that reads back to it for the writing check.
    const testsupport::PythonResult python = testsupport::runPython(
        "import sys\n"
        "for line in open(sys.argv[1]):\n"
        "    x = float(line.strip())\n"
        "    print(x.hex(), repr(x))\n",
        input);
    ASSERT_EQ(python.status, 0);
    std::istringstream lines(python.out);
    for (const std::string &t : texts) {
        SCOPED_TRACE(t);
        std::string hex, repr;
        // Neither printed form contains a space, so two extractions take exactly one line. Too few
        // lines from Python stop the test here.
        ASSERT_TRUE(lines >> hex >> repr);
        double want = 0;
        // %la reads hexadecimal floating-point text into a double, so no decimal rounding enters
        // the expected value.
        ASSERT_EQ(std::sscanf(hex.c_str(), "%la", &want), 1);
        const types::Record fromNumber = types::Record::read(*parsed(R"({"LastModifiedDate": )" + t + "}"));
        const types::Record fromText = types::Record::read(*parsed(R"({"LastModifiedDate": ")" + t + "\"}"));
        ASSERT_TRUE(fromNumber.lastModifiedDate && fromText.lastModifiedDate);
        EXPECT_EQ(seconds(*fromNumber.lastModifiedDate), want);
        EXPECT_EQ(seconds(*fromText.lastModifiedDate), want);
        // Starts from Python's double instead of the value just read, so a reading error cannot
        // hide or cause a writing one.
        const clientruntime::Data body = written(types::RecordPatch{.deviceLastModifiedDate = at(want)});
        // Compares bytes, because a comparison of parsed JSON could accept 12 for 12.0. This also
        // pins the absence of a space after the colon.
        EXPECT_EQ(std::string(body.begin(), body.end()), R"({"DeviceLastModifiedDate":)" + repr + "}");
    }
}

} // namespace
} // namespace clients::sync::datatypestest

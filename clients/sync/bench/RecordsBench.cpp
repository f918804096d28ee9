// Reading a ListRecords answer of 1,000 records into ListRecordsOutput, and writing an UpdateRecords body of 1,000
// patches, against nlohmann-json parsing the same bytes into the same struct (with the same rules: strings only from
// strings, integers from numbers in range, dates from numbers or numeric text) and dumping the same document.
#include "clients/sync/Structures.h"

#include "clientruntime/json/Reader.h"
#include "clientruntime/json/Writer.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

using clients::sync::ListRecordsOutput;
using clients::sync::UpdateRecordsInput;
namespace types = clients::sync::OstrelSyncClientTypes;

// Used for both the records read and the patches written. The counts in the text of listAnswer()
// are written out as 1000 and do not follow this constant, so change them together.
constexpr int kCount = 1000;

// The body is built on the first call and kept for the life of the process, so both read
// benchmarks parse exactly the same bytes.
const clientruntime::Data &listAnswer() {
    static const clientruntime::Data body = [] {
        std::string text = R"({"Count":1000,"DatasetExists":true,"DatasetSyncCount":1000,"LastModifiedBy":"dev-1",)"
                           R"("SyncSessionToken":"c2Vzc2lvbi10b2tlbi0x","Records":[)";
        for (int i = 0; i < kCount; ++i) {
            // The comma goes before every record but the first, so the array has no trailing one.
            // For i = 2 the record has key "key-2", value "value of 2 with some text" and
            // SyncCount 3.
            text += (i ? "," : "") + std::string(R"({"Key":"key-)") + std::to_string(i) + R"(","Value":"value of )" +
                    std::to_string(i) + R"( with some text","SyncCount":)" + std::to_string(i + 1) +
                    R"(,"LastModifiedDate":1700000000.)" + std::to_string(i % 1000) +
                    R"(,"DeviceLastModifiedDate":1699999999.5,"LastModifiedBy":"dev-1"})";
        }
        text += "]}";
        return clientruntime::Data(text.begin(), text.end());
    }();
    return body;
}

// Fills every field that dumpWithNlohmann() dereferences without a check. Leaving one out here
// would make that function read an empty optional.
UpdateRecordsInput patches() {
    UpdateRecordsInput input{.deviceId = "dev-1", .syncSessionToken = "c2Vzc2lvbi10b2tlbi0x"};
    // The list is optional, so it has to be created before anything can be pushed into it.
    input.recordPatches.emplace();
    for (int i = 0; i < kCount; ++i) {
        input.recordPatches->push_back(types::RecordPatch{
            .deviceLastModifiedDate = clientruntime::Instant(std::chrono::duration<double>(1700000000.25 + i)),
            .key = "key-" + std::to_string(i),
            .op = i % 10 == 0 ? types::Operation::remove : types::Operation::replace,
            .syncCount = i,
            .value = "value of " + std::to_string(i) + " with some text"});
    }
    return input;
}

std::optional<std::string> stringOf(const nlohmann::json &object, const char *key) {
    const auto found = object.find(key);
    return found != object.end() && found->is_string() ? std::optional(found->get<std::string>()) : std::nullopt;
}

// Gives nothing for a missing key, a value that is not a number, or a number outside the range of
// int64. Fractions are cut towards zero, so 3.9 gives 3 and -3.9 gives -3.
std::optional<std::int64_t> integerOf(const nlohmann::json &object, const char *key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_number()) {
        return std::nullopt;
    }
    if (found->is_number_integer()) {
        // The parser keeps non-negative integers as unsigned, so one above INT64_MAX would turn
        // negative when read as int64 and is refused first.
        return found->is_number_unsigned() && found->get<std::uint64_t>() > INT64_MAX
                   ? std::nullopt
                   : std::optional<std::int64_t>(found->get<std::int64_t>());
    }
    const double value = std::trunc(found->get<double>());
    // The lower bound is -2^63, which is a valid int64, so it is allowed; the upper is 2^63, one
    // more than the largest, so it is refused with >=. Converting a double outside this range, or
    // one that is not finite, is undefined behaviour.
    if (!std::isfinite(value) || value < -9223372036854775808.0 || value >= 9223372036854775808.0) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(value);
}

// Takes seconds since the epoch as a number or as text that is numeric to its end: "1699999999.5"
// is read, "12x" gives nothing.
std::optional<clientruntime::Instant> dateOf(const nlohmann::json &object, const char *key) {
    const auto found = object.find(key);
    double seconds = 0;
    if (found == object.end()) {
        return std::nullopt;
    }
    if (found->is_number()) {
        seconds = found->get<double>();
    } else if (found->is_string()) {
        const std::string text = found->get<std::string>();
        char *end = nullptr;
        seconds = std::strtod(text.c_str(), &end);
        // For an empty text strtod stops at once on the terminator, which looks like a complete
        // parse, so emptiness is tested separately.
        if (text.empty() || *end != '\0') {
            return std::nullopt;
        }
    } else {
        return std::nullopt;
    }
    return clientruntime::Instant(std::chrono::duration<double>(seconds));
}

// The hand-written counterpart of ListRecordsOutput::readMembers. A field that is missing or of
// the wrong type is left empty, or becomes 0 or false where the output has no optional, and does
// not fail the whole read.
ListRecordsOutput withNlohmann(const clientruntime::Data &body) {
    ListRecordsOutput out;
    // With exceptions turned off, a failed parse gives a discarded value. That is not an object,
    // so the check below returns a default output for it.
    const nlohmann::json root = nlohmann::json::parse(body.begin(), body.end(), nullptr, false);
    if (!root.is_object()) {
        return out;
    }
    out.count = integerOf(root, "Count").value_or(0);
    // contains() has to come first, because operator[] on a const object must not be given a
    // missing key.
    out.datasetExists =
        root.contains("DatasetExists") && root["DatasetExists"].is_boolean() && root["DatasetExists"].get<bool>();
    out.datasetSyncCount = integerOf(root, "DatasetSyncCount");
    out.lastModifiedBy = stringOf(root, "LastModifiedBy");
    out.syncSessionToken = stringOf(root, "SyncSessionToken");
    if (const auto found = root.find("Records"); found != root.end() && found->is_array()) {
        out.records.emplace();
        out.records->reserve(found->size());
        // An element that is not an object still adds a record, with all its fields empty, since
        // find() on it returns end().
        for (const nlohmann::json &r : *found) {
            types::Record record;
            record.key = stringOf(r, "Key");
            record.value = stringOf(r, "Value");
            record.syncCount = integerOf(r, "SyncCount");
            record.lastModifiedDate = dateOf(r, "LastModifiedDate");
            record.deviceLastModifiedDate = dateOf(r, "DeviceLastModifiedDate");
            record.lastModifiedBy = stringOf(r, "LastModifiedBy");
            out.records->push_back(std::move(record));
        }
    }
    return out;
}

// Builds the whole document as a tree and then prints it, so the time includes the tree. Expects
// an input from patches(), with every optional set.
std::string dumpWithNlohmann(const UpdateRecordsInput &input) {
    nlohmann::json root = nlohmann::json::object();
    root["DeviceId"] = *input.deviceId;
    nlohmann::json list = nlohmann::json::array();
    for (const types::RecordPatch &p : *input.recordPatches) {
        nlohmann::json patch = nlohmann::json::object();
        patch["DeviceLastModifiedDate"] = p.deviceLastModifiedDate->time_since_epoch().count();
        patch["Key"] = *p.key;
        patch["Op"] = std::string(p.op->rawValue());
        patch["SyncCount"] = *p.syncCount;
        patch["Value"] = *p.value;
        list.push_back(std::move(patch));
    }
    root["RecordPatches"] = std::move(list);
    root["SyncSessionToken"] = *input.syncSessionToken;
    return root.dump();
}

void ReadListRecords_Client(benchmark::State &state) {
    for (auto _ : state) {
        // Parsing and filling the struct are both timed, matching withNlohmann(), which does both
        // in one call.
        const auto root = clientruntime::json::Reader::from(listAnswer());
        ListRecordsOutput out = ListRecordsOutput::readMembers(*root);
        // Keeps the compiler from dropping the work because its result is unused.
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(ReadListRecords_Client);

void ReadListRecords_Nlohmann(benchmark::State &state) {
    for (auto _ : state) {
        ListRecordsOutput out = withNlohmann(listAnswer());
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(ReadListRecords_Nlohmann);

void WriteUpdateRecords_Client(benchmark::State &state) {
    // Built outside the loop, so creating the patches is not part of the measured time.
    const UpdateRecordsInput input = patches();
    for (auto _ : state) {
        // A new writer for each pass, so that every body starts from an empty document. Turning it
        // into bytes with data() is timed too, as dump() is on the other side.
        const auto root = std::make_shared<clientruntime::json::Writer>(clientruntime::json::NodeInfo(""));
        UpdateRecordsInput::write(input, *root);
        clientruntime::Data body = root->data();
        benchmark::DoNotOptimize(body);
    }
}
BENCHMARK(WriteUpdateRecords_Client);

void WriteUpdateRecords_Nlohmann(benchmark::State &state) {
    const UpdateRecordsInput input = patches();
    for (auto _ : state) {
        std::string body = dumpWithNlohmann(input);
        benchmark::DoNotOptimize(body);
    }
}
BENCHMARK(WriteUpdateRecords_Nlohmann);

} // namespace

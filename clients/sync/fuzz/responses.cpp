// A response through one operation's output reader and error dispatcher, and its body through one shared-type
// reader (as one value and as a list of them) or the text-element reader, in the layout of
// clients/runners/testkit/ResponseFuzzing.h. Any failure must be a typed error, and a dispatcher always gives an
// error. One of each a run: every reader on every input lit so many coverage counters that libFuzzer's bookkeeping of
// them, not the readers, took the time.
#include "clients/sync/Errors.h"
#include "clients/sync/Operations.h"
#include "clients/sync/Structures.h"

#include "clients/runners/JSONValues.h"
#include "clients/runners/testkit/ResponseFuzzing.h"

#include "platform/core/Error.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <tuple>

using clients::runners::testkit::readRecord;
using clients::runners::testkit::ResponseOutcome;
using Reader = clients::runners::testkit::Reader;

namespace {

namespace types = clients::sync::OstrelSyncClientTypes;

void readTexts(const Reader &node) {
    try {
        (void)clients::runners::readList(node, clients::runners::readRequiredString);
    } catch (const platform::core::Error &) {
    }
}

constexpr std::array<void (*)(const Reader &), 7> kReaders = {
    &readRecord<types::Dataset>,
    &readRecord<types::IdentityPoolUsage>,
    &readRecord<types::IdentityUsage>,
    &readRecord<types::Record>,
    &readRecord<types::OstrelStreams>,
    &readRecord<types::PushSync>,
    &readTexts,
};

constexpr auto kOperations = clients::runners::testkit::operationsOf<clients::runners::testkit::NoInspection>(
    static_cast<clients::sync::OstrelSyncOperations *>(nullptr));

// What |data| came to (nothing for an input shorter than two bytes); the fuzz target and the seeds' tests both
// call this.
ResponseOutcome responseOutcome(const std::uint8_t *data, std::size_t size) {
    return clients::runners::testkit::responseOutcome(kOperations, kReaders, data, size);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    (void)responseOutcome(data, size);
    return 0;
}

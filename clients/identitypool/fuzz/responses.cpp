// A response through one operation's output reader and error dispatcher (the generated list of operations), and its
// body through one nested-record reader (one record and a list of them), in the layout of
// clients/runners/testkit/ResponseFuzzing.h. Any failure must be a typed error, and a dispatcher that returns always
// returns an error. One of each a run: every reader on every input lit so many coverage counters that libFuzzer's
// bookkeeping of them, not the readers, took the time.
#include "clients/identitypool/Errors.h"
#include "clients/identitypool/Operations.h"
#include "clients/identitypool/Structures.h"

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

namespace types = clients::identitypool::OstrelIdentityClientTypes;

constexpr std::array<void (*)(const Reader &), 8> kReaders = {
    &readRecord<types::Credentials>,
    &readRecord<types::IdentityPoolShortDescription>,
    &readRecord<types::OstrelIdentityProvider>,
    &readRecord<types::IdentityDescription>,
    &readRecord<types::UnprocessedIdentityId>,
    &readRecord<types::RoleMapping>,
    &readRecord<types::RulesConfigurationType>,
    &readRecord<types::MappingRule>,
};

constexpr auto kOperations = clients::runners::testkit::operationsOf<clients::runners::testkit::NoInspection>(
    static_cast<clients::identitypool::OstrelIdentityOperations *>(nullptr));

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

#pragma once

#include "support/RecordingTelemetry.h"

#include "clientruntime/Attributes.h"

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <string_view>

namespace testsupport {

// Attributes holding the one text attribute "tag", to tell a meter's, a tracer's and a span's attributes apart.
inline clientruntime::Attributes tagged(const std::string &value) {
    clientruntime::Attributes attributes;
    attributes.set(clientruntime::AttributeKey<std::string>("tag"), value);
    return attributes;
}

// An instrument that a telemetry set is expected to make.
struct ExpectedInstrument {
    const char *kind;
    const char *name;
    const char *units;
    const char *description;
};

// |provider| made exactly |wanted|, in that order, each on a meter of |meterScope| (fatal on a wrong count: call it
// under ASSERT_NO_FATAL_FAILURE).
inline void expectInstruments(
    const RecordingTelemetry &provider, std::span<const ExpectedInstrument> wanted, std::string_view meterScope) {
    const auto instruments = provider.instruments();
    ASSERT_EQ(instruments.size(), wanted.size());
    for (std::size_t i = 0; i < instruments.size(); ++i) {
        SCOPED_TRACE(wanted[i].name);
        EXPECT_EQ(instruments[i].kind, wanted[i].kind);
        EXPECT_EQ(instruments[i].name, wanted[i].name);
        EXPECT_EQ(instruments[i].units, wanted[i].units);
        EXPECT_EQ(instruments[i].description, wanted[i].description);
        EXPECT_EQ(instruments[i].meterScope, meterScope);
    }
}

} // namespace testsupport

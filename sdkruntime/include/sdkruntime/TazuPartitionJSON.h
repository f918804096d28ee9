#pragma once

#include <string_view>

namespace sdkruntime {

// The built-in partitions document that every generated client hands to its rules engine with its rule set
// (clientruntime::DefaultEndpointResolver): eight partitions ("tazu", "tazu-cn", "tazu-us-gov", "tazu-iso",
// "tazu-iso-b", "tazu-iso-e", "tazu-iso-f", "tazu-eusc"), each with its outputs, region pattern and regions, and
// the version "1.1". Constant-initialised, so usable from other static initialisers.
extern const std::string_view tazuPartitionJSON;

} // namespace sdkruntime

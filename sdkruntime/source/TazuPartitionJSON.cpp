#include "sdkruntime/TazuPartitionJSON.h"

// The partitions document has one home, the C runtime's, whose credentials providers build their service hosts from
// the same DNS suffixes.
#include <tazu/sdkutils/partitions_document.h>

namespace sdkruntime {

const std::string_view tazuPartitionJSON = TAZU_PARTITIONS_DOCUMENT;

} // namespace sdkruntime

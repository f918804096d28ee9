#pragma once

#include "protocols/DisplayHead.h"
#include "protocols/DisplayLayout.h"
#include "protocols/ProtocolProbeEndpoint.h"

#include "platform/mivo/DisplayHead.h"
#include "platform/mivo/DisplayLayout.h"
#include "platform/mivo/ProbeEndpoint.h"

#include <memory>
#include <optional>
#include <string>

// Between the viewer's display and probe types and the Mivo library's. Stateless; any thread.
namespace protocols {

// The head's name, primary flag, position, size and dpi; its received index and rotation stay behind.
[[nodiscard]] platform::mivo::DisplayHead toMivoCocoaDisplayHead(const DisplayHead &head);
// None when the library cannot take the layout (more heads than it offers).
[[nodiscard]] std::optional<platform::mivo::DisplayLayout> toMivoCocoaDisplayLayout(const DisplayLayout &layout);
// Rotation 0.
[[nodiscard]] std::shared_ptr<DisplayHead> toDisplayHead(const platform::mivo::DisplayHead &head, int receivedIndex);
// The heads in the library's order, with received indexes 0, 1, 2 ...
[[nodiscard]] std::shared_ptr<DisplayLayout> toDisplayLayout(const platform::mivo::DisplayLayout &layout);
// The same texts as DisplayHead::toString() and DisplayLayout::toString().
[[nodiscard]] std::string toString(const platform::mivo::DisplayHead &head);
[[nodiscard]] std::string toString(const platform::mivo::DisplayLayout &layout);

// "host" or "host:port"; an IPv6 literal with a port is bracketed ("[::1]:443"), or the port would read as part of
// the address. A blank port counts as none.
[[nodiscard]] platform::mivo::ProbeEndpoint toMivoProbeEndpoint(const ProtocolProbeEndpoint &endpoint);
// The target read back: "[v6]:port" and "[v6]" lose their brackets, a bare IPv6 literal (several colons) has no
// port, and "host:port" splits at its colon.
[[nodiscard]] ProtocolProbeEndpoint fromMivoProbeEndpoint(const platform::mivo::ProbeEndpoint &endpoint);

} // namespace protocols

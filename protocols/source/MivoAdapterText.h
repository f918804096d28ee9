#pragma once

// The texts and library values that the sources of MivoProtocolAdapter (MivoProtocolAdapter.cpp,
// MivoProtocolAdapterOpening.cpp, MivoProtocolAdapterDisplay.cpp, MivoProtocolAdapterInput.cpp,
// MivoProtocolAdapterChannels.cpp) share in their log lines.

#include "protocols/ProtocolTransportSelection.h"

#include "platform/foundation/DecimalText.h"
#include "platform/mivo/Client.h"

#include <charconv>
#include <memory>
#include <string>
#include <system_error>

namespace protocols::mivotext {

// The library's transport selection of a configuration's: UDP 2, TCP 1, AUTO 0.
inline int librarySelection(ProtocolTransportSelection selection) {
    switch (selection) {
        case ProtocolTransportSelection::UDP:
            return 2;
        case ProtocolTransportSelection::TCP:
            return 1;
        case ProtocolTransportSelection::AUTO:
            return 0;
    }
    return 0;
}

// A library transport selection's name; |otherwise| for a value outside 0..2.
inline std::string selectionName(int selection, const char *otherwise = "(nil)") {
    switch (selection) {
        case 0:
            return "AUTO";
        case 1:
            return "WEBSOCKET";
        case 2:
            return "QUIC";
        default:
            return otherwise;
    }
}

// The name of the transport a connection uses (the connection information's 0 or 1).
inline std::string transportTypeName(const std::shared_ptr<platform::mivo::Client> &client) {
    if (!client) {
        return "(nil)";
    }
    const auto type = client->info().transportType;
    return type == 0 ? "WEBSOCKET" : type == 1 ? "QUIC" : "(nil)";
}

inline std::string boolText(bool value) {
    return value ? "true" : "false";
}

// A coordinate as a decimal number that always shows a fraction: 1440.0, 0.5.
inline std::string decimal(double value) {
    return platform::foundation::shortestDecimal(value);
}

} // namespace protocols::mivotext

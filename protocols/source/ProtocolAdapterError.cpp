#include "protocols/ProtocolAdapterError.h"

namespace protocols {

std::string ProtocolAdapterError::description() const {
    switch (case_) {
        case Case::nullReference:
            return subject_ + " object is nil";
        case Case::notImplemented:
            return "Protocol " + subject_ + " not supported";
        case Case::connectFailed:
            return "ConnectFailed: " + subject_ + " " + message_;
        case Case::requestToplogyFailed:
            return "RequestToplogyFailed: " + message_;
    }
    return message_;
}

} // namespace protocols

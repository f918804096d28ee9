/*
 * Gives each error case its own spelling as text; the last case only breaks out of the switch, so
 * its name is also the fallback returned for an unlisted value.
 */
#include "clientruntime/URLSessionHTTPClientError.h"

namespace clientruntime {

std::string URLSessionHTTPClientError::description() const {
    switch (case_) {
        case Case::incompleteHTTPRequest:
            return "incompleteHTTPRequest";
        case Case::responseNotHTTP:
            return "responseNotHTTP";
        case Case::closedBeforeResponse:
            return "closedBeforeResponse";
        case Case::unresumedConnection:
            return "unresumedConnection";
        case Case::unclosedResponseStream:
            break;
    }
    return "unclosedResponseStream";
}

} // namespace clientruntime

/*
 * Reads an error's code and message out of a CBOR response body. Without a reader, or when the
 * body is not a map, both keep their initial values unless the caller passes a code.
 */
#include "clientruntime/RpcV2CborError.h"

#include "clientruntime/TextUtilities.h"

#include "runtimekit/CBORType.h"

#include <string_view>
#include <utility>

namespace clientruntime {

namespace {

// "namespace#Name:http://..." gives "Name".
std::string errorCodeOf(std::string_view type) {
    // Either mark may be missing: "Name" alone comes through as it is, and "a#Name" gives "Name".
    if (const std::size_t hash = type.find('#'); hash != std::string_view::npos) {
        type = type.substr(hash + 1);
    }
    if (const std::size_t colon = type.find(':'); colon != std::string_view::npos) {
        type = type.substr(0, colon);
    }
    return trim(type);
}

} // namespace

RpcV2CborError::RpcV2CborError(
    std::shared_ptr<HTTPResponse> httpResponse,
    std::shared_ptr<cbor::Reader> responseReader,
    bool noErrorWrapping,
    std::optional<std::string> code)
    : httpResponse_(std::move(httpResponse)), responseReader_(std::move(responseReader)) {
    (void)noErrorWrapping;
    const runtimekit::CBORType *body = responseReader_ ? responseReader_->cborValue() : nullptr;
    const runtimekit::CBORType::Map *map = body ? body->getIf<runtimekit::CBORType::Map>() : nullptr;
    if (map) {
        if (const auto type = map->find("__type"); type != map->end()) {
            // An entry that is not text is passed over, not treated as a failure.
            if (const std::string *text = type->second.getIf<std::string>()) {
                code_ = errorCodeOf(*text);
            }
        }
        if (const auto message = map->find("Message"); message != map->end()) {
            if (const std::string *text = message->second.getIf<std::string>()) {
                message_ = *text;
            }
        }
    }
    // Comes last so that a code given by the caller wins over the one from the body.
    if (code) {
        code_ = std::move(*code);
    }
}

} // namespace clientruntime

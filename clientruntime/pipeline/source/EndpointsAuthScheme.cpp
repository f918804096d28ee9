/*
 * Turns the untyped auth scheme entries of an endpoint into typed values and picks one of them.
 * The factory from reads the name first and then the fields that scheme uses; such a field becomes
 * nullopt when it is absent or of the wrong type. The method name gives back the strings that from
 * accepts, and the default resolver matches these against its supported set.
 */
#include "clientruntime/EndpointsAuthScheme.h"

#include "clientruntime/EndpointError.h"

namespace clientruntime {

namespace {

using platform::foundation::Value;
using Map = std::map<std::string, Value>;

std::optional<std::string> text(const Map &map, const std::string &key) {
    auto found = map.find(key);
    const std::string *value = found != map.end() ? found->second.ifString() : nullptr;
    return value != nullptr ? std::optional(*value) : std::nullopt;
}

std::optional<bool> boolean(const Map &map, const std::string &key) {
    auto found = map.find(key);
    const bool *value = found != map.end() ? found->second.ifBool() : nullptr;
    return value != nullptr ? std::optional(*value) : std::nullopt;
}

// Absent unless every element is a text.
std::optional<std::vector<std::string>> texts(const Map &map, const std::string &key) {
    auto found = map.find(key);
    const Value::Array *array = found != map.end() ? found->second.ifArray() : nullptr;
    if (array == nullptr) {
        return std::nullopt;
    }
    std::vector<std::string> list;
    for (const Value &element : *array) {
        // One element of another type discards the whole list, so a region set is never passed on
        // in part.
        if (element.ifString() == nullptr) {
            return std::nullopt;
        }
        list.push_back(*element.ifString());
    }
    return list;
}

std::string nameList(const auto &names) {
    std::string list = "[";
    for (const std::string &name : names) {
        // Before the first name the list holds just the bracket, so a size above 1 means a comma
        // is due: sigv4 and none give ["sigv4", "none"], and no names give [].
        list += (list.size() > 1 ? ", \"" : "\"") + name + "\"";
    }
    return list + "]";
}

} // namespace

EndpointsAuthScheme EndpointsAuthScheme::from(const Map &map) {
    const std::optional<std::string> name = text(map, "name");
    // The name is the one required field, as it decides how the rest of the entry is read; a name
    // that is not a text counts as missing.
    if (!name) {
        throw EndpointError::authScheme("Invalid auth scheme");
    }
    if (*name == "sigv4") {
        return sigV4({text(map, "signingName"), text(map, "signingRegion"), boolean(map, "disableDoubleEncoding")});
    }
    if (*name == "sigv4a") {
        return sigV4A(
            {text(map, "signingName"), texts(map, "signingRegionSet"), boolean(map, "disableDoubleEncoding")});
    }
    if (*name == "none") {
        return none();
    }
    throw EndpointError::authScheme("Unknown auth scheme " + *name);
}

std::string EndpointsAuthScheme::name() const {
    // These strings must stay equal to those compared in from, since the resolver looks them up in
    // its supported set.
    return ifSigV4() != nullptr ? "sigv4" : ifSigV4A() != nullptr ? "sigv4a" : "none";
}

std::optional<std::string> EndpointsAuthScheme::signingName() const {
    if (const auto *v4 = ifSigV4()) {
        return v4->signingName;
    }
    if (const auto *v4a = ifSigV4A()) {
        return v4a->signingName;
    }
    return std::nullopt;
}

EndpointsAuthScheme
DefaultEndpointsAuthSchemeResolver::resolve(const std::vector<EndpointsAuthScheme> &authSchemes) const {
    std::vector<std::string> offered;
    for (const EndpointsAuthScheme &scheme : authSchemes) {
        // The first supported scheme in the offered order wins: with sigv4a before sigv4 and both
        // supported, the result is sigv4a.
        if (supportedAuthSchemes.contains(scheme.name())) {
            return scheme;
        }
        offered.push_back(scheme.name());
    }
    // Reached when nothing offered is supported, an empty offer included. By now offered holds
    // every name, for the message.
    throw EndpointError::authScheme(
        "Failed to resolve auth scheme. Supported schemes: " + nameList(supportedAuthSchemes) +
        ",available schemes: " + nameList(offered));
}

} // namespace clientruntime

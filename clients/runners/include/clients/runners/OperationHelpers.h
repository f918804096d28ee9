#pragma once

// The small functions that the JSON 1.1 runner and the generated code share: the path of every operation, the reader
// of an output without members, the two blocks of the endpoint step, and a set of names.

#include "clientruntime/Context.h"
#include "clientruntime/Endpoint.h"
#include "clientruntime/HTTPResponse.h"

#include "platform/async/Task.h"

#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

namespace clients::runners {

// A set of texts, duplicates collapsed.
[[nodiscard]] inline std::set<std::string> makeStringSet(std::initializer_list<std::string_view> texts) {
    std::set<std::string> set;
    for (std::string_view text : texts) {
        set.emplace(text);
    }
    return set;
}

// The path of every JSON 1.1 operation, whatever its input holds.
template <typename Input> [[nodiscard]] std::optional<std::string> rootPathProvider(const Input &) {
    return std::string("/");
}

// The reader of an output without members: the empty output at once, the body never read.
template <typename Output>
[[nodiscard]] platform::async::Task<Output> emptyOutputReader(std::shared_ptr<clientruntime::HTTPResponse>) {
    co_return Output{};
}

// The parameters block of the endpoint step: the endpoint fixed for the call, and the configuration's region and
// flags (absent flags as false) read each time the block runs; the context is not read.
template <typename Params, typename Config>
[[nodiscard]] std::function<Params(const clientruntime::Context &)>
makeEndpointParams(std::optional<std::string> endpoint, std::shared_ptr<Config> config) {
    return [endpoint = std::move(endpoint), config = std::move(config)](const clientruntime::Context &) {
        return Params{
            endpoint, config->region(), config->useDualStack().value_or(false), config->useFIPS().value_or(false)};
    };
}

// The resolver block of the endpoint step: the configuration's resolver, read each time; its error passed on.
template <typename Params, typename Config>
[[nodiscard]] std::function<clientruntime::Endpoint(const Params &)>
resolveEndpointWithConfiguration(std::shared_ptr<Config> config) {
    return [config = std::move(config)](const Params &params) { return config->endpointResolver()->resolve(params); };
}

} // namespace clients::runners

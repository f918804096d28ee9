#pragma once

#include "clientruntime/Deferred.h"
#include "clientruntime/LogAgentLevel.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace clientruntime {

// The one logging interface of the client runtime; an operation's context carries one under "Logger". Message,
// metadata and source arrive unevaluated, so that an agent that drops a record builds none of its texts. Any
// thread.
class LogAgent {
public:
    using Message = Deferred<std::string>;
    using Metadata = std::map<std::string, std::string>;

    virtual ~LogAgent() = default;

    [[nodiscard]] virtual const std::string &name() const = 0;

    virtual void
    log(LogAgentLevel level,
        Message message,
        Deferred<std::optional<Metadata>> metadata,
        Deferred<std::string> source,
        std::string_view file,
        std::string_view function,
        std::uint64_t line) const = 0;

    // One operation per level: no metadata, and as the source the module of |file| ("Wrenfold/URI" gives
    // "Wrenfold"), or "n/a" when it holds no "/". Callers pass their own position.
    void trace(Message message, std::string_view file, std::string_view function, std::uint64_t line) const;
    void debug(Message message, std::string_view file, std::string_view function, std::uint64_t line) const;
    void info(Message message, std::string_view file, std::string_view function, std::uint64_t line) const;
    void notice(Message message, std::string_view file, std::string_view function, std::uint64_t line) const;
    void warn(Message message, std::string_view file, std::string_view function, std::uint64_t line) const;
    void error(Message message, std::string_view file, std::string_view function, std::uint64_t line) const;
    void fatal(Message message, std::string_view file, std::string_view function, std::uint64_t line) const;
};

} // namespace clientruntime

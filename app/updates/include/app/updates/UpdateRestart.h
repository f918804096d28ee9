#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace app {

// The restart into an installed update. The question goes to the user through platform/ui's alert ("Restart" /
// "Later"); a restart has the application end, and the program asked for is started in its place once the
// application's run has returned (runQuorvelClient), so that it becomes the application on the session bus. Main
// thread.
class UpdateRestart {
public:
    virtual ~UpdateRestart() = default;
    // Whether the user restarts into |version| now.
    [[nodiscard]] virtual bool shouldRestart(const std::string &version);
    // Asks for |program| in place of this one and ends the application.
    virtual void restart(const std::filesystem::path &program);

    // The program a restart asked for, once; none when no restart was asked for.
    [[nodiscard]] static std::optional<std::filesystem::path> takeRequestedProgram();
};

} // namespace app

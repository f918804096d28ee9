#pragma once

#include <filesystem>
#include <functional>
#include <vector>

namespace platform::ui {

class Window;

// The desktop's dialog for choosing local files to open. Main thread only.
class OpenPanel {
public:
    enum class Response { cancel = 0, ok = 1 };
    using Completion = std::function<void(Response response, std::vector<std::filesystem::path> files)>;
    // Stands in for the dialog (tests): gets each panel and answers with the files chosen (none: cancelled).
    using Responder = std::function<std::vector<std::filesystem::path>(const OpenPanel &)>;

    bool allowsMultipleSelection = false;
    bool canChooseFiles = true;
    bool canChooseDirectories = false;

    // Runs the panel above |window| and returns at once; |completion| gets the answer later, on the main thread:
    // through the installed responder, else the back end's dialog; with neither it is cancelled.
    void beginSheetModal(Window &window, Completion completion) const;

    // Process-wide; null removes it.
    static void setResponder(Responder responder);
};

} // namespace platform::ui

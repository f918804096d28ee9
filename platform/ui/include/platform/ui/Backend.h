#pragma once

#include "platform/ui/Property.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

namespace platform::ui {

class Alert;
class OpenPanel;
class PrintOperation;
class View;
class Window;

// The part of a back end that mirrors one window: made when the window is first shown, told of every change.
class WindowPeer {
public:
    virtual ~WindowPeer() = default;
    // |property| of the window changed (title, frame, visible, key, level, contentView, ...).
    virtual void windowChanged(Property property) = 0;
    // |property| of |view|, a view of this window, changed (frame, hidden, text, subviews, ...).
    virtual void viewChanged(View &view, Property property) = 0;
    // True when the peer applies full screen itself and reports the end of each transition through
    // Window::fullScreenTransitionDidEnd(); else the model ends it at once.
    [[nodiscard]] virtual bool appliesFullScreen() const { return false; }
    // The view whose widget holds the toolkit's keyboard focus (the innermost one), or null: where an action sent
    // to no target starts, ahead of the model's first responder.
    [[nodiscard]] virtual View *focusedView() const { return nullptr; }
    // Carries out an edit action ("cut:", "copy:", "paste:", "undo:", "redo:", "selectAll:") on the widget of the
    // text field |view|; false when the peer has no widget that can.
    virtual bool performEditAction(View &view, std::string_view action) {
        (void)view;
        (void)action;
        return false;
    }
};

// What renders the model. The headless back end (the default) renders nothing: tests read the model.
class Backend {
public:
    virtual ~Backend() = default;
    // A peer for |window|, or null to leave it unrendered.
    [[nodiscard]] virtual std::unique_ptr<WindowPeer> makeWindowPeer(Window &window) = 0;
    // Shows |alert| and waits for its answer (the response of Alert::runModal).
    virtual int runModalAlert(Alert &alert) = 0;
    // Ends the program's main loop (after the application's delegate was told).
    virtual void terminate() = 0;
    // A modal session began or ended (Application::runModal): |window| is the innermost session's window now, null
    // when none runs or the innermost is a dialog's. Only that window takes input while a session runs.
    virtual void modalSessionChanged(Window *window) = 0;
    // The application's main menu was set or its items changed: show it as it stands now.
    virtual void mainMenuChanged() {}
    // Opens |url| with the desktop's default handler; whether it could be handed over.
    virtual bool openUrl(std::string_view url) = 0;
    // Runs |operation| with the toolkit's print dialog, modally: 0 printed, 1 cancelled, 2 failed (also where there
    // is no print system).
    virtual int runPrintOperation(PrintOperation &operation) {
        (void)operation;
        return 2;
    }
    // Shows |alert| as a sheet of |window| and returns at once; the back end answers through Window::endSheet().
    // False when it shows nothing (headless: the sheet waits for its endSheet()).
    virtual bool beginSheet(Window &window, Alert &alert) {
        (void)window;
        (void)alert;
        return false;
    }
    // The sheet of |window| ended: a dialog still up goes.
    virtual void sheetEnded(Window &window) { (void)window; }
    // Runs the open panel for |window| and returns at once; |completion| gets the chosen files (none: cancelled)
    // later, on the main thread. False when it shows nothing.
    virtual bool beginOpenPanel(
        Window &window,
        const OpenPanel &panel,
        std::function<void(bool chosen, std::vector<std::filesystem::path> files)> completion) {
        (void)window;
        (void)panel;
        (void)completion;
        return false;
    }
};

} // namespace platform::ui

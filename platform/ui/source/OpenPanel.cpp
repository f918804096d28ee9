/*
 * Asks for files and gives the answer to a completion. An installed responder is asked first and
 * at once, with only its answer posted to the main executor; otherwise the backend shows the panel
 * and calls back.
 */
#include "platform/ui/OpenPanel.h"

#include "platform/ui/Application.h"
#include "platform/ui/Backend.h"

#include "platform/async/MainExecutor.h"

namespace platform::ui {

namespace {

OpenPanel::Responder &responder() {
    static OpenPanel::Responder installed;
    return installed;
}

// Later, on the main thread, as a dialog's answer comes.
void answerLater(OpenPanel::Completion completion, std::vector<std::filesystem::path> files) {
    if (!completion) {
        return;
    }
    platform::async::MainExecutor::shared().post([completion = std::move(completion), files = std::move(files)] {
        completion(files.empty() ? OpenPanel::Response::cancel : OpenPanel::Response::ok, files);
    });
}

} // namespace

void OpenPanel::setResponder(Responder installed) {
    responder() = std::move(installed);
}

void OpenPanel::beginSheetModal(Window &window, Completion completion) const {
    if (responder()) {
        answerLater(std::move(completion), responder()(*this));
        return;
    }
    // Both the backend's callback and the fallback below need the completion, so they share one;
    // moving it into the callback would leave nothing to call when no panel is shown.
    auto shared = std::make_shared<Completion>(std::move(completion));
    const bool shown = Application::shared().backend().beginOpenPanel(
        window, *this, [shared](bool chosen, std::vector<std::filesystem::path> files) {
            if (*shared) {
                (*shared)(chosen && !files.empty() ? Response::ok : Response::cancel, std::move(files));
            }
        });
    // No panel came up: the empty list makes answerLater() report cancel, so the caller still gets
    // an answer.
    if (!shown) {
        answerLater(std::move(*shared), {});
    }
}

} // namespace platform::ui

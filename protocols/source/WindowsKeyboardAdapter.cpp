#include "protocols/WindowsKeyboardAdapter.h"

#include "protocols/DEKeyHandler.h"
#include "protocols/UKKeyHandler.h"

#include "platform/ui/xkb/XkbKeyboardInputSource.h"

#include <cstdio>

namespace protocols {

WindowsKeyboardAdapter::WindowsKeyboardAdapter()
    : WindowsKeyboardAdapter(platform::ui::xkb::systemKeyboardInputSource()) {}

WindowsKeyboardAdapter::WindowsKeyboardAdapter(std::shared_ptr<platform::ui::KeyboardInputSource> inputSource)
    : keyHandlers_{std::make_shared<UKKeyHandler>(), std::make_shared<DEKeyHandler>()},
      inputSource_(std::move(inputSource)) {
    updateCurrentKeyboardHandler();
    if (inputSource_) {
        // Both the notice and the destruction that removes it happen on the main thread.
        onKeyboardSelectionDidChangeObserver_ =
            inputSource_->addChangeHandler([this] { updateCurrentKeyboardHandler(); });
    }
}

WindowsKeyboardAdapter::~WindowsKeyboardAdapter() {
    deregisterObserveKeyboardSelectionDidChange();
}

void WindowsKeyboardAdapter::deregisterObserveKeyboardSelectionDidChange() {
    if (inputSource_ && onKeyboardSelectionDidChangeObserver_) {
        inputSource_->removeChangeHandler(*onKeyboardSelectionDidChangeObserver_);
        onKeyboardSelectionDidChangeObserver_.reset();
    }
}

std::optional<std::uint32_t>
WindowsKeyboardAdapter::remapWindowsLayoutKey(std::uint32_t windowsScanCode, std::uint64_t flagModifier) const {
    if (!currentKeyboardHandler_) {
        return windowsScanCode;
    }
    return currentKeyboardHandler_->remap(windowsScanCode, flagModifier);
}

void WindowsKeyboardAdapter::updateCurrentKeyboardHandler() {
    if (!inputSource_) {
        return;
    }
    auto selected = inputSource_->selectedInputSourceId();
    if (!selected) {
        return;
    }
    std::string line = "Current keyboard input language: " + *selected + "\n";
    std::fputs(line.c_str(), stdout);
    std::fflush(stdout);
    currentKeyboardHandler_.reset();
    for (const auto &handler : keyHandlers_) {
        if (handler->isSupported(*selected)) {
            currentKeyboardHandler_ = handler;
            return;
        }
    }
}

} // namespace protocols

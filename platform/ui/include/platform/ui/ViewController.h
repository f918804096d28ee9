#pragma once

#include "platform/ui/View.h"

#include <memory>
#include <string>

namespace platform::ui {

// Owns a view that it builds on first use. Main thread only.
class ViewController : public std::enable_shared_from_this<ViewController> {
public:
    ViewController() = default;
    virtual ~ViewController() = default;
    ViewController(const ViewController &) = delete;
    ViewController &operator=(const ViewController &) = delete;

    // The view: built by loadView() and then viewDidLoad() on first use.
    [[nodiscard]] std::shared_ptr<View> view();
    [[nodiscard]] bool isViewLoaded() const { return view_ != nullptr; }
    void setView(std::shared_ptr<View> view) { view_ = std::move(view); }

    // Called by a window when the view is about to be shown in it.
    virtual void viewWillAppear() {}

protected:
    // Builds the view (the layout); by default an empty view.
    virtual std::shared_ptr<View> loadView();
    virtual void viewDidLoad() {}

private:
    std::shared_ptr<View> view_;
    bool loading_ = false;
};

} // namespace platform::ui

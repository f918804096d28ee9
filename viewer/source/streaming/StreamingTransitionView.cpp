/*
 * Builds a view whose content box fills it and whose small status box, with a line of text and a
 * spinner, stays in the middle. The build method assembles the tree from the outside in and
 * returns it ready to show; text, spinner and colours change later through the members it fills.
 * Both boxes must exist before setTransparentBackground runs, as it recolours the two together.
 */
#include "viewer/streaming/StreamingTransitionView.h"

#include "platform/ui/Box.h"
#include "platform/ui/ProgressIndicator.h"
#include "platform/ui/TextField.h"

namespace viewer {

std::shared_ptr<StreamingTransitionView> StreamingTransitionView::build() {
    using namespace platform::ui;
    auto view = std::make_shared<StreamingTransitionView>(Rect{{0, 0}, {800, 600}});
    view->setIdentifier("StreamingTransitionView");
    view->setAutoresizingMask(autoresizeWidth | autoresizeHeight);

    view->contentBox = std::make_shared<Box>(Rect{{0, 0}, {800, 600}});
    view->contentBox->setIdentifier("contentBox");
    view->contentBox->setAutoresizingMask(autoresizeWidth | autoresizeHeight);
    view->addSubview(view->contentBox);

    // The status box stays centred while the window resizes.
    const unsigned centred = autoresizeMinXMargin | autoresizeMaxXMargin | autoresizeMinYMargin | autoresizeMaxYMargin;
    // Centred in the 800 by 600 parent: (800 - 400) / 2 = 200 and (600 - 100) / 2 = 250. The
    // flexible margins then keep it there.
    view->transitionStatusBox = std::make_shared<Box>(Rect{{200, 250}, {400, 100}});
    view->transitionStatusBox->setIdentifier("transitionStatusBox");
    view->transitionStatusBox->setCornerRadius(8);
    view->transitionStatusBox->setAutoresizingMask(centred);
    view->contentBox->addSubview(view->transitionStatusBox);

    // (400 - 32) / 2 = 184 centres the spinner across the status box.
    view->progressIndicator = std::make_shared<ProgressIndicator>(Rect{{184, 56}, {32, 32}});
    view->progressIndicator->setIdentifier("progressIndicator");
    view->progressIndicator->setStyle(ProgressIndicator::Style::spinning);
    view->progressIndicator->setDisplayedWhenStopped(false);
    view->transitionStatusBox->addSubview(view->progressIndicator);

    view->txtTransitionStatus = TextField::label("", Rect{{16, 16}, {368, 28}});
    view->txtTransitionStatus->setIdentifier("txtTransitionStatus");
    view->txtTransitionStatus->setAlignment(TextAlignment::center);
    view->transitionStatusBox->addSubview(view->txtTransitionStatus);

    // Comes last because it dereferences contentBox and transitionStatusBox.
    view->setTransparentBackground(false);
    return view;
}

void StreamingTransitionView::setTransparentBackground(bool transparent) {
    if (transparent) {
        contentBox->setBackgroundColor(platform::ui::Color::clear());
        // A copy, so the lowered alpha does not reach controlBackgroundColor, which the opaque
        // branch still needs.
        auto faint = controlBackgroundColor;
        faint.alpha = 0.05;
        transitionStatusBox->setBackgroundColor(faint);
    } else {
        contentBox->setBackgroundColor(controlBackgroundColor);
        transitionStatusBox->setBackgroundColor(controlBackgroundColor);
    }
}

} // namespace viewer

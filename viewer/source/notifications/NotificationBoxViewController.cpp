/*
 * Shows the manager's notifications as a scrolling column of cards and passes what the user does
 * on a card to the manager or the file opener. subViews_ maps a notification id to its displayed
 * card, while the stack view holds the cards in visual order, so additions, replacements and
 * removals touch both and then lay the column out again. Cards call back through
 * onNotificationAction, which may end in the removal of that very card.
 */
#include "viewer/notifications/NotificationBoxViewController.h"

#include "viewer/INotificationManager.h"
#include "viewer/IPopupWindowController.h"
#include "viewer/ViewerNibs.h"
#include "viewer/ViewerUtility.h"

#include "platform/async/MainThread.h"
#include "platform/foundation/DownloadsFolder.h"
#include "platform/logging/LogManager.h"
#include "platform/ui/Button.h"
#include "platform/ui/Window.h"

#include <algorithm>

namespace viewer {

namespace ui = platform::ui;

namespace {

platform::logging::Logger &logger() {
    static platform::logging::Logger instance = platform::logging::getLogger("NotificationBoxViewController");
    return instance;
}

} // namespace

// Turns a distance from the top into a y-up scroll origin. With a document 500 high, a frame 368
// high and point.y 0, the origin is 500 - 368 - 0 = 132, which shows the top of the column.
void FlippedClipView::scrollToFlippedPoint(ui::Point point) {
    double documentHeight = documentView() ? documentView()->frame().size.height : 0;
    scrollToPoint({point.x, documentHeight - frame().size.height - point.y});
}

void NotificationStackView::insertArrangedSubview(const std::shared_ptr<ui::View> &view, std::size_t index) {
    // An index past the end is clamped, so it appends instead of forming an invalid iterator.
    arranged_.insert(arranged_.begin() + static_cast<std::ptrdiff_t>(std::min(index, arranged_.size())), view);
    addSubview(view);
    layout(minimumHeight_);
}

void NotificationStackView::replaceSubview(
    const std::shared_ptr<ui::View> &old, const std::shared_ptr<ui::View> &with) {
    // The new view takes over the old one's slot, so the card keeps its place in the column. An
    // unknown old view changes nothing.
    auto found = std::find(arranged_.begin(), arranged_.end(), old);
    if (found == arranged_.end()) {
        return;
    }
    *found = with;
    old->removeFromSuperview();
    addSubview(with);
    layout(minimumHeight_);
}

// The argument must not refer to an element of arranged_, because the erase comes before its last
// use. The controller passes the pointer held in subViews_.
void NotificationStackView::removeArrangedSubview(const std::shared_ptr<ui::View> &view) {
    auto found = std::find(arranged_.begin(), arranged_.end(), view);
    if (found == arranged_.end()) {
        return;
    }
    arranged_.erase(found);
    view->removeFromSuperview();
    layout(minimumHeight_);
}

// The height never falls below minimumHeight, so a short column still hangs from the top. With a
// minimum of 368 and one card 96 high, the card lands at y 368 - 96 = 272.
void NotificationStackView::layout(double minimumHeight) {
    minimumHeight_ = minimumHeight;
    double content = 0;
    for (const auto &view : arranged_) {
        content += view->frame().size.height;
    }
    // There is one gap fewer than there are cards; the check keeps the unsigned size() - 1 from
    // wrapping round when there are none.
    if (!arranged_.empty()) {
        content += spacing * static_cast<double>(arranged_.size() - 1);
    }
    double height = std::max(content, minimumHeight);
    double width = frame().size.width;
    setFrame({frame().origin, {width, height}});
    // Laid out from the top in the y-up model.
    double top = height;
    for (const auto &view : arranged_) {
        double h = view->frame().size.height;
        view->setFrame({{0, top - h}, {width, h}});
        top -= h + spacing;
    }
}

NotificationBoxViewController::NotificationBoxViewController()
    : NotificationBoxViewController(
          std::make_shared<ViewerUtility>(),
          platform::foundation::downloadsFolder(),
          platform::async::Clock::system()) {}

NotificationBoxViewController::NotificationBoxViewController(
    std::shared_ptr<IViewerUtility> viewerUtility, std::filesystem::path downloadsURL, platform::async::Clock &clock)
    : viewerUtility_(std::move(viewerUtility)), downloadsURL_(std::move(downloadsURL)), clock_(clock) {}

std::shared_ptr<ui::View> NotificationBoxViewController::loadView() {
    auto view = nib::loadView(notificationBoxNibName);
    if (!view) {
        return ViewController::loadView();
    }
    clearAllButton = view->find<ui::Button>("clearAllButton");
    closeButton = view->find<ui::Button>("closeButton");
    scrollView = view->find<ui::ScrollView>("scrollView");
    stackView = view->find<NotificationStackView>("stackView");
    return view;
}

void NotificationBoxViewController::viewDidLoad() {
    logger().debug("Notification box view loaded successfully");
    if (view()->window() != nullptr) {
        view()->window()->setMovable(true);
    }
    // The actions hold the controller weakly, since it owns the buttons that own them and a strong
    // pointer would close a cycle.
    std::weak_ptr<ViewController> weak = weak_from_this();
    auto self = [weak] { return std::static_pointer_cast<NotificationBoxViewController>(weak.lock()); };
    if (clearAllButton) {
        clearAllButton->setAction([self](ui::Control &) {
            if (auto box = self()) {
                box->onClearAllButtonClicked();
            }
        });
    }
    if (closeButton) {
        closeButton->setAction([self](ui::Control &) {
            if (auto box = self()) {
                box->onCloseButtonClicked();
            }
        });
    }
}

void NotificationBoxViewController::viewWillAppear() {
    ViewController::viewWillAppear();
    reloadNotifications();
}

// Has to run before the view appears, because reloadNotifications returns at once without a
// manager.
void NotificationBoxViewController::configure(
    const std::shared_ptr<IPopupWindowController> &delegate,
    const std::shared_ptr<INotificationManager> &notificationManager) {
    delegate_ = delegate;
    notificationManager_ = notificationManager;
}

std::shared_ptr<NotificationCardView> NotificationBoxViewController::makeCardView(const NotificationCard &card) {
    auto cardView = nib::loadFromNib<NotificationCardView>("NotificationCardView");
    if (!cardView) {
        return nullptr;
    }
    // The clock goes in before the card: a card with timerSeconds above 0 starts its timer inside
    // setNotificationCard, which dereferences the clock.
    cardView->setClock(clock_);
    cardView->setNotificationCard(card);
    cardView->setDelegate(std::dynamic_pointer_cast<NotificationCardViewDelegate>(shared_from_this()));
    return cardView;
}

void NotificationBoxViewController::layoutColumn() {
    if (!stackView || !scrollView) {
        return;
    }
    stackView->layout(scrollView->contentView()->frame().size.height);
    scrollView->contentView()->reflectDocument();
}

// Merges the manager's cards into the column: a known id has its view replaced in place, a new id
// goes in at the top. Ids missing from the list are left alone here.
void NotificationBoxViewController::reloadNotifications() {
    if (!notificationManager_ || !stackView) {
        return;
    }
    auto cards = notificationManager_->getNotificationCards();
    // Ascending order plus insertion at index 0 puts the latest new card on top: timestamps 10,
    // 20, 30 end up as 30, 20, 10. For equal timestamps the card listed later sits higher.
    std::stable_sort(cards.begin(), cards.end(), [](const NotificationCard &a, const NotificationCard &b) {
        return a.timestamp < b.timestamp;
    });
    for (const auto &card : cards) {
        auto displayed = subViews_.find(card.id);
        // A displayed dynamicText card is kept, since a fresh view would start again from the
        // card's own message and timerSeconds.
        if (displayed != subViews_.end() && card.category == NotificationCategory::dynamicText) {
            continue;
        }
        auto cardView = makeCardView(card);
        if (!cardView) {
            continue;
        }
        if (displayed != subViews_.end()) {
            stackView->replaceSubview(displayed->second, cardView);
            displayed->second = cardView;
        } else {
            stackView->insertArrangedSubview(cardView, 0);
            subViews_[card.id] = cardView;
        }
    }
    layoutColumn();
    // The callback holds the box weakly and tests it again, as the box may be gone by the time it
    // runs.
    std::weak_ptr<ViewController> weak = weak_from_this();
    platform::async::executeOnMainThread([weak] {
        auto box = std::static_pointer_cast<NotificationBoxViewController>(weak.lock());
        if (!box || !box->scrollView) {
            return;
        }
        if (auto flipped = std::dynamic_pointer_cast<FlippedClipView>(box->scrollView->contentView())) {
            flipped->scrollToFlippedPoint({0, 0});
        } else {
            box->scrollView->contentView()->scrollToPoint({0, 0});
        }
        box->scrollView->contentView()->reflectDocument();
    });
}

// Ids without a displayed card are ignored. The map keeps the key id while the new view reports
// card.id, so the two must be equal for later actions to find the card.
void NotificationBoxViewController::updateNotificationCard(const std::string &id, const NotificationCard &card) {
    auto displayed = subViews_.find(id);
    if (displayed == subViews_.end() || !stackView) {
        return;
    }
    auto cardView = makeCardView(card);
    if (!cardView) {
        return;
    }
    stackView->replaceSubview(displayed->second, cardView);
    displayed->second = cardView;
    layoutColumn();
}

// The view leaves the stack before the map entry is erased, because removeArrangedSubview works on
// a reference to that entry. The manager is told even when no card is displayed for the id.
void NotificationBoxViewController::removeNotification(const std::string &id) {
    auto displayed = subViews_.find(id);
    if (displayed != subViews_.end() && stackView) {
        stackView->removeArrangedSubview(displayed->second);
    }
    if (notificationManager_) {
        notificationManager_->removeJob(id);
    }
    subViews_.erase(id);
    layoutColumn();
}

void NotificationBoxViewController::removeAllNotifications() {
    // The ids are copied first, because removeNotification erases from subViews_ and would
    // invalidate the iterator of a loop over it.
    std::vector<std::string> ids;
    for (const auto &[id, view] : subViews_) {
        ids.push_back(id);
    }
    for (const auto &id : ids) {
        removeNotification(id);
    }
}

void NotificationBoxViewController::onCloseButtonClicked() {
    logger().debug("Notification box close button selected");
    if (auto delegate = delegate_.lock()) {
        delegate->closeNotificationWindow();
    }
}

void NotificationBoxViewController::onClearAllButtonClicked() {
    logger().debug("Cleared all notifications");
    removeAllNotifications();
}

void NotificationBoxViewController::updateNotificationProgress(const std::string &id, double progress) {
    if (auto displayed = subViews_.find(id); displayed != subViews_.end()) {
        displayed->second->updateProgress(progress);
    }
}

// The explicit length 2 keeps the NUL in the search set; without it the literal would end after
// the slash. "report.pdf" gives downloads / "report.pdf", while "a/b.pdf" gives nullopt.
std::optional<std::filesystem::path>
NotificationBoxViewController::fileURL(const std::filesystem::path &downloads, const std::string &fileName) {
    // Only a plain name stays inside the folder: an empty name would open the folder itself, "." and ".." leave it.
    if (fileName.empty() || fileName == "." || fileName == ".." ||
        fileName.find_first_of(std::string("/\0", 2)) != std::string::npos) {
        return std::nullopt;
    }
    return downloads / fileName;
}

void NotificationBoxViewController::openAction(
    const std::string &id, const NotificationCardView &cardView, bool folder) {
    auto url = fileURL(downloadsURL_, cardView.fileName());
    // A refused name counts as not opened, just like a failed open, and either one marks the file
    // as removed in the manager.
    bool opened = url && (folder ? viewerUtility_->openFolder(*url) : viewerUtility_->open(*url));
    if (!opened && notificationManager_) {
        notificationManager_->setFileNotificationAsRemoved(id);
    }
}

void NotificationBoxViewController::onNotificationAction(
    NotificationCardView &cardView, const std::string &notificationId, NotificationActionType action) {
    // The card may leave the column below; the id is copied first.
    const std::string id = notificationId;
    // The manager's download, print and discard calls come before removeNotification, which
    // removes the job with the same id. Opening a file or folder does not remove the card, nor
    // does preview, which has no effect here.
    switch (action) {
        case NotificationActionType::openFile:
            openAction(id, cardView, false);
            return;
        case NotificationActionType::openInFolder:
            openAction(id, cardView, true);
            return;
        case NotificationActionType::dismiss:
            removeNotification(id);
            return;
        case NotificationActionType::download:
            if (notificationManager_) {
                notificationManager_->downloadPrintFile(id);
            }
            removeNotification(id);
            return;
        case NotificationActionType::preview:
            return;
        case NotificationActionType::print:
            if (notificationManager_) {
                notificationManager_->print(id);
            }
            removeNotification(id);
            return;
        case NotificationActionType::discard:
            if (notificationManager_) {
                notificationManager_->discardPrintFile(id);
            }
            removeNotification(id);
            return;
    }
}

std::shared_ptr<NotificationBoxViewController>
NotificationBoxViewControllerFactory::createNotificationBoxViewController() {
    // With no clock set, the default constructor is used and the factory's viewerUtility_ and
    // downloadsURL_ play no part.
    if (clock_ == nullptr) {
        return std::make_shared<NotificationBoxViewController>();
    }
    return std::make_shared<NotificationBoxViewController>(viewerUtility_, downloadsURL_, *clock_);
}

// The layout "NotificationBoxView": 650 x 420, the buttons on top, the card column below in a scroll view whose
// clip view is flipped.
std::shared_ptr<ui::View> buildNotificationBoxView() {
    // The identifiers below must match the strings loadView searches for. The scroll view ends at
    // y 8 + 368 = 376, 8 below the buttons at 384, and its right edge, 16 + 618 = 634, meets that
    // of the Close button, 570 + 64.
    auto view = std::make_shared<ui::View>(ui::Rect{{0, 0}, {650, 420}});
    view->setIdentifier("NotificationBoxView");
    view->setBackgroundColor(ui::Color{1, 1, 1, 1});
    auto clearAll = ui::Button::push("Clear all", ui::Rect{{16, 384}, {100, 28}});
    clearAll->setIdentifier("clearAllButton");
    view->addSubview(clearAll);
    auto close = ui::Button::push("Close", ui::Rect{{570, 384}, {64, 28}});
    close->setIdentifier("closeButton");
    view->addSubview(close);
    auto scroll = std::make_shared<ui::ScrollView>(ui::Rect{{16, 8}, {618, 368}});
    scroll->setIdentifier("scrollView");
    scroll->setContentView(std::make_shared<FlippedClipView>(ui::Rect{{0, 0}, {618, 368}}));
    auto stack = std::make_shared<NotificationStackView>(ui::Rect{{0, 0}, {618, 368}});
    stack->setIdentifier("stackView");
    scroll->setDocumentView(stack);
    view->addSubview(scroll);
    return view;
}

} // namespace viewer

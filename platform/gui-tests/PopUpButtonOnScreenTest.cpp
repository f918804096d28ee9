// A pop-up button whose titles are wider than the model gives it, as GTK shows it: the button keeps its width and
// shortens the title it shows; its list shows every title whole.

#include "platform/ui/Application.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "platform/ui/gtk/GtkBackend.h"

#include "platform/async/SyncWait.h"

#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
namespace ui = platform::ui;
using platform::async::runMainUntil;

// The labels below |root| that are drawn, depth first.
void shownLabels(GtkWidget *root, std::vector<GtkWidget *> &out) {
    for (GtkWidget *child = gtk_widget_get_first_child(root); child != nullptr;
         child = gtk_widget_get_next_sibling(child)) {
        // Labels that are not mapped, such as those in a closed list, are left out, but the search
        // still goes on below them.
        if (GTK_IS_LABEL(child) && gtk_widget_get_mapped(child)) {
            out.push_back(child);
        }
        shownLabels(child, out);
    }
}

TEST(PopUpButtonOnScreenTest, ATitleWiderThanTheButtonIsShortenedOnItAndWholeInItsList) {
    ASSERT_TRUE(ui::gtk::GtkBackend::install()) << "no display: run under platform/testing/run-xvfb.sh";
    const std::string wide = "(UTC+01:00) Belgrade, Bratislava, Budapest, Ljubljana, Prague";
    auto window = std::make_shared<ui::Window>(ui::Rect{{0, 0}, {400, 120}}, ui::windowStyleTitled);
    auto popUp = std::make_shared<ui::PopUpButton>(ui::Rect{{20, 40}, {200, 28}});
    // The wide title is added first and nothing is selected explicitly; the checks below expect
    // the button to show this first item.
    for (const auto &title : {wide, std::string("(UTC) Coordinated Universal Time")}) {
        popUp->addItem(title);
    }
    window->contentView()->addSubview(popUp);
    window->makeKeyAndOrderFront();
    GtkWidget *dropDown = nullptr;
    // The width is 0 until GTK has laid the widget out, so being mapped alone is not enough to
    // measure it.
    ASSERT_TRUE(runMainUntil(
        [&] {
            dropDown = static_cast<GtkWidget *>(ui::gtk::GtkBackend::nativeControl(*popUp));
            return dropDown != nullptr && gtk_widget_get_mapped(dropDown) && gtk_widget_get_width(dropDown) > 0;
        },
        10s));
    // The 200 is the width in the pop-up's frame above.
    EXPECT_EQ(gtk_widget_get_width(dropDown), 200) << "the model's width, not the title's";
    std::vector<GtkWidget *> onButton;
    shownLabels(dropDown, onButton);
    ASSERT_FALSE(onButton.empty());
    // A label's text stays whole even when it is drawn shortened, so the shortening is checked by
    // the ellipsize mode and the width instead.
    EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(onButton.front())), wide.c_str());
    EXPECT_EQ(gtk_label_get_ellipsize(GTK_LABEL(onButton.front())), PANGO_ELLIPSIZE_END);
    EXPECT_LT(gtk_widget_get_width(onButton.front()), 200);

    gtk_widget_activate(dropDown); // opens its list
    GtkWidget *list = nullptr;
    ASSERT_TRUE(runMainUntil(
        [&] {
            // The open list is a popover that is a direct child of the drop-down. Waiting for a
            // height above 0 means its labels have been laid out before they are measured.
            for (GtkWidget *child = gtk_widget_get_first_child(dropDown); child != nullptr;
                 child = gtk_widget_get_next_sibling(child)) {
                if (GTK_IS_POPOVER(child) && gtk_widget_get_mapped(child) && gtk_widget_get_height(child) > 0) {
                    list = child;
                }
            }
            return list != nullptr;
        },
        10s));
    std::vector<GtkWidget *> inList;
    shownLabels(list, inList);
    // One label for each of the two titles, in the order they were added, so the front one is the
    // wide title.
    ASSERT_EQ(inList.size(), 2u);
    EXPECT_EQ(gtk_label_get_ellipsize(GTK_LABEL(inList.front())), PANGO_ELLIPSIZE_NONE);
    // A label wider than the 200 of the button shows that the list is not held to the button's
    // width.
    EXPECT_GT(gtk_widget_get_width(inList.front()), 200) << "the whole title";
    // The list is closed before the window that it belongs to.
    gtk_popover_popdown(GTK_POPOVER(list));
    window->close();
}

} // namespace

#include "platform/async/MainExecutor.h"
#include "platform/async/SyncWait.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Application.h"
#include "platform/ui/gtk/GtkBackend.h"

#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include <chrono>
#include <functional>
#include <string>

namespace {

using namespace std::chrono_literals;
namespace ui = platform::ui;

// The button of the shown toplevel titled |title| whose label is |label|, or null.
GtkWidget *dialogButton(const std::string &title, const std::string &label) {
    GListModel *toplevels = gtk_window_get_toplevels();
    GtkWidget *found = nullptr;
    for (guint i = 0; i < g_list_model_get_n_items(toplevels) && found == nullptr; ++i) {
        auto *window = GTK_WINDOW(g_list_model_get_item(toplevels, i));
        const char *shown = gtk_window_get_title(window);
        if (shown != nullptr && title == shown && gtk_widget_get_mapped(GTK_WIDGET(window))) {
            std::function<GtkWidget *(GtkWidget *)> search = [&](GtkWidget *widget) -> GtkWidget * {
                if (GTK_IS_BUTTON(widget)) {
                    const char *text = gtk_button_get_label(GTK_BUTTON(widget));
                    return text != nullptr && label == text ? widget : nullptr;
                }
                for (GtkWidget *child = gtk_widget_get_first_child(widget); child != nullptr;
                     child = gtk_widget_get_next_sibling(child)) {
                    if (GtkWidget *inside = search(child)) {
                        return inside;
                    }
                }
                return nullptr;
            };
            found = search(GTK_WIDGET(window));
        }
        g_object_unref(window);
    }
    return found;
}

class ModalAlertOnScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(ui::gtk::GtkBackend::install()) << "no display: run under platform/testing/run-xvfb.sh";
    }
    void TearDown() override { ui::Application::shared().resetForTesting(); }
};

// A modal alert runs as the application's modal session: a button's click answers it; the program's end, which
// stopModal() is not, ends it with its cancel (the last button), and the main loop that would run after it does
// not start.
TEST_F(ModalAlertOnScreenTest, AButtonAnswersTheAlertAndTheProgramsEndCancelsIt) {
    struct Case {
        const char *name;
        std::function<void()> inTheAlert;
        int answer;
    };
    const Case cases[] = {
        {"its first button",
         [] {
             GtkWidget *button = nullptr;
             ASSERT_TRUE(platform::async::runMainUntil(
                 [&] { return (button = dialogButton("Session ended", "ReConnect")) != nullptr; }, 20s));
             ui::Application::shared().stopModal(); // a window's session ends so, not the alert's
             g_signal_emit_by_name(button, "clicked");
         },
         ui::Alert::firstButtonReturn},
        {"the program's end",
         [] {
             ASSERT_TRUE(
                 platform::async::runMainUntil([] { return dialogButton("Session ended", "Cancel") != nullptr; }, 20s));
             ui::Application::shared().terminate();
         },
         ui::Alert::firstButtonReturn + 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ui::Alert alert;
        alert.title = "Session ended";
        alert.messageText = "The session ended. Connect again?";
        alert.addButton("ReConnect");
        alert.addButton("Cancel");
        bool ran = false;
        platform::async::MainExecutor::shared().post([&] {
            ran = true;
            c.inTheAlert();
        });
        EXPECT_EQ(alert.runModal(), c.answer);
        EXPECT_TRUE(ran) << "answered before it was shown";
        EXPECT_EQ(dialogButton("Session ended", "Cancel"), nullptr) << "the dialog went";
    }
    // The GTK application is not run here: the back end's own main loop, which the ended program skips.
    bool ranOn = false;
    const guint late = g_timeout_add(
        2000,
        +[](gpointer data) -> gboolean {
            *static_cast<bool *>(data) = true;
            ui::Application::shared().terminate();
            return G_SOURCE_REMOVE;
        },
        &ranOn);
    ui::gtk::GtkBackend::run();
    EXPECT_FALSE(ranOn) << "the main loop ran after the program had ended";
    if (!ranOn) {
        g_source_remove(late);
    }
}

} // namespace

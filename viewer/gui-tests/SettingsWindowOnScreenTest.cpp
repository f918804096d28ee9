/*
 * Shows the settings window on a live display, goes through its panes by the sidebar's buttons and
 * saves a picture of each. SetUp fills the shared |rig| with data before the window is configured
 * from it, and the test later reads some of that data back from the panes. A click signal runs its
 * handlers at once, so the selected pane is checked straight away, while mapping, drawing and the
 * appearance change are waited for. The last part switches to dark and checks that the sidebar
 * changes around a pane that stays the same object.
 */
#include "viewer/ViewerDisplayResolution.h"
#include "viewer/ViewerResources.h"
#include "viewer/settings/DisplaySettingsViewController.h"
#include "viewer/settings/KeyboardSelectionViewController.h"
#include "viewer/settings/SidebarViewController.h"
#include "viewer/settings/UserSettingsWindowController.h"

#include "support/SettingsPeers.h"

#include "platform/async/SyncWait.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/Button.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/TextField.h"
#include "platform/ui/gtk/GtkBackend.h"

#include "X11Desktop.h"

#include <gtk/gtk.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

namespace {

using namespace std::chrono_literals;
using namespace viewer;
using namespace viewer::testsupport;
namespace ui = platform::ui;
using platform::async::runMainUntil;

// The settings window on a real display, one screenshot per pane and one of the sidebar in the dark appearance.
class SettingsWindowOnScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::foundation::Bundle::setMain(platform::foundation::Bundle::atPath(QUORVEL_VIEWER_RESOURCES_PARENT));
        // A failed ASSERT in SetUp makes gtest skip the test body but still run TearDown.
        ASSERT_TRUE(ui::gtk::GtkBackend::install()) << "no display: run under platform/testing/run-xvfb.sh";
        ASSERT_TRUE(runMainUntil(viewer::guitests::windowManagerRunning, 20s))
            << "no window manager: openbox runs beside the tests";
        std::filesystem::create_directories(QUORVEL_GUI_OUTPUT);
        // A session with something to show in every pane.
        rig.delegate->plainTranslations = true;
        rig.config->viewerUserSessionConfiguration.isRegionalSettingsAllowed = true;
        rig.config->viewerFeatureConfiguration.highDpiModeFeature = true;
        rig.adapter->bestQuality = true;
        rig.adapter->commandToControl = true;
        // The display pane's pop-up is expected to have this very name selected at the end of the
        // test.
        rig.layout->current =
            std::make_shared<ViewerDisplayResolution>("1920 x 1080", 4, ViewerDisplayResolution::Size{1920, 1080});
        rig.useAV({.devices = {{"3", "Fake Camera"}, {"9", "Document Camera"}}, .audioInEnabled = true});
        // The French name is split in two literals because a hex escape takes in every hex digit
        // that follows, so the 'a' of "ais" would become part of \xA7.
        rig.delegate->supported = {
            {"English (United States)",
             "Deutsch (Deutschland)",
             "Fran\xC3\xA7"
             "ais (France)"},
            {"America/New_York", "Europe/Berlin", "Europe/Paris"},
            {"English (US)", "German", "French"}};
        // Each current value has its display name in the matching list above, so the pane has an
        // entry to show as chosen.
        rig.delegate->current = ViewerRegionalSettings{
            {"en_US", "English (United States)"}, {"America/New_York", "America/New_York"}, {"en-US", "English (US)"}};
    }
    void TearDown() override {
        // This GTK setting belongs to the whole process and the test leaves it dark. Undoing it
        // here also covers a test that stopped at a failed ASSERT.
        g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", FALSE, nullptr);
        ui::effectiveAppearance().set(ui::Appearance::light);
    }

    void select(SidebarButtonTag tag) {
        // A tag that no button carries clicks nothing and reports nothing; the caller's check of
        // selectedButtonTag shows it.
        for (const auto &button : rig.settings().sidebarViewController()->buttons()) {
            if (button->tag() == static_cast<int>(tag)) {
                g_signal_emit_by_name(
                    static_cast<GtkWidget *>(ui::gtk::GtkBackend::nativeControl(*button)),
                    "clicked"); // the user's click
            }
        }
    }
    // Saves the window once drawn.
    void snapshot(const std::string &name) {
        auto &window = *rig.settings().window();
        auto png = std::filesystem::path(QUORVEL_GUI_OUTPUT) / name;
        // An old picture is removed first, so one left by an earlier run cannot pass for this one.
        std::filesystem::remove(png);
        // The first save serves as the sign that the window can be drawn at all. The second, after
        // 300 ms of frames, overwrites it and is the picture that is kept.
        EXPECT_TRUE(runMainUntil([&] { return ui::gtk::GtkBackend::saveSnapshot(window, png); }, 20s));
        (void)runMainUntil([] { return false; }, 300ms); // a few frames, so that everything is drawn
        EXPECT_TRUE(runMainUntil([&] { return ui::gtk::GtkBackend::saveSnapshot(window, png); }, 20s)) << name;
    }

    // gtest builds a new fixture for each test, so changes to the rig do not carry over to another
    // one.
    SettingsRig rig;
};

TEST_F(SettingsWindowOnScreenTest, EveryPaneAndTheDarkSidebar) {
    rig.configureSettings();
    ASSERT_TRUE(rig.settings().show({705, 520}));
    auto *native = static_cast<GtkWindow *>(ui::gtk::GtkBackend::nativeWindow(*rig.settings().window()));
    ASSERT_TRUE(runMainUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(native)); }, 20s));
    EXPECT_FALSE(gtk_window_get_resizable(native));
    // Its title bar draws no title: the window manager lists it by it.
    const auto name = viewer::guitests::windowManagerName(native);
    // The name comes as a property line such as WM_NAME(STRING) = "Settings". It is checked in two
    // parts because the type in the brackets may differ.
    EXPECT_NE(name.find(std::string("WM_NAME(")), std::string::npos) << name;
    EXPECT_NE(name.find("= \"Settings\""), std::string::npos) << name;
    // select() emits a signal on a button's native control, so the controls must exist before the
    // first pane is chosen.
    ASSERT_TRUE(runMainUntil(
        [&] {
            const auto buttons = rig.settings().sidebarViewController()->buttons();
            return !buttons.empty() && ui::gtk::GtkBackend::nativeControl(*buttons.front()) != nullptr;
        },
        20s));

    // The sidebar's configurations are looked up by number below, 1 for display and 4 for
    // keyboard, which are also their places in this list.
    const std::vector<std::pair<SidebarButtonTag, const char *>> panes = {
        {SidebarButtonTag::general, "settings-general.png"},
        {SidebarButtonTag::display, "settings-display.png"},
        {SidebarButtonTag::language, "settings-language.png"},
        {SidebarButtonTag::audioVideo, "settings-audio-video.png"},
        {SidebarButtonTag::keyboard, "settings-keyboard.png"},
        {SidebarButtonTag::accessibility, "settings-accessibility.png"},
    };
    for (const auto &[tag, name] : panes) {
        SCOPED_TRACE(name);
        select(tag);
        EXPECT_EQ(rig.settings().sidebarViewController()->selectedButtonTag(), static_cast<int>(tag));
        snapshot(name);
        if (tag == SidebarButtonTag::keyboard) {
            // The keyboard pane names the keys of a Linux keyboard, as drawn.
            auto keyboard = std::dynamic_pointer_cast<KeyboardSelectionViewController>(
                rig.settings().sidebarViewController()->configurations()[4].viewController());
            // The cast gives null when the configuration at 4 holds another kind of controller, so
            // a reordered sidebar stops here and not at a null pointer.
            ASSERT_NE(keyboard, nullptr);
            // Reads the text from the GTK label and not from the TextField, so it proves what is
            // drawn. A missing label gives "(not shown)", which makes a readable failure.
            const auto shown = [](ui::TextField &label) {
                auto *widget = static_cast<GtkWidget *>(ui::gtk::GtkBackend::nativeControl(label));
                return widget != nullptr && GTK_IS_LABEL(widget) ? std::string(gtk_label_get_text(GTK_LABEL(widget)))
                                                                 : std::string("(not shown)");
            };
            EXPECT_EQ(shown(*keyboard->lblCommand), "Super key sends");
            EXPECT_EQ(shown(*keyboard->lblOption), "Alt key sends");
            EXPECT_EQ(
                shown(*keyboard->lblEnableRelativeMouseShortcutDescription),
                "Press Ctrl + Shift + F8 to leave relative mouse mode.");
        }
    }
    auto display = std::dynamic_pointer_cast<DisplaySettingsViewController>(
        rig.settings().sidebarViewController()->configurations()[1].viewController());
    ASSERT_NE(display, nullptr);
    EXPECT_EQ(display->displayResolutionPopup->titleOfSelectedItem(), "1920 x 1080");

    // The desktop turns dark: the sidebar is rebuilt in its dark colours around the same pane.
    select(SidebarButtonTag::display);
    // Changing GTK's preference stands in for the desktop turning dark. The appearance follows
    // through the main loop, hence the wait before the colours are compared.
    g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", TRUE, nullptr);
    ASSERT_TRUE(runMainUntil([] { return ui::effectiveAppearance().value() == ui::Appearance::dark; }, 10s));
    // |display| was fetched before the change, so an equal pointer means that the pane's
    // controller was kept and not made anew.
    EXPECT_EQ(rig.settings().sidebarViewController()->currentContentViewController(), display);
    EXPECT_EQ(
        rig.settings().sidebarViewController()->sidebarVC()->view()->backgroundColor(),
        viewerNamedColor("ToolbarBgColor", ui::Appearance::dark));
    snapshot("settings-dark.png");
    rig.settings().closeWindow();
}

} // namespace

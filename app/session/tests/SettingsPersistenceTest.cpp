// The settings window's choices stored for the user: the viewer's panes over the real viewer manager, the
// application's side storing each reported setting through the settings service as the orchestrator does, and the
// defaults file read back with Python's json module.
#include "viewer/ViewerUserSettings.h"
#include "viewer/settings/AudioVideoViewController.h"
#include "viewer/settings/DisplaySettingsViewController.h"
#include "viewer/settings/KeyboardSelectionViewController.h"

#include "support/SettingsPeers.h"

#include "services/JsonConverterService.h"
#include "services/QuorvelSettingsService.h"
#include "services/QuorvelUserSettingCategoryProvider.h"

#include "platform/testing/Python.h"
#include "platform/testing/RecordingHandler.h"
#include "platform/testing/TempFolder.h"
#include "platform/ui/Button.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/Switch.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <optional>
#include <sstream>

namespace {

using namespace viewer;
using namespace viewer::testsupport;
namespace ui = platform::ui;
using Strings = std::vector<std::string>;

// The file's entries, one "key=value" line each in key order: the viewer's keys of this user as "<base>@user"
// (their suffix checked against the digest of account:stack:user), stored JSON texts decoded.
constexpr const char *readDefaults = R"(
import hashlib, json, sys
user = "-" + hashlib.sha256("123456789012:Stack-A:alice".encode()).hexdigest()
entries = json.load(open(sys.argv[1]))
for key in sorted(entries):
    value = entries[key]
    name = key[:-len(user)] + "@user" if key.endswith(user) else key
    if isinstance(value, str) and value.startswith("{"):
        value = json.loads(value)
    print(name + "=" + json.dumps(value, sort_keys=True))
)";

// Selects an item by its title through userSelect(), so the pane reacts as it does to a user's
// pick. The first match wins; an unknown title fails the test without selecting anything.
void choose(ui::PopUpButton &popup, const std::string &title) {
    const auto &items = popup.items();
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (items[i]->title == title) {
            popup.userSelect(static_cast<int>(i));
            return;
        }
    }
    ADD_FAILURE() << "no item " << title;
}

class SettingsPersistenceTest : public ::testing::Test {
protected:
    SettingsPersistenceTest() {
        // The same account, stack and user are hashed in the readDefaults script. If one side
        // changes alone, the suffix no longer matches and the lines lose their "@user" form.
        categories->configure(services::QuorvelUserSettingCategory("123456789012", "Stack-A", "alice"));
        restart();
        // The lambda captures the fixture and looks up service when it is called, so settings
        // reported after a restart() go to the new service.
        rig.delegate->store = [this](const ViewerUserSetting &setting) { (void)service->setViewerSetting(setting); };
        // One camera, whose name and not its id "3" is what gets stored, and a microphone that
        // starts off.
        rig.useAV({.devices = {{"3", "Fake Camera"}}, .audioInEnabled = false});
    }

    // A client started anew over the same file.
    void restart() {
        // Nothing but the file connects the two services: the new one gets its own UserDefaults
        // over the same path. It is built before the assignment releases the old one, so it sees
        // what had been written by then. The category provider is kept, and the keys with it.
        service = std::make_shared<services::QuorvelSettingsService>(
            std::make_shared<services::JsonConverterService>(),
            categories,
            std::make_shared<platform::foundation::UserDefaults>(file()),
            ::testsupport::recordingLogger(serviceLog));
    }
    [[nodiscard]] std::filesystem::path file() const { return folder.path() / "defaults.json"; }
    // The raw content, read in binary so that a comparison notices any rewrite that changes a
    // byte. A file that does not exist yet gives an empty string.
    [[nodiscard]] std::string bytes() const {
        std::ifstream in(file(), std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }
    // Runs the content through the Python script and returns its "key=value" lines. Reading the
    // file with a second JSON implementation checks the format itself and not just that the
    // service can read its own output. No file means no entries.
    [[nodiscard]] Strings stored() const {
        if (!std::filesystem::exists(file())) {
            return {};
        }
        const auto result = ::testsupport::runPython(readDefaults, bytes());
        // A failing script does not end the test here; its output is attached to the failure, and
        // the comparison that follows fails as well.
        EXPECT_EQ(result.status, 0) << result.out;
        Strings lines;
        std::istringstream in(result.out);
        for (std::string line; std::getline(in, line);) {
            lines.push_back(line);
        }
        return lines;
    }
    // The next session's record, filled from the service's getters.
    [[nodiscard]] ViewerUserSettings nextSession() const {
        ViewerUserSettings next;
        next.RememberAVSettingsForEachSession = service->rememberAudioVideoSettingsForEachSession();
        next.MicrophoneEnabled = service->microphoneEnabled();
        next.WebcamEnabled = service->webcamEnabled();
        next.LastActiveWebcamName = service->lastActiveWebcamName();
        next.DisplayResolution = service->displayResolution();
        next.DisplayStreamingMode = service->displayStreamingMode();
        next.KeyboardOptionKeyAsAltKeySetting = service->keyboardOptionKeyAsAltKey();
        next.KeyboardCommandKeyAsControlKeySetting = service->keyboardCommandKeyAsControlKey();
        return next;
    }

    ::testsupport::TempFolder folder;
    // Has to stand before categories, whose initializer passes it to recordingLogger().
    std::shared_ptr<::testsupport::RecordingHandler> categoryLog;
    std::shared_ptr<services::QuorvelUserSettingCategoryProvider> categories =
        std::make_shared<services::QuorvelUserSettingCategoryProvider>(::testsupport::recordingLogger(categoryLog));
    std::shared_ptr<::testsupport::RecordingHandler> serviceLog;
    std::shared_ptr<services::QuorvelSettingsService> service;
    // Declared last and so destroyed first, while the service its store callback uses is still
    // there.
    SettingsRig rig;
};

// Works through the choices in order, comparing the whole file after each, and then restarts the
// service twice: with the audio and video settings remembered, and after remembering was switched
// off.
TEST_F(SettingsPersistenceTest, EachChoiceLandsUnderItsUsersKeyAndTheNextSessionStartsWithIt) {
    auto display = rig.host(std::make_shared<DisplaySettingsViewController>(rig.viewer, rig.paneLogger));
    auto keyboard = rig.host(std::make_shared<KeyboardSelectionViewController>(rig.viewer, rig.paneLogger));
    auto av = rig.host(std::make_shared<AudioVideoViewController>(rig.viewer, rig.paneLogger));
    // The script prints values as JSON with sorted keys, hence Name, Size, Tag in that order,
    // sizes as 1280.0, quoted strings and lowercase true.
    const std::string resolution =
        R"(DisplayResolution@user={"Name": "1280 x 720", "Size": [1280.0, 720.0], "Tag": 3})";
    const std::string mode = R"(DisplayStreamingMode@user="BestQuality")";
    const std::string command = "KeyboardCommandKeyAsControlKeySetting@user=true";
    const std::string option = "KeyboardOptionKeyAsAltKeySetting@user=true";
    struct Step {
        const char *name;
        std::function<void()> act;
        // The complete content expected after the step, not just what it adds.
        std::optional<Strings> entries; // none: the file is left as it was
    };
    // The steps build on one another and cannot be reordered freely. Their lists follow the
    // script's key order, which is why LastActiveWebcamName, stored later, stands before
    // MicrophoneEnabled.
    const std::vector<Step> steps = {
        {"a resolution", [&] { choose(*display->displayResolutionPopup, "1280 x 720"); }, Strings{resolution}},
        {"a refused resolution",
         [&] {
             // Makes the layout refuse the request for this one choice; it is reset afterwards so
             // that later steps are not refused too.
             rig.layout->requestError = "no layout to request";
             choose(*display->displayResolutionPopup, "1920 x 1080");
             rig.layout->requestError.reset();
         },
         std::nullopt},
        {"a streaming mode", [&] { display->bestQualityRadioButton->performClick(); }, Strings{resolution, mode}},
        {"Command as Control",
         [&] { choose(*keyboard->popupCommandKey, "Control"); },
         Strings{resolution, mode, command}},
        {"Option as Alt",
         [&] { choose(*keyboard->popupOptionKey, "Alt"); },
         Strings{resolution, mode, command, option}},
        {"a refused mapping",
         [&] {
             // The adapter turns the key mapping down, so the choice must not reach the file and
             // Option stays stored as Alt.
             rig.adapter->keyModesAccepted = false;
             choose(*keyboard->popupOptionKey, "The characters it types");
             rig.adapter->keyModesAccepted = true;
         },
         std::nullopt},
        // Not remembered yet: the microphone is stored off, whatever the switch shows.
        {"the microphone",
         [&] { av->microphoneSwitch->performClick(); },
         Strings{resolution, mode, command, option, "MicrophoneEnabled@user=false"}},
        {"remembering on",
         [&] { av->switchRemeberAVSettings->performClick(); },
         Strings{
             resolution,
             mode,
             command,
             option,
             R"(LastActiveWebcamName@user="")",
             "MicrophoneEnabled@user=true",
             "RememberAudioVideoSettingsForEachSession@user=true",
             "WebcamEnabled@user=false"}},
        {"the webcam",
         [&] { av->webcamSwitch->performClick(); },
         Strings{
             resolution,
             mode,
             command,
             option,
             R"(LastActiveWebcamName@user="Fake Camera")",
             "MicrophoneEnabled@user=true",
             "RememberAudioVideoSettingsForEachSession@user=true",
             "WebcamEnabled@user=true"}},
    };
    Strings entries;
    for (const auto &step : steps) {
        SCOPED_TRACE(step.name);
        // Taken before the step so that a refused choice can be held against the exact bytes and
        // not just the decoded entries.
        const std::string before = bytes();
        step.act();
        if (!step.entries) {
            EXPECT_EQ(bytes(), before) << "the file is left untouched";
            continue;
        }
        entries = *step.entries;
        EXPECT_EQ(stored(), entries);
    }
    // Matches the entries the steps add or change: one each for resolution, mode, the two keys and
    // the microphone, four for remembering on, two for the webcam, 5 + 4 + 2 = 11. A refused
    // choice that was reported would raise the number.
    EXPECT_EQ(rig.delegate->reported().size(), 11u) << "nothing refused was reported";

    struct Restart {
        const char *name;
        bool remembered;
        std::string webcam;
    };
    // The order counts: the first pass reads the file as the steps left it, the second switches
    // remembering off before it restarts.
    for (const auto &r :
         std::vector<Restart>{{"remembering", true, "Fake Camera"}, {"after remembering off", false, ""}}) {
        SCOPED_TRACE(r.name);
        if (!r.remembered) {
            // Turning it off removes the microphone, webcam and webcam name entries and leaves the
            // flag stored as false. Display and keyboard entries are untouched.
            av->switchRemeberAVSettings->performClick();
            EXPECT_EQ(
                stored(),
                (Strings{resolution, mode, command, option, "RememberAudioVideoSettingsForEachSession@user=false"}));
        }
        restart();
        const auto next = nextSession();
        EXPECT_EQ(next.RememberAVSettingsForEachSession, r.remembered);
        // In the second pass the entry is gone, so the getter has to fall back to false; the
        // webcam state does the same and the name falls back to an empty string.
        EXPECT_EQ(next.MicrophoneEnabled, r.remembered);
        EXPECT_EQ(next.WebcamEnabled, r.remembered);
        EXPECT_EQ(next.LastActiveWebcamName, r.webcam);
        // Fatal because the next two lines dereference the pointer. The display and keyboard
        // values are checked in both passes, since they do not depend on remembering.
        ASSERT_NE(next.DisplayResolution, nullptr);
        EXPECT_EQ(next.DisplayResolution->name(), "1280 x 720");
        EXPECT_EQ(next.DisplayResolution->tag(), 3);
        EXPECT_EQ(next.DisplayStreamingMode, "BestQuality");
        EXPECT_TRUE(next.KeyboardOptionKeyAsAltKeySetting);
        EXPECT_TRUE(next.KeyboardCommandKeyAsControlKeySetting);
    }
}

} // namespace

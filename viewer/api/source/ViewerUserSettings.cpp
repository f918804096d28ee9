#include "viewer/ViewerUserSettings.h"

namespace {

// The coded shape: every key required; the resolution in its own keyed form.
struct CodedSettings {
    bool RememberAVSettingsForEachSession = false;
    bool MicrophoneEnabled = false;
    bool WebcamEnabled = false;
    std::string LastActiveWebcamName;
    platform::foundation::Value DisplayResolution;
    std::string DisplayStreamingMode;
    bool KeyboardOptionKeyAsAltKeySetting = false;
    bool KeyboardCommandKeyAsControlKeySetting = false;
    template <class Fields> void fields(Fields &f) {
        f("RememberAVSettingsForEachSession", RememberAVSettingsForEachSession);
        f("MicrophoneEnabled", MicrophoneEnabled);
        f("WebcamEnabled", WebcamEnabled);
        f("LastActiveWebcamName", LastActiveWebcamName);
        f("DisplayResolution", DisplayResolution);
        f("DisplayStreamingMode", DisplayStreamingMode);
        f("KeyboardOptionKeyAsAltKeySetting", KeyboardOptionKeyAsAltKeySetting);
        f("KeyboardCommandKeyAsControlKeySetting", KeyboardCommandKeyAsControlKeySetting);
    }
};

} // namespace

namespace platform::foundation {

Value CodingTraits<viewer::ViewerUserSettings>::encode(const viewer::ViewerUserSettings &v) {
    const auto &resolution =
        v.DisplayResolution ? v.DisplayResolution : viewer::ViewerDisplayResolution::AdaptiveDisplayResolution();
    CodedSettings coded{
        v.RememberAVSettingsForEachSession,
        v.MicrophoneEnabled,
        v.WebcamEnabled,
        v.LastActiveWebcamName,
        CodingTraits<viewer::ViewerDisplayResolution>::encode(*resolution),
        v.DisplayStreamingMode,
        v.KeyboardOptionKeyAsAltKeySetting,
        v.KeyboardCommandKeyAsControlKeySetting};
    return CodingTraits<CodedSettings>::encode(coded);
}

viewer::ViewerUserSettings CodingTraits<viewer::ViewerUserSettings>::decode(const Value &v, const DecodingContext &c) {
    CodedSettings coded = CodingTraits<CodedSettings>::decode(v, c);
    auto resolution =
        std::make_shared<const viewer::ViewerDisplayResolution>(CodingTraits<viewer::ViewerDisplayResolution>::decode(
            coded.DisplayResolution, DecodingContext(c, "DisplayResolution")));
    viewer::ViewerUserSettings out;
    out.RememberAVSettingsForEachSession = coded.RememberAVSettingsForEachSession;
    out.MicrophoneEnabled = coded.MicrophoneEnabled;
    out.WebcamEnabled = coded.WebcamEnabled;
    out.LastActiveWebcamName = std::move(coded.LastActiveWebcamName);
    out.DisplayResolution = std::move(resolution);
    out.DisplayStreamingMode = std::move(coded.DisplayStreamingMode);
    out.KeyboardOptionKeyAsAltKeySetting = coded.KeyboardOptionKeyAsAltKeySetting;
    out.KeyboardCommandKeyAsControlKeySetting = coded.KeyboardCommandKeyAsControlKeySetting;
    return out;
}

} // namespace platform::foundation

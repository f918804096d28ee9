#pragma once

#include "viewer/ViewerDisplayResolution.h"

#include "platform/foundation/Coding.h"

#include <memory>
#include <string>

namespace viewer {

// The user's lasting viewer choices for one session. One record per session, shared by the configuration, the
// viewer and the application (hold it by shared pointer); setting a field notifies nobody. The field names are the
// keys of its coded form. Main thread only.
class ViewerUserSettings {
public:
    bool RememberAVSettingsForEachSession = false;
    bool MicrophoneEnabled = false;
    bool WebcamEnabled = false;
    std::string LastActiveWebcamName;
    std::shared_ptr<const ViewerDisplayResolution> DisplayResolution =
        ViewerDisplayResolution::AdaptiveDisplayResolution();
    // A raw text of ViewerDisplayStreamingMode, or empty.
    std::string DisplayStreamingMode;
    bool KeyboardOptionKeyAsAltKeySetting = false;
    bool KeyboardCommandKeyAsControlKeySetting = false;
};

} // namespace viewer

// All eight keys, in field order; reading requires every one of them, with its type, and ignores other keys.
template <> struct platform::foundation::CodingTraits<viewer::ViewerUserSettings> {
    static Value encode(const viewer::ViewerUserSettings &v);
    static viewer::ViewerUserSettings decode(const Value &v, const DecodingContext &c);
};

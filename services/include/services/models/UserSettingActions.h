#pragma once

#include <string_view>

namespace services {

// The local-device actions a session's user settings grant or refuse; compared exactly.
class UserSettingActions {
public:
    UserSettingActions() = delete;
    static constexpr std::string_view ClipboardCopyFromLocalDevice = "CLIPBOARD_COPY_FROM_LOCAL_DEVICE";
    static constexpr std::string_view ClipboardCopyToLocalDevice = "CLIPBOARD_COPY_TO_LOCAL_DEVICE";
    static constexpr std::string_view FileUpload = "FILE_UPLOAD";
    static constexpr std::string_view FileDownload = "FILE_DOWNLOAD";
    static constexpr std::string_view PrintingToLocalDevice = "PRINTING_TO_LOCAL_DEVICE";
};

} // namespace services

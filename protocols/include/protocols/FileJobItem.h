#pragma once

#include "protocols/JobItem.h"
#include "protocols/ProtocolFileState.h"
#include "protocols/ProtocolFileType.h"

#include <string>
#include <utility>

namespace protocols {

// One file transfer shown in the notification list; always of kind FileJob.
class FileJobItem final : public JobItem {
public:
    FileJobItem(
        std::string id,
        std::string fileName,
        ProtocolFileType fileType,
        ProtocolFileState fileState,
        Date timestamp,
        float progress)
        : JobItem(std::move(id), timestamp, NotificationJobType::FileJob), fileName_(std::move(fileName)),
          fileType_(fileType), fileState_(fileState), progress_(progress) {}

    [[nodiscard]] const std::string &fileName() const { return fileName_; }
    [[nodiscard]] ProtocolFileType fileType() const { return fileType_; }
    [[nodiscard]] ProtocolFileState fileState() const { return fileState_; }
    [[nodiscard]] float progress() const { return progress_; }
    [[nodiscard]] bool isFileRemoved() const { return isFileRemoved_; }
    void setFileRemoved(bool removed) { isFileRemoved_ = removed; }

private:
    std::string fileName_;
    ProtocolFileType fileType_;
    ProtocolFileState fileState_;
    float progress_;
    bool isFileRemoved_ = false;
};

} // namespace protocols

#pragma once

#include "protocols/NotificationJobType.h"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace protocols {

// One entry of the viewer's notification list: identity, time and kind, fixed at construction, and a tag the
// notification code may attach later. Derived kinds: PrintJobItem, FileJobItem and the viewer's informational kind.
class JobItem {
public:
    using Date = std::chrono::system_clock::time_point;

    // Tags naming the icon of an informational notification.
    static constexpr std::string_view JobIconType_Info = "JobIconType_Info";
    static constexpr std::string_view JobIconType_Warning = "JobIconType_Warning";

    JobItem(std::string id, Date timestamp, NotificationJobType jobType)
        : id_(std::move(id)), timestamp_(timestamp), jobType_(jobType) {}
    virtual ~JobItem() = default;

    // For print jobs, the resource id of the printed document.
    [[nodiscard]] const std::string &id() const { return id_; }
    [[nodiscard]] Date timestamp() const { return timestamp_; }
    [[nodiscard]] NotificationJobType jobType() const { return jobType_; }
    [[nodiscard]] const std::optional<std::string> &jobTag() const { return jobTag_; }
    void setJobTag(std::optional<std::string> tag) { jobTag_ = std::move(tag); }

private:
    std::string id_;
    Date timestamp_;
    NotificationJobType jobType_;
    std::optional<std::string> jobTag_;
};

} // namespace protocols

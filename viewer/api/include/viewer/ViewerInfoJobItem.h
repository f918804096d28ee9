#pragma once

#include "protocols/JobItem.h"

#include <optional>
#include <string>

namespace viewer {

// An information entry of the viewer's notification list; the session alert window also shows its countdown.
class ViewerInfoJobItem final : public protocols::JobItem {
public:
    ViewerInfoJobItem(
        std::string id,
        std::string title,
        std::string message,
        std::optional<bool> showTimer,
        std::optional<std::int64_t> timerSeconds,
        Date timestamp,
        std::optional<std::string> tag)
        : JobItem(std::move(id), timestamp, protocols::NotificationJobType::InfoJob), title_(std::move(title)),
          message_(std::move(message)), showTimer_(showTimer), timerSeconds_(timerSeconds) {
        setJobTag(std::move(tag));
    }

    [[nodiscard]] const std::string &title() const { return title_; }
    [[nodiscard]] const std::string &message() const { return message_; }
    [[nodiscard]] std::optional<bool> showTimer() const { return showTimer_; }
    [[nodiscard]] std::optional<std::int64_t> timerSeconds() const { return timerSeconds_; }

private:
    std::string title_;
    std::string message_;
    std::optional<bool> showTimer_;
    std::optional<std::int64_t> timerSeconds_;
};

} // namespace viewer

#pragma once

#include "viewer/NotificationActionType.h"
#include "viewer/NotificationCategory.h"
#include "viewer/NotificationType.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform::async {
class Timer;
} // namespace platform::async

namespace viewer {

// One card of the notification box: a value; copies share the timer object. The id is the id of the job the
// card reports.
struct NotificationCard {
    std::string id;
    std::string title;
    std::string message;
    NotificationType type = NotificationType::info;
    NotificationCategory category = NotificationCategory::alert;
    // Percent, shown by progress cards.
    double progressValue = 0;
    // In menu order.
    std::vector<NotificationActionType> actions;
    std::chrono::system_clock::time_point timestamp;
    // Path of the file a transfer card concerns.
    std::string fileName;
    std::shared_ptr<platform::async::Timer> timer;
    // Length of the card's countdown; 0 for none.
    std::int64_t timerSeconds = 0;
};

} // namespace viewer

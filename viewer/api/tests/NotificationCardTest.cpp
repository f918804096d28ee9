#include "viewer/NotificationCard.h"
#include "platform/async/Timer.h"
#include "viewer/AlertBgColor.h"
#include "viewer/AlertBorderColor.h"

#include "platform/async/Clock.h"

#include <gtest/gtest.h>

namespace {

using namespace viewer;
using A = NotificationActionType;

TEST(NotificationCardModel, ConvertsRawValuesExactlyAndMapsColoursByName) {
    EXPECT_EQ(alertBgColorFromRawValue("AlertSuccessBgColor"), AlertBgColor::success);
    EXPECT_EQ(alertBgColorFromRawValue("alertsuccessbgcolor"), std::nullopt);
    EXPECT_EQ(notificationActionTypeFromRawValue("Open In Folder"), A::openInFolder);
    EXPECT_EQ(notificationActionTypeFromRawValue("Open in folder"), std::nullopt);
    EXPECT_EQ(notificationActionTypeFromRawValue("open in folder"), std::nullopt);
    EXPECT_EQ(notificationCategoryFromRawValue("dynamicText"), NotificationCategory::dynamicText);
    EXPECT_EQ(notificationCategoryFromRawValue("dynamictext"), std::nullopt);
    EXPECT_EQ(alertBorderColorFromRawValue(" AlertErrorBorderColor"), std::nullopt);
    const std::pair<NotificationType, AlertBgColor> byName[] = {
        {NotificationType::error, AlertBgColor::error},
        {NotificationType::warning, AlertBgColor::warning},
        {NotificationType::success, AlertBgColor::success},
        {NotificationType::info, AlertBgColor::info},
        {NotificationType::attention, AlertBgColor::attention}};
    for (const auto &[type, bg] : byName) {
        EXPECT_EQ(bgColorName(type), rawValue(bg));
        EXPECT_EQ(borderColorName(type), rawValue(static_cast<AlertBorderColor>(static_cast<int>(bg))));
    }
    platform::async::ManualClock clock; // outlives the cards' timer
    NotificationCard first;
    first.category = NotificationCategory::progress;
    first.timer = platform::async::Timer::start(
        clock, nullptr, std::chrono::seconds(1), true, [] {}, platform::async::Timer::Lifetime::whileHeld);
    NotificationCard copy = first;
    copy.progressValue = 50;
    EXPECT_EQ(first.progressValue, 0);
    EXPECT_EQ(copy.timer, first.timer);
}

} // namespace

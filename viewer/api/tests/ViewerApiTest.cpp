#include "viewer/ViewerConfiguration.h"
#include "viewer/ViewerCustomChannel.h"
#include "viewer/ViewerDisplayResolution.h"
#include "viewer/ViewerUserSetting.h"

#include "platform/foundation/JsonCoding.h"

#include <gtest/gtest.h>

namespace {

using namespace viewer;
using platform::foundation::decodeJson;
using platform::foundation::DecodingError;
using platform::foundation::encodeJson;

TEST(ViewerConfiguration, DefaultsAreIndependentAndEachSwitchWritesOneField) {
    auto a = ViewerConfiguration::createDefault();
    auto b = ViewerConfiguration::createDefault();
    ASSERT_NE(a, b);
    EXPECT_TRUE(a->viewerFeatureConfiguration.endSessionFeature);
    EXPECT_FALSE(a->viewerFeatureConfiguration.logOutFeature);
    EXPECT_EQ(a->viewerFeatureConfiguration.autoReconnectMaxTry, 1);
    EXPECT_EQ(a->viewerUserSessionConfiguration, ViewerUserSessionConfiguration{});

    struct Case {
        const char *name;
        void (ViewerConfiguration::*set)(bool);
        bool ViewerFeatureConfiguration::*field;
    };
    const Case cases[] = {
        {"apps", &ViewerConfiguration::setAppsFeature, &ViewerFeatureConfiguration::appsFeature},
        {"end session", &ViewerConfiguration::setEndSessionFeature, &ViewerFeatureConfiguration::endSessionFeature},
        {"log out", &ViewerConfiguration::setLogOutFeature, &ViewerFeatureConfiguration::logOutFeature},
        {"switch user", &ViewerConfiguration::setSwitchUserFeature, &ViewerFeatureConfiguration::switchUserFeature},
        {"high dpi", &ViewerConfiguration::setHighDpiModeFeature, &ViewerFeatureConfiguration::highDpiModeFeature},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto config = ViewerConfiguration::createDefault();
        ViewerFeatureConfiguration want = config->viewerFeatureConfiguration;
        want.*c.field = !(want.*c.field);
        ((*config).*c.set)(!(config->viewerFeatureConfiguration.*c.field));
        EXPECT_EQ(config->viewerFeatureConfiguration, want);
        EXPECT_EQ(b->viewerFeatureConfiguration, ViewerFeatureConfiguration{});
    }
}

TEST(ViewerDisplayResolution, CodesNameTagAndSizeWithNullForTheAdaptiveOne) {
    const auto &adaptive = ViewerDisplayResolution::AdaptiveDisplayResolution();
    EXPECT_EQ(adaptive, ViewerDisplayResolution::AdaptiveDisplayResolution());
    EXPECT_TRUE(adaptive->isAdaptive());
    EXPECT_EQ(encodeJson(*adaptive), R"({"Name":"Adapt automatically","Tag":0,"Size":null})");
    EXPECT_EQ(adaptive->description(), "{name: Adapt automatically, tag: 0, size:(nil)}");

    ViewerDisplayResolution fixed("1920 x 1080", 4, ViewerDisplayResolution::Size{1920, 1080});
    auto back = decodeJson<ViewerDisplayResolution>(encodeJson(fixed));
    EXPECT_EQ(back.name(), "1920 x 1080");
    EXPECT_EQ(back.tag(), 4);
    EXPECT_EQ(back.size(), fixed.size());
    EXPECT_TRUE(decodeJson<ViewerDisplayResolution>(R"({"Name":"A","Tag":0,"x":1})").isAdaptive());

    for (const char *bad :
         {R"({"Tag":0})",
          R"({"Name":"A"})",
          R"({"Name":"A","Tag":0,"Size":[1]})",
          R"({"Name":"A","Tag":0,"Size":"1x2"})"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW((void)decodeJson<ViewerDisplayResolution>(bad), DecodingError);
    }
}

} // namespace

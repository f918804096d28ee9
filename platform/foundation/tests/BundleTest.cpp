#include "platform/foundation/Bundle.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

using namespace platform::foundation;

TEST(Bundle, DefaultMainCarriesTheProjectVersionAndName) {
    auto main = Bundle::makeDefaultMain();
    EXPECT_EQ(main->infoValue("CFBundleVersion"), QUORVEL_PROJECT_VERSION);
    EXPECT_EQ(main->infoValue("CFBundleName"), "quorvel-client");
    EXPECT_EQ(main->infoValue("NoSuchKey"), std::nullopt);
}

TEST(Bundle, ResourcesComeFromQuorvelResourcesWhenSet) {
    testsupport::TempFolder folder;
    ::setenv("QUORVEL_RESOURCES", folder.path().c_str(), 1);
    EXPECT_EQ(Bundle::makeDefaultMain()->resourceDirectory(), folder.path());
    ::unsetenv("QUORVEL_RESOURCES");
    EXPECT_EQ(Bundle::makeDefaultMain()->resourceDirectory().filename(), "resources");
}

TEST(Bundle, FindsResourcesByNameAndTypeOnlyInsideItsFolder) {
    testsupport::TempFolder folder;
    std::filesystem::create_directories(folder.path() / "res" / "en.lproj");
    std::ofstream(folder.path() / "res" / "EULA.html") << "<p/>";
    std::ofstream(folder.path() / "outside.txt") << "x";
    Bundle bundle({}, folder.path() / "res");
    EXPECT_EQ(bundle.pathForResource("EULA", "html"), folder.path() / "res" / "EULA.html");
    EXPECT_EQ(bundle.pathForResource("en", "lproj"), folder.path() / "res" / "en.lproj");
    EXPECT_EQ(bundle.pathForResource("EULA", "txt"), std::nullopt);
    EXPECT_EQ(bundle.pathForResource("../outside", "txt"), std::nullopt);
    EXPECT_EQ(bundle.pathForResource("..", ""), std::nullopt);
    EXPECT_EQ(Bundle::atPath(folder.path() / "res" / "EULA.html"), nullptr);
    EXPECT_NE(Bundle::atPath(folder.path() / "res" / "en.lproj"), nullptr);
}

TEST(Bundle, LocalizedStringFallsBackToTheValueThenTheKey) {
    testsupport::TempFolder folder;
    std::ofstream(folder.path() / "Labels.json") << R"({"Ok":"OK","Number":5,"Same":"Same"})";
    std::ofstream(folder.path() / "Broken.json") << "{";
    Bundle bundle({}, folder.path());
    struct Case {
        const char *key;
        const char *value;
        const char *table;
        const char *want;
    };
    const Case cases[] = {
        {"Ok", "", "Labels", "OK"},
        {"Ok", "default", "Labels", "OK"},
        {"Missing", "default", "Labels", "default"},
        {"Missing", "", "Labels", "Missing"},
        {"Number", "", "Labels", "Number"},
        {"Same", "", "Labels", "Same"},
        {"Ok", "", "NoSuchTable", "Ok"},
        {"Ok", "d", "Broken", "d"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.table) + "/" + c.key);
        EXPECT_EQ(bundle.localizedString(c.key, c.value, c.table), c.want);
    }
}

TEST(Bundle, SetMainReplacesTheProgramsBundle) {
    auto custom = std::make_shared<Bundle>(Bundle::Info{{"CFBundleVersion", "9.9"}}, "/nowhere");
    Bundle::setMain(custom);
    EXPECT_EQ(Bundle::main(), custom);
    Bundle::setMain(nullptr);
    EXPECT_EQ(Bundle::main()->infoValue("CFBundleVersion"), QUORVEL_PROJECT_VERSION);
}

} // namespace

/*
 * Tests how a bundle answers for its info values, resource files and localized strings, and how
 * the program-wide main bundle is replaced. The file tests build a temporary folder and point a
 * bundle at it, so they do not depend on installed resources. Two tests touch state shared by the
 * whole process, an environment variable and the main bundle, and put it back before they end.
 */
#include "platform/foundation/Bundle.h"
#include "platform/foundation/ResourceError.h"

#include "platform/testing/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

using namespace platform::foundation;

TEST(Bundle, DefaultMainCarriesTheProjectVersionAndName) {
    // makeDefaultMain is used rather than main so that a bundle set elsewhere cannot affect the
    // result.
    auto main = Bundle::makeDefaultMain();
    EXPECT_EQ(main->infoValue("CFBundleVersion"), QUORVEL_PROJECT_VERSION);
    EXPECT_EQ(main->infoValue("CFBundleName"), "quorvel-client");
    EXPECT_EQ(main->infoValue("NoSuchKey"), std::nullopt);
}

TEST(Bundle, ResourcesComeFromQuorvelResourcesWhenSet) {
    testsupport::TempFolder folder;
    ::setenv("QUORVEL_RESOURCES", folder.path().c_str(), 1);
    // The variable has to be set before the bundle is made. Each expectation makes a new one, so
    // the second sees the variable gone.
    EXPECT_EQ(Bundle::makeDefaultMain()->resourceDirectory(), folder.path());
    ::unsetenv("QUORVEL_RESOURCES");
    EXPECT_EQ(Bundle::makeDefaultMain()->resourceDirectory().filename(), "resources");
}

TEST(Bundle, FindsResourcesByNameAndTypeOnlyInsideItsFolder) {
    testsupport::TempFolder folder;
    std::filesystem::create_directories(folder.path() / "res" / "en.lproj");
    std::ofstream(folder.path() / "res" / "EULA.html") << "<p/>";
    // This file really exists beside the bundle's folder, so the nullopt for "../outside" below
    // shows that the path was refused, not merely that nothing was there.
    std::ofstream(folder.path() / "outside.txt") << "x";
    Bundle bundle({}, folder.path() / "res");
    EXPECT_EQ(bundle.pathForResource("EULA", "html"), folder.path() / "res" / "EULA.html");
    // A folder counts as a resource when only its path is asked for; reading its contents is an
    // error, as the next test shows.
    EXPECT_EQ(bundle.pathForResource("en", "lproj"), folder.path() / "res" / "en.lproj");
    EXPECT_EQ(bundle.pathForResource("EULA", "txt"), std::nullopt);
    EXPECT_EQ(bundle.pathForResource("../outside", "txt"), std::nullopt);
    EXPECT_EQ(bundle.pathForResource("..", ""), std::nullopt);
    // A bundle can be opened on a folder but not on a plain file, which gives null.
    EXPECT_EQ(Bundle::atPath(folder.path() / "res" / "EULA.html"), nullptr);
    EXPECT_NE(Bundle::atPath(folder.path() / "res" / "en.lproj"), nullptr);
}

TEST(Bundle, ReadsAResourceOrSaysWhyItCannot) {
    testsupport::TempFolder folder;
    std::filesystem::create_directories(folder.path() / "res" / "en.lproj");
    // The explicit length of 7 keeps the NUL and the two bytes after it, and binary mode writes
    // them unchanged. A reader that stopped at the NUL or altered line endings would fail the
    // comparison below.
    std::ofstream(folder.path() / "res" / "logo.png", std::ios::binary) << std::string("\x89PNG\0\r\n", 7);
    std::ofstream(folder.path() / "outside.txt") << "x";
    Bundle bundle({}, folder.path() / "res");
    EXPECT_EQ(bundle.contentsOfResource("logo", "png"), std::string("\x89PNG\0\r\n", 7)) << "bytes, not text";

    struct Case {
        const char *name;
        const char *resource;
        const char *type;
        ResourceError::Kind want;
        const char *named;
    };
    // A path leading out of the folder is reported as missing, just like a file that does not
    // exist, whereas a folder is found but unreadable.
    const Case cases[] = {
        {"no such file", "EULA", "html", ResourceError::Kind::missing, "EULA.html"},
        {"outside the folder", "../outside", "txt", ResourceError::Kind::missing, "../outside.txt"},
        {"a folder", "en", "lproj", ResourceError::Kind::unreadable, "en.lproj"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        try {
            (void)bundle.contentsOfResource(c.resource, c.type);
            // Reached only if no exception was thrown, which would otherwise let the case pass
            // unnoticed.
            ADD_FAILURE() << "read";
        } catch (const ResourceError &e) {
            EXPECT_EQ(e.kind(), c.want);
            EXPECT_EQ(e.resource(), c.named);
            // The message must name both the quoted resource and the folder searched, so that a
            // failure can be traced from its text alone.
            EXPECT_NE(e.description().find(std::string("\"") + c.named + "\""), std::string::npos) << e.description();
            EXPECT_NE(e.description().find((folder.path() / "res").string()), std::string::npos) << e.description();
        }
    }
}

TEST(Bundle, LocalizedStringFallsBackToTheValueThenTheKey) {
    testsupport::TempFolder folder;
    // "Number" holds a number, not a string, so looking it up must behave as if the key were
    // absent.
    std::ofstream(folder.path() / "Labels.json") << R"({"Ok":"OK","Number":5,"Same":"Same"})";
    // Invalid JSON on purpose: a table that cannot be parsed falls back in the same way as one
    // that does not exist.
    std::ofstream(folder.path() / "Broken.json") << "{";
    Bundle bundle({}, folder.path());
    struct Case {
        const char *key;
        const char *value;
        const char *table;
        const char *want;
    };
    // The table's string wins even when a default is given. Without one the default is used, and
    // an empty default gives way to the key itself.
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
    // Passing null brings back the default bundle, which also keeps version "9.9" from reaching
    // tests that run later in the same process.
    Bundle::setMain(nullptr);
    EXPECT_EQ(Bundle::main()->infoValue("CFBundleVersion"), QUORVEL_PROJECT_VERSION);
}

} // namespace

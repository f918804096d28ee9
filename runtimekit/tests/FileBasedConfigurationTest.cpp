/*
 * Checks how profile files are found, merged and read, from the choice of path down to single
 * sub-properties. The tests put small files in a temporary home, build a configuration with make
 * and follow it through getSection, getProperty and getSubProperty. Files and variables have to be
 * in place before make, which is also where a refused file is reported. The environment belongs to
 * the whole process, so the fixture saves and clears the variables before each test and restores
 * them after it, and these tests cannot share a process with others running at the same time.
 */
#include "runtimekit/FileBasedConfiguration.h"
#include "runtimekit/CommonRunTimeError.h"

#include <platform/testing/TempFolder.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace runtimekit {
namespace {

using SectionType = FileBasedConfiguration::SectionType;
using SourceType = FileBasedConfiguration::SourceType;

// A temporary home with the profile variables cleared, given back as they were at the end.
class FileBasedConfigurationTest : public ::testing::Test {
protected:
    // A test that sets a variable missing from this list would leak it into the tests after it.
    static constexpr const char *kVariables[] = {"TAZU_CONFIG_FILE", "TAZU_SHARED_CREDENTIALS_FILE", "TAZU_PROFILE"};

    void SetUp() override {
        for (const char *name : kVariables) {
            const char *value = std::getenv(name);
            // The value is copied before unsetenv, which may invalidate the pointer from getenv.
            // An unset variable is kept as nullopt, apart from one set to the empty string,
            // because the two mean different things for the profile name.
            saved_.emplace_back(name, value != nullptr ? std::optional<std::string>(value) : std::nullopt);
            ::unsetenv(name);
        }
        // An ofstream does not create folders, so without this one the writes to .tazu would
        // produce no file.
        std::filesystem::create_directories(home_.root() / ".tazu");
    }
    void TearDown() override {
        for (const auto &[name, value] : saved_) {
            if (value) {
                ::setenv(name.c_str(), value->c_str(), 1);
            } else {
                ::unsetenv(name.c_str());
            }
        }
    }
    // The temporary stream closes at the end of its statement, so the text is on disk when the
    // path is returned. Writing to the same path again replaces the old content, and a NUL inside
    // the text is written like any other character.
    std::string write(const std::string &relative, const std::string &text) {
        std::filesystem::path path = home_.root() / relative;
        std::ofstream(path) << text;
        return path.string();
    }

    ::testsupport::TempHome home_;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// Missing files are not an error: make still returns a configuration, and each lookup in it comes
// back empty.
TEST_F(FileBasedConfigurationTest, WithoutFilesEverySectionIsAbsent) {
    auto configuration = FileBasedConfiguration::make();
    EXPECT_FALSE(configuration->getSection("default", SectionType::profile));
    EXPECT_FALSE(configuration->getSection("default", SectionType::ssoSession));
}

TEST_F(FileBasedConfigurationTest, MergesBothFilesWithTheCredentialsWinning) {
    write(
        ".tazu/config",
        "[default]\nregion = us-west-2\noutput = json\n"
        "[profile dev]\nregion = eu-central-1\ns3 =\n  max_concurrent_requests = 10\n"
        "[sso-session corp]\nsso_region = us-east-1\n");
    write(".tazu/credentials", "[default]\nregion = ap-south-1\ntazu_access_key_id = AKID\n");
    auto configuration = FileBasedConfiguration::make();

    auto profile = configuration->getSection("default", SectionType::profile);
    ASSERT_TRUE(profile);
    EXPECT_EQ(profile->name(), "default");
    // Three properties, not four: region stands in both files and counts once, with the value from
    // the credentials, while output and the key id come from one file each.
    EXPECT_EQ(profile->propertyCount(), 3u);
    EXPECT_EQ(profile->getProperty("region")->value(), "ap-south-1");
    EXPECT_EQ(profile->getProperty("output")->value(), "json");
    EXPECT_EQ(profile->getProperty("tazu_access_key_id")->value(), "AKID");
    EXPECT_FALSE(profile->getProperty("Region")) << "names match exactly";
    auto region = profile->getProperty("region");
    EXPECT_FALSE(region->getSubProperty("anything"));
    EXPECT_EQ(region->subPropertyCount(), 0u);

    // The config file's "[profile dev]" is looked up as plain "dev"; the prefix only selects the
    // section type.
    auto dev = configuration->getSection("dev", SectionType::profile);
    ASSERT_TRUE(dev);
    auto s3 = dev->getProperty("s3");
    ASSERT_TRUE(s3);
    EXPECT_EQ(s3->subPropertyCount(), 1u);
    EXPECT_EQ(s3->getSubProperty("max_concurrent_requests"), "10");
    EXPECT_FALSE(s3->getSubProperty("missing"));

    // The name and the type together identify a section, so "corp" exists as an sso-session but
    // not as a profile.
    EXPECT_TRUE(configuration->getSection("corp", SectionType::ssoSession));
    EXPECT_FALSE(configuration->getSection("corp", SectionType::profile)) << "the wrong section type";
    EXPECT_FALSE(configuration->getSection("dev", SectionType::ssoSession));
}

TEST_F(FileBasedConfigurationTest, ExplicitPathsWinOverTheEnvironment) {
    std::string mine = write("mine.ini", "[default]\nregion = mine\n");
    std::string theirs = write("theirs.ini", "[default]\nregion = theirs\n");
    ::setenv("TAZU_CONFIG_FILE", theirs.c_str(), 1);
    ::setenv("TAZU_SHARED_CREDENTIALS_FILE", (home_.root() / "none").c_str(), 1);
    // The credentials variable names a file that does not exist, which counts as empty, so the
    // region can only come from the config file.
    EXPECT_EQ(
        FileBasedConfiguration::make()->getSection("default", SectionType::profile)->getProperty("region")->value(),
        "theirs");
    // The variable is still set here, so "mine" shows the argument going before it. With neither,
    // the path falls back to .tazu/config in the home, as checked further down.
    EXPECT_EQ(
        FileBasedConfiguration::make(mine)->getSection("default", SectionType::profile)->getProperty("region")->value(),
        "mine");
    EXPECT_EQ(FileBasedConfiguration::resolveConfigPath(SourceType::config), theirs);

    ::unsetenv("TAZU_CONFIG_FILE");
    EXPECT_EQ(FileBasedConfiguration::resolveConfigPath(SourceType::config), (home_.root() / ".tazu/config").string());
    EXPECT_EQ(
        FileBasedConfiguration::resolveConfigPath(SourceType::credentials, "~/elsewhere"),
        (home_.root() / "elsewhere").string());
    // An empty string counts as a path that was given and fails, while nullopt asks for the usual
    // search.
    EXPECT_THROW((void)FileBasedConfiguration::make(std::string()), CommonRunTimeError);
    EXPECT_THROW((void)FileBasedConfiguration::make(std::nullopt, std::string()), CommonRunTimeError);
}

TEST_F(FileBasedConfigurationTest, DefaultProfileNameFollowsTazuProfile) {
    EXPECT_EQ(FileBasedConfiguration::defaultProfileName(), "default");
    ::setenv("TAZU_PROFILE", "work", 1);
    EXPECT_EQ(FileBasedConfiguration::defaultProfileName(), "work");
    ::setenv("TAZU_PROFILE", "", 1);
    // Only an unset variable gives "default"; one set to nothing is taken as it stands and yields
    // an empty name.
    EXPECT_EQ(FileBasedConfiguration::defaultProfileName(), "");
}

TEST_F(FileBasedConfigurationTest, SectionsAndPropertiesOutliveTheirConfiguration) {
    write(".tazu/config", "[default]\nregion = kept\nnested =\n  key = sub\n");
    std::optional<FileBasedConfiguration::Section> section;
    std::optional<FileBasedConfiguration::Property> property;
    {
        // The configuration goes away at the end of this block, so the section and the property
        // must keep alive what they read from. Resetting the section afterwards shows that the
        // property does not depend on it either.
        auto configuration = FileBasedConfiguration::make();
        section = configuration->getSection("default", SectionType::profile);
        property = section->getProperty("nested");
    }
    EXPECT_EQ(section->getProperty("region")->value(), "kept");
    EXPECT_EQ(property->getSubProperty("key"), "sub");
    section.reset();
    EXPECT_EQ(property->getSubProperty("key"), "sub");
}

TEST_F(FileBasedConfigurationTest, TextsThatAreNotUtf8DoNotStopTheProgram) {
    write(".tazu/config", "[default]\nvalue = caf\xE9\nnested =\n  bad = \xFF\n");
    auto section = FileBasedConfiguration::make()->getSection("default", SectionType::profile);
    ASSERT_TRUE(section);
    // The lone 0xE9 is read as U+FFFD, while the sub-property whose whole value is the broken byte
    // reads as absent.
    EXPECT_EQ(section->getProperty("value")->value(), "caf\xEF\xBF\xBD");
    EXPECT_FALSE(section->getProperty("nested")->getSubProperty("bad"));
}

// A refused file fails the whole configuration with the parser's reason, naming the file and the line, while a file
// that only does not parse still counts as empty.
TEST_F(FileBasedConfigurationTest, ARefusedFileFailsWithItsFileAndLine) {
    // The NUL is added as a separate character because a C string literal would end at it. It sits
    // in the region line, the second of the file, which is the line the message must name.
    const std::string config = write(".tazu/config", std::string("[default]\nregion = us-") + '\0' + "west-2\n");
    try {
        (void)FileBasedConfiguration::make();
        // Reached only if make did not throw; without it a file wrongly accepted would let the
        // test pass.
        ADD_FAILURE() << "a region holding a NUL was taken";
    } catch (const CommonRunTimeError &error) {
        EXPECT_EQ(error.crtError().name, "TAZU_ERROR_SDKUTILS_PROFILE_INVALID_VALUE");
        EXPECT_NE(error.crtError().message.find(config + ": line 2 holds a control character"), std::string::npos)
            << error.crtError().message;
    }

    // The config file is made good again first, so that the next failure can only come from the
    // credentials.
    write(".tazu/config", "[default]\nregion = eu-west-1\n");
    const std::string credentials = write(".tazu/credentials", "");
    // Grows the empty file to 16777217 bytes, one past the ceiling of 16 MiB, without building
    // that much text in memory.
    std::filesystem::resize_file(credentials, std::size_t{16} * 1024 * 1024 + 1);
    try {
        (void)FileBasedConfiguration::make();
        ADD_FAILURE() << "a file past the ceiling was taken";
    } catch (const CommonRunTimeError &error) {
        EXPECT_EQ(error.crtError().name, "TAZU_ERROR_SDKUTILS_PROFILE_FILE_TOO_LARGE");
        EXPECT_NE(error.crtError().message.find(credentials + ": larger than 16777216 bytes"), std::string::npos)
            << error.crtError().message;
    }

    // Replaces the oversized file with a header that lacks its closing bracket. This one does not
    // throw, and the region still comes from the config file.
    write(".tazu/credentials", "[default\n");
    auto section = FileBasedConfiguration::make()->getSection("default", SectionType::profile);
    ASSERT_TRUE(section) << "the config file alone";
    EXPECT_EQ(section->getProperty("region")->value(), "eu-west-1");
}

} // namespace
} // namespace runtimekit

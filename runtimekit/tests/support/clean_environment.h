#pragma once

// Every test of the web-service stack runs in a clean environment, made before the first test and again before
// each one: HOME is a temporary folder of the test executable's own, emptied before each test; every TAZU_*
// variable is cleared and TAZU_HOSTRA_METADATA_DISABLED is "true"; and the HTTP table of the C credentials
// providers sends every connection they make to the loopback credentials service of cruntime/auth/tests/support,
// started on first use, once per executable (authtest::service(): what it was asked, scripted answers), while the
// table keeps the host and port each provider asked for (authtest::Redirect::take()). Nothing leaves loopback.
// Including this header in any source of a test executable (linking runtimekit-clean-environment) is all it takes.

#include "credentials_service.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char **environ;

namespace runtimekit::testsupport {

class CleanEnvironment final : public ::testing::Environment {
public:
    // The executable's temporary home folder.
    [[nodiscard]] static const std::filesystem::path &home() {
        static const std::filesystem::path folder = [] {
            std::string pattern = (std::filesystem::temp_directory_path() / "stack-home-XXXXXX").string();
            return std::filesystem::path(::mkdtemp(pattern.data()) != nullptr ? pattern : std::string());
        }();
        return folder;
    }

    // |text| in the file at |relativePath| under the home folder, its folders made; gives the file's path.
    static std::filesystem::path writeHomeFile(const std::filesystem::path &relativePath, const std::string &text) {
        std::filesystem::path path = home() / relativePath;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
        return path;
    }

    // Before every test.
    static void clean() {
        std::vector<std::string> names;
        for (char **entry = environ; *entry != nullptr; ++entry) {
            std::string_view variable(*entry);
            if (variable.starts_with("TAZU_")) {
                names.emplace_back(variable.substr(0, variable.find('=')));
            }
        }
        for (const std::string &name : names) {
            ::unsetenv(name.c_str());
        }
        ::setenv("TAZU_HOSTRA_METADATA_DISABLED", "true", 1);
        ::setenv("HOME", home().c_str(), 1);
        for (const auto &entry : std::filesystem::directory_iterator(home())) {
            std::filesystem::remove_all(entry.path());
        }
        (void)authtest::Redirect::take();
    }

    void SetUp() override {
        ASSERT_FALSE(home().empty()) << "no temporary home folder";
        g_tazu_credentials_provider_http_function_table = authtest::Redirect::table();
        clean();
    }
    void TearDown() override { std::filesystem::remove_all(home()); }

    struct EachTest final : ::testing::EmptyTestEventListener {
        void OnTestStart(const ::testing::TestInfo &) override { clean(); }
    };
};

inline const bool kCleanEnvironmentInstalled = [] {
    ::testing::AddGlobalTestEnvironment(new CleanEnvironment);
    ::testing::UnitTest::GetInstance()->listeners().Append(new CleanEnvironment::EachTest);
    return true;
}();

} // namespace runtimekit::testsupport

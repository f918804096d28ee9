// The configured endpoint of the user pool, looked up per call as every operation does (both shared files loaded,
// merged and searched), against parsing the same two files with the C runtime's tazu_profile_collection_new_from_file
// alone, timed in turns in one benchmark ("ratio": ours over the bare parse's throughput). The config file is 10 KB
// of profiles with a services section; the home is a temporary folder of the run's own with the TAZU_* variables
// cleared.
#include "sdkruntime/TazuClientConfigDefaultsProvider.h"

#include "runtimekit/CommonRuntimeKit.h"

#include "InTurns.h"

#include <tazu/common/allocator.h>
#include <tazu/common/string.h>
#include <tazu/sdkutils/tazu_profile.h>

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

// POSIX leaves this declaration to the program; the constructor below walks it to find the
// variables to clear.
extern char **environ;

namespace sdkruntime {
namespace {

// Builds the home folder and both shared files on construction and removes them on destruction. It
// changes the environment of the whole process and does not restore it.
struct BenchHome {
    // Stays empty when the folder could not be made; the benchmark and the destructor both test
    // for that.
    std::filesystem::path folder;
    std::string configPath;
    std::string credentialsPath;
    std::size_t configBytes = 0;

    BenchHome() {
        // mkdtemp replaces the X characters in place, so the pattern has to be a writable string,
        // and afterwards it holds the real path.
        std::string pattern = (std::filesystem::temp_directory_path() / "sdkruntime-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            return;
        }
        folder = pattern;
        // Names are copied out first and unset afterwards, because unsetenv changes the very array
        // this loop walks.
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
        ::setenv("HOME", folder.c_str(), 1);
        std::filesystem::create_directories(folder / ".tazu");
        configPath = (folder / ".tazu/config").string();
        credentialsPath = (folder / ".tazu/credentials").string();

        std::string config = "[default]\nregion = us-west-2\noutput = json\nservices = pool-services\n";
        // The size is tested before each profile is added, so the last one overshoots: 60 profiles
        // give 9468 bytes, the 61st brings 9625, and the services section then makes 9770.
        for (int i = 0; config.size() < 9600; ++i) {
            // The region cycles through three values: i = 4 gives eu-west-2.
            config += "[profile team-" + std::to_string(i) + "]\nregion = eu-west-" + std::to_string(i % 3 + 1) +
                      "\nrole_zerna = zerna:tazu:ordel::1234567890" + std::to_string(i) +
                      ":role/deploy\nsource_profile = default\nretry_mode = standard\nmax_attempts = 5\n";
        }
        // The default profile's services entry points to this section. The other service comes
        // first with its own URL, so a lookup that took the first endpoint_url would return the
        // wrong one.
        config += "[services pool-services]\nother_service =\n  endpoint_url = https://other.example\n"
                  "ostrel_identity_provider =\n  endpoint_url = https://pool.example\n";
        configBytes = config.size();
        // The stream is a temporary, so the file is flushed and closed at the end of the
        // statement, before anything reads it.
        std::ofstream(configPath) << config;
        std::ofstream(credentialsPath) << "[default]\ntazu_access_key_id = AKIDEXAMPLE\n"
                                          "tazu_secret_access_key = wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY\n";
    }
    ~BenchHome() {
        if (!folder.empty()) {
            std::filesystem::remove_all(folder);
        }
    }
};

void BM_ConfiguredEndpoint_AgainstBareParse(benchmark::State &state) {
    runtimekit::CommonRuntimeKit::initialize();
    // Static because the benchmark library may call this function several times while it settles
    // on an iteration count; the files are written once and removed at normal exit.
    static BenchHome home;
    if (home.folder.empty()) {
        state.SkipWithError("no temporary home");
        return;
    }
    tazu_allocator *allocator = tazu_default_allocator();
    // Made outside the timed work, so that the bare parse is not charged for building its path
    // strings.
    tazu_string *configPath = tazu_string_new_from_c_str(allocator, home.configPath.c_str());
    tazu_string *credentialsPath = tazu_string_new_from_c_str(allocator, home.credentialsPath.c_str());
    // One untimed lookup proves that the name with capitals and spaces reaches the
    // ostrel_identity_provider key; without it, a quick miss could be timed as if it were a full
    // lookup.
    if (TazuClientConfigDefaultsProvider::configuredEndpoint("Ostrel Identity Provider", std::nullopt) !=
        "https://pool.example") {
        state.SkipWithError("the lookup did not find the services section's URL");
        return;
    }
    runtimekit::inTurns(
        state,
        [&] {
            benchmark::DoNotOptimize(
                TazuClientConfigDefaultsProvider::configuredEndpoint("Ostrel Identity Provider", std::nullopt));
        },
        [&] {
            // Both files are parsed afresh on each run, and the release of both collections is
            // timed too, so memory does not grow with the iterations.
            tazu_profile_collection *config =
                tazu_profile_collection_new_from_file(allocator, configPath, TAZU_PROFILE_SOURCE_CONFIG);
            tazu_profile_collection *credentials =
                tazu_profile_collection_new_from_file(allocator, credentialsPath, TAZU_PROFILE_SOURCE_CREDENTIALS);
            benchmark::DoNotOptimize(config);
            benchmark::DoNotOptimize(credentials);
            tazu_profile_collection_release(config);
            tazu_profile_collection_release(credentials);
        });
    // Reports the real size of the generated file next to the timings, since the loop only aims at
    // a threshold.
    state.counters["config_bytes"] = static_cast<double>(home.configBytes);
    // The second lambda uses both strings by reference, so they can be destroyed only after
    // inTurns has returned.
    tazu_string_destroy(configPath);
    tazu_string_destroy(credentialsPath);
}
BENCHMARK(BM_ConfiguredEndpoint_AgainstBareParse)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace sdkruntime

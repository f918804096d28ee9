// Making a client from shared files of 10k, 100k and 1M keys (one profile each, in the config file, with a
// credentials file beside it): every step is ten times the last, so each step's "ratio" near 10 says the time grows
// linearly with the files. A second benchmark times the merge of a 100k-key profile against copying the same keys
// and values into a std::unordered_map. Under the sanitizers (CTest runs every benchmark once) the files are a tenth
// of the size.
#include "clients/userpool/OstrelIdentityProviderClient.h"

#include <tazu/common/allocator.h>
#include <tazu/common/byte_buf.h>
#include <tazu/sdkutils/sdkutils.h>
#include <tazu/sdkutils/tazu_profile.h>

#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr std::size_t kScale = 10;
#else
constexpr std::size_t kScale = 1;
#endif

// A folder of the benchmark's own, gone at the end.
class Folder {
public:
    Folder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "shared-files-bench-XXXXXX").string();
        path_ = ::mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
    }
    ~Folder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    Folder(const Folder &) = delete;
    Folder &operator=(const Folder &) = delete;
    [[nodiscard]] const std::filesystem::path &path() const { return path_; }

private:
    std::filesystem::path path_;
};

// "[default]", the region, then |keys| short properties ("k0000000=1"): 11 bytes a key.
std::string profileOf(std::size_t keys) {
    std::string text = "[default]\nregion = us-east-1\n";
    text.reserve(text.size() + keys * 11);
    char line[32];
    for (std::size_t i = 0; i < keys; ++i) {
        std::snprintf(line, sizeof(line), "k%07zu=1\n", i);
        text += line;
    }
    return text;
}

void write(const std::filesystem::path &path, const std::string &text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// Makes a client whose shared files are the config file of |keys| keys; seconds for one client, the mean of |reps|.
double secondsToMakeAClient(const Folder &folder, std::size_t keys, int reps) {
    const std::filesystem::path config = folder.path() / ("config-" + std::to_string(keys));
    write(config, profileOf(keys));
    ::setenv("TAZU_CONFIG_FILE", config.c_str(), 1);
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    for (int i = 0; i < reps; ++i) {
        auto client = std::make_unique<clients::userpool::OstrelIdentityProviderClient>("us-east-1");
        benchmark::DoNotOptimize(client);
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count() / reps;
    std::filesystem::remove(config);
    return seconds;
}

void MakingAClientFromSharedFiles(benchmark::State &state) {
    Folder folder;
    ::setenv("HOME", folder.path().c_str(), 1);
    ::setenv("TAZU_HOSTRA_METADATA_DISABLED", "true", 1);
    write(folder.path() / "credentials", "[default]\ntazu_access_key_id = AKIDBENCH\n");
    ::setenv("TAZU_SHARED_CREDENTIALS_FILE", (folder.path() / "credentials").c_str(), 1);
    const std::size_t sizes[] = {10'000 / kScale, 100'000 / kScale, 1'000'000 / kScale};
    double total[3] = {0, 0, 0};
    for (auto _ : state) {
        total[0] += secondsToMakeAClient(folder, sizes[0], 10);
        total[1] += secondsToMakeAClient(folder, sizes[1], 3);
        total[2] += secondsToMakeAClient(folder, sizes[2], 1);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["ms_10k"] = total[0] / n * 1e3;
    state.counters["ms_100k"] = total[1] / n * 1e3;
    state.counters["ms_1M"] = total[2] / n * 1e3;
    state.counters["ratio_100k_to_10k"] = total[1] / total[0];
    state.counters["ratio_1M_to_100k"] = total[2] / total[1];
    ::unsetenv("TAZU_CONFIG_FILE");
    ::unsetenv("TAZU_SHARED_CREDENTIALS_FILE");
}

struct CollectionDeleter {
    void operator()(tazu_profile_collection *collection) const { tazu_profile_collection_release(collection); }
};

// The merge of one profile of 100k keys against the same keys and values copied into a std::unordered_map.
void MergingAProfileOf100kKeys(benchmark::State &state) {
    tazu_sdkutils_library_init(tazu_default_allocator());
    const std::size_t keys = 100'000 / kScale;
    const std::string text = profileOf(keys);
    tazu_byte_buf buffer = tazu_byte_buf_from_array(text.data(), text.size());
    std::unique_ptr<tazu_profile_collection, CollectionDeleter> config(
        tazu_profile_collection_new_from_buffer(tazu_default_allocator(), &buffer, TAZU_PROFILE_SOURCE_CONFIG));
    std::unordered_map<std::string, std::string> peerSource;
    for (std::size_t i = 0; i < keys; ++i) {
        peerSource.emplace("k" + std::to_string(i), "1");
    }
    using Clock = std::chrono::steady_clock;
    std::chrono::nanoseconds ours{0};
    std::chrono::nanoseconds peer{0};
    for (auto _ : state) {
        const auto t0 = Clock::now();
        std::unique_ptr<tazu_profile_collection, CollectionDeleter> merged(
            tazu_profile_collection_new_from_merge(tazu_default_allocator(), config.get(), nullptr));
        const auto t1 = Clock::now();
        std::unordered_map<std::string, std::string> copy(peerSource);
        const auto t2 = Clock::now();
        benchmark::DoNotOptimize(merged);
        benchmark::DoNotOptimize(copy);
        ours += t1 - t0;
        peer += t2 - t1;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["ours_ms"] = static_cast<double>(ours.count()) / n / 1e6;
    state.counters["peer_ms"] = static_cast<double>(peer.count()) / n / 1e6;
    state.counters["ratio"] =
        peer.count() > 0 ? static_cast<double>(ours.count()) / static_cast<double>(peer.count()) : 0;
}

BENCHMARK(MakingAClientFromSharedFiles)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(MergingAProfileOf100kKeys)->Unit(benchmark::kMillisecond);

} // namespace

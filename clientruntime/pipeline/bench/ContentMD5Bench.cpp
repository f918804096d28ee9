// The content-MD5 step over a 16 MiB file body against OpenSSL's EVP MD5 over the same file read with read(2) in
// 64 KiB pieces, both timed in the same run: "ratio" is OpenSSL's time over the step's (below 1, the step's cost
// beyond the digest itself: the stream, the facade's hash and the base64 text).
#include "clientruntime/ContentMD5Middleware.h"
#include "clientruntime/ContextBuilder.h"
#include "clientruntime/FileStream.h"
#include "clientruntime/StandardLogAgent.h"

#include "platform/async/SyncWait.h"
#include "platform/foundation/FileHandle.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

using namespace clientruntime;
using Clock = std::chrono::steady_clock;

// 16 MiB. The stepMiBPerSecond counter multiplies by a literal 16, so a change here has to be made
// there too.
constexpr std::size_t kFileSize = 16 * 1024 * 1024;
constexpr std::size_t kPiece = 64 * 1024;

// A 16 MiB file of its own, removed when the benchmark ends.
class BodyFile {
public:
    BodyFile() {
        // mkstemp writes the unique name over the six X's in place, so the path must be a mutable
        // string and is only usable after the call.
        std::string pattern = (std::filesystem::temp_directory_path() / "quorvel-md5-bench-XXXXXX").string();
        const int fd = ::mkstemp(pattern.data());
        if (fd >= 0) {
            ::close(fd);
        }
        path_ = pattern;
        std::vector<char> bytes(kFileSize);
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            // 131 and 251 share no factor, so the values run 0, 131, 11, 142... and repeat only
            // after 251 bytes, a period that does not line up with the 64 KiB pieces.
            bytes[i] = static_cast<char>(i * 131 % 251);
        }
        // The stream is a temporary: it is flushed and closed at the end of this statement, before
        // anything opens the path to read.
        std::ofstream(path_, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    ~BodyFile() {
        // The overload taking an error code keeps a failed removal from throwing out of the
        // destructor.
        std::error_code ignored;
        std::filesystem::remove(path_, ignored);
    }
    [[nodiscard]] const std::filesystem::path &path() const { return path_; }

private:
    std::filesystem::path path_;
};

std::vector<unsigned char> opensslDigest(const std::filesystem::path &path) {
    std::vector<unsigned char> digest(EVP_MAX_MD_SIZE);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    EVP_MD_CTX *context = EVP_MD_CTX_new();
    EVP_DigestInit_ex(context, EVP_md5(), nullptr);
    std::vector<unsigned char> piece(kPiece);
    ssize_t read = 0;
    while ((read = ::read(fd, piece.data(), piece.size())) > 0) {
        // A read may give fewer bytes than asked for, so the count it returned is hashed, not the
        // whole piece.
        EVP_DigestUpdate(context, piece.data(), static_cast<std::size_t>(read));
    }
    unsigned int size = 0;
    EVP_DigestFinal_ex(context, digest.data(), &size);
    EVP_MD_CTX_free(context);
    ::close(fd);
    // The buffer starts at the largest size of any digest and shrinks to what was written, 16
    // bytes for MD5.
    digest.resize(size);
    return digest;
}

void BM_ContentMD5FileStreamRatio(benchmark::State &state) {
    // Declared before the stream, so destroyed after it: the file is removed once this function
    // has let go of the stream.
    const BodyFile file;
    const auto stream = std::make_shared<FileStream>(std::make_shared<platform::foundation::FileHandle>(
        platform::foundation::FileHandle::forReadingAtPath(file.path())));
    ContextBuilder attributes;
    attributes.withLogger(std::make_shared<StandardLogAgent>("bench"));
    const auto context = attributes.build();
    double ours = 0;
    double peer = 0;
    for (auto _ : state) {
        // A new builder each time, made before the clock starts, so the header check below can
        // only find this iteration's digest.
        auto builder = std::make_shared<HTTPRequestBuilder>();
        builder->withBody(ByteStream::stream(stream));
        auto start = Clock::now();
        platform::async::syncWait(addContentMD5(builder, context));
        ours += std::chrono::duration<double>(Clock::now() - start).count();
        // Checked outside the timed span; without the header the run is reported as an error,
        // since its time would not be that of a digest.
        if (!builder->headers().exists("Content-MD5")) {
            state.SkipWithError("no digest");
            break;
        }

        start = Clock::now();
        benchmark::DoNotOptimize(opensslDigest(file.path()));
        peer += std::chrono::duration<double>(Clock::now() - start).count();
    }
    // If OpenSSL takes 20 ms in all and the step 25 ms, this is 0.8.
    state.counters["ratio"] = peer / ours;
    state.counters["stepMiBPerSecond"] = static_cast<double>(state.iterations()) * 16 / ours;
}
BENCHMARK(BM_ContentMD5FileStreamRatio)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

/*
 * Turns hex text into bytes and back, owns the buffers and scratch folders that tests use, and
 * runs the openssl tool as a child process. FromHex and the file helpers throw on bad input or
 * failed I/O, while RunOpenssl reports a failed start or a non-zero exit through its result.
 * CalTest brackets each test with library set-up and clean-up, so library objects must be gone
 * before the test body returns.
 */
#include "support/cal_test_support.h"

#include <tazu/common/allocator.h>
#include <tazu/common/encoding.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

extern char **environ;

namespace caltest {

// Joins digits in pairs, skipping spaces and newlines even in the middle of a byte. "4 2" gives
// one byte: high becomes 4, then 4 << 4 | 2 is 0x42. Empty input gives an empty vector.
Bytes FromHex(std::string_view hex) {
    auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    };
    Bytes out;
    int high = -1;
    for (char c : hex) {
        if (c == ' ' || c == '\n') {
            continue;
        }
        int value = nibble(c);
        if (value < 0) {
            throw std::invalid_argument("bad hex digit");
        }
        if (high < 0) {
            high = value;
        } else {
            out.push_back(static_cast<uint8_t>(high << 4 | value));
            high = -1;
        }
    }
    // A digit still waiting for its partner means the count was odd, as in "abc".
    if (high >= 0) {
        throw std::invalid_argument("odd hex length");
    }
    return out;
}

std::string ToHex(const uint8_t *data, size_t len) {
    std::string out;
    for (size_t i = 0; i < len; ++i) {
        out.push_back(tazu_hex_digit(data[i] >> 4, false));
        // The whole byte goes in, so this relies on the helper looking at the low four bits alone.
        out.push_back(tazu_hex_digit(data[i], false));
    }
    return out;
}

// The mt19937 sequence is fixed by the C++ standard, so one seed gives the same bytes on each run
// and platform. Each byte is the low eight bits of one 32-bit draw.
Bytes RandomBytes(size_t len, uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes out(len);
    for (auto &b : out) {
        b = static_cast<uint8_t>(rng());
    }
    return out;
}

Buf::Buf(size_t capacity) {
    tazu_byte_buf_init(&buf_, tazu_default_allocator(), capacity);
}

Buf::~Buf() {
    tazu_byte_buf_clean_up_secure(&buf_);
}

TempDir::TempDir() {
    const char *base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr ? base : "/tmp") + "/tazu-cal-XXXXXX";
    // mkdtemp replaces the X characters in place, so it needs a writable, zero-terminated copy.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (mkdtemp(name.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    path_ = name.data();
}

TempDir::~TempDir() {
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(path_, ignored);
}

void WriteFile(const std::string &path, const Bytes &bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A failed open is caught here too, since the stream stays in its failed state through the
    // write.
    if (!out) {
        throw std::runtime_error("cannot write " + path);
    }
}

Bytes ReadFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + path);
    }
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

CommandResult RunOpenssl(const std::vector<std::string> &args, const std::filesystem::path &cwd) {
    int pipe_fds[2];
    // Close-on-exec keeps the original pipe ends out of the child; the dup2 copies on its output
    // and error do not carry that flag.
    if (pipe2(pipe_fds, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDERR_FILENO);
    posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());

    std::vector<std::string> argv_storage;
    argv_storage.push_back("openssl");
    argv_storage.insert(argv_storage.end(), args.begin(), args.end());
    std::vector<char *> argv;
    argv.reserve(argv_storage.size() + 1);
    // Pointers are taken once argv_storage is complete, because a later growth could move the
    // strings.
    for (auto &arg : argv_storage) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);

    pid_t pid = 0;
    int spawned = posix_spawnp(&pid, "openssl", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its write end, or the read loop below would never see end of file.
    close(pipe_fds[1]);
    CommandResult result;
    if (spawned != 0) {
        close(pipe_fds[0]);
        result.output = "cannot start openssl";
        return result;
    }
    char chunk[4096];
    // Output is drained before waitpid, since a child that fills the pipe would block and never
    // exit.
    for (;;) {
        ssize_t got = read(pipe_fds[0], chunk, sizeof(chunk));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        result.output.append(chunk, static_cast<size_t>(got));
    }
    close(pipe_fds[0]);
    int status = 0;
    pid_t waited = waitpid(pid, &status, 0);
    while (waited < 0 && errno == EINTR) {
        waited = waitpid(pid, &status, 0);
    }
    // A child ended by a signal has no exit code and gives -1, the same value as a failed start.
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

void CalTest::SetUp() {
    tazu_cal_library_init(tazu_default_allocator());
}

void CalTest::TearDown() {
    tazu_cal_library_clean_up();
}

tazu_allocator *CalTest::allocator() {
    return tazu_default_allocator();
}

} // namespace caltest

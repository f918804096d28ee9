// TLS bulk receive over loopback: our client (socket and TLS channel handlers on our event loop) against OpenSSL's
// own clients, all fetching the same 128 MiB file from one `openssl s_server -WWW` in the same run. The server is
// shared and pinned to one TLS 1.3 suite, so every client gets the same records. Two OpenSSL peers:
//  - `openssl s_time -new`: blocking SSL_read in a tight loop, fresh connections back to back; the fair one.
//  - `openssl s_client -quiet`: reads 1 KiB per select() and write to stdout, so it is far slower; shown as the
//    tool people reach for, not as a bound.
// Fixed costs (process start, connecting, the handshake) are taken out by also fetching a one-byte file: a client's
// bulk time is its time for the big file less its median time for the small one (per connection for s_time, whose
// process start is spread over the connections of its run). Rounds rotate which client goes first.
//
// BM_TlsReceiveRatio reports, per peer, "ratio_<peer>" = our throughput / the peer's (median of the rounds, with
// _min and _max), and "cpu_ratio_<peer>" = our CPU seconds / the peer's for the same bytes (lower is cheaper).
//
// BM_TlsHandshakeRatio: full handshakes on fresh connections, back to back for about a second, by our client and by
// `openssl s_time -new` (no request: connect, handshake, close), against the same server in the same round;
// "ratio" = our handshakes a second / s_time's (median of the rounds, with _min and _max).

#include "bench_support.h"

#include <tazu/common/error.h>
#include <tazu/io/channel_bootstrap.h>
#include <tazu/io/host_resolver.h>
#include <tazu/io/io.h>
#include <tazu/io/tls_channel_handler.h>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <regex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern char **environ;

namespace {

constexpr size_t kBigBytes = size_t{QUORVEL_BENCH_SMOKE ? 8 : 128} << 20;
constexpr int kRounds = 6;
constexpr int kSmallRunsPerRound = 2;
constexpr auto kTransferLimit = std::chrono::seconds(60);
const char *const kCipherSuite = "TLS_AES_256_GCM_SHA384";

using Clock = std::chrono::steady_clock;

double seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

double cpuSeconds(const rusage &r) {
    return static_cast<double>(r.ru_utime.tv_sec + r.ru_stime.tv_sec) +
           static_cast<double>(r.ru_utime.tv_usec + r.ru_stime.tv_usec) * 1e-6;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

using iobench::Latch;

bool runQuiet(const std::string &cmd) {
    return std::system((cmd + " >/dev/null 2>&1").c_str()) == 0;
}

// A folder of our own with a root, a server certificate for localhost, and the files to serve.
struct Fixture {
    std::filesystem::path dir;

    Fixture() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "tazu-tls-bench-XXXXXX").string();
        if (::mkdtemp(tmpl.data()) == nullptr)
            throw std::runtime_error("mkdtemp");
        dir = tmpl;
        std::string d = dir.string() + "/";
        std::ofstream(d + "san.ext") << "subjectAltName=DNS:localhost,IP:127.0.0.1\n";
        bool ok = runQuiet(
                      "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=root -keyout " + d +
                      "root.key -out " + d + "root.pem") &&
                  runQuiet(
                      "openssl req -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -subj /CN=localhost -keyout " +
                      d + "server.key -out " + d + "server.csr") &&
                  runQuiet(
                      "openssl x509 -req -in " + d + "server.csr -CA " + d + "root.pem -CAkey " + d +
                      "root.key -CAcreateserial -extfile " + d + "san.ext -days 2 -out " + d + "server.pem");
        if (!ok)
            throw std::runtime_error("the openssl command line could not make the certificates");
        // Content does not matter to TLS (no compression); a cheap generator keeps the file quick to make.
        std::ofstream big(d + "big.bin", std::ios::binary);
        std::vector<uint64_t> block(1 << 16);
        uint64_t x = 0x9E3779B97F4A7C15u;
        for (size_t written = 0; written < kBigBytes; written += block.size() * sizeof(uint64_t)) {
            for (auto &w : block) {
                x ^= x << 13;
                x ^= x >> 7;
                x ^= x << 17;
                w = x;
            }
            big.write(reinterpret_cast<const char *>(block.data()), static_cast<std::streamsize>(block.size() * 8));
        }
        std::ofstream(d + "small.bin", std::ios::binary) << "x";
    }
    ~Fixture() { std::filesystem::remove_all(dir); }
    std::string path(const char *name) const { return (dir / name).string(); }
};

struct Spawned {
    pid_t pid = -1;
    int in = -1;  // the child's stdin, or -1
    int out = -1; // the child's stdout and stderr, or -1 when they go to /dev/null
};

// Fixed argv, no shell. stdin is a pipe held open by us: both s_server and s_client would act on its end.
Spawned spawn(const std::vector<std::string> &args, const std::string &cwd, bool captureOutput) {
    int inPipe[2];
    int outPipe[2] = {-1, -1};
    if (pipe2(inPipe, O_CLOEXEC) != 0 || (captureOutput && pipe2(outPipe, O_CLOEXEC) != 0))
        throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, inPipe[0], 0);
    if (captureOutput) {
        posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
        posix_spawn_file_actions_adddup2(&actions, outPipe[1], 2);
    } else {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    }
    if (!cwd.empty())
        posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    std::vector<char *> argv;
    for (const auto &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    Spawned s;
    int rc = posix_spawnp(&s.pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(inPipe[0]);
    if (captureOutput)
        close(outPipe[1]);
    if (rc != 0) {
        close(inPipe[1]);
        if (captureOutput)
            close(outPipe[0]);
        throw std::runtime_error("posix_spawnp " + args[0]);
    }
    s.in = inPipe[1];
    s.out = outPipe[0];
    return s;
}

// Waits for |pid| for at most |limit|, killing it past that. False when it was killed or failed.
bool waitChild(pid_t pid, std::chrono::milliseconds limit, rusage *usage) {
    int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    bool ended = true;
    if (pidfd >= 0) {
        pollfd p{pidfd, POLLIN, 0};
        ended = poll(&p, 1, static_cast<int>(limit.count())) == 1;
        close(pidfd);
    }
    if (!ended)
        kill(pid, SIGKILL);
    int status = 0;
    rusage local{};
    if (wait4(pid, &status, 0, usage ? usage : &local) != pid)
        return false;
    return ended && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// `openssl s_server -WWW` serving the fixture's folder, one connection after another, until destroyed.
class Server {
public:
    explicit Server(const Fixture &fx) {
        child_ = spawn(
            {"openssl",
             "s_server",
             "-accept",
             "127.0.0.1:0",
             "-cert",
             fx.path("server.pem"),
             "-key",
             fx.path("server.key"),
             "-tls1_3",
             "-ciphersuites",
             kCipherSuite,
             "-WWW"},
            fx.dir.string(),
            true);
        reader_ = std::thread([this] {
            char buf[4096];
            for (;;) {
                ssize_t n = read(child_.out, buf, sizeof buf);
                if (n <= 0)
                    break;
                std::lock_guard<std::mutex> lock(mutex_);
                output_.append(buf, static_cast<size_t>(n));
                cv_.notify_all();
            }
        });
        std::regex re("ACCEPT [^\\n]*:([0-9]+)");
        std::unique_lock<std::mutex> lock(mutex_);
        cv_.wait_for(lock, std::chrono::seconds(10), [&] {
            std::smatch m;
            if (std::regex_search(output_, m, re))
                port = static_cast<uint32_t>(std::stoul(m[1]));
            return port != 0;
        });
        if (port == 0) {
            lock.unlock();
            stop();
            throw std::runtime_error("s_server did not start");
        }
    }
    ~Server() { stop(); }
    uint32_t port = 0;

private:
    void stop() {
        if (child_.pid > 0) {
            kill(child_.pid, SIGKILL);
            waitpid(child_.pid, nullptr, 0);
            child_.pid = -1;
        }
        if (reader_.joinable())
            reader_.join();
        close(child_.in);
        close(child_.out);
    }
    Spawned child_;
    std::thread reader_;
    std::mutex mutex_;
    std::condition_variable cv_;
    std::string output_;
};

std::string request(const char *file) {
    return std::string("GET /") + file + " HTTP/1.0\r\n\r\n";
}

struct Result {
    double wall = 0;
    double cpu = 0;
};

// ---- OpenSSL's client -----------------------------------------------------------------------------------------

// One `openssl s_client` fetching |file|; its wall time from spawn to reaping and its own CPU time. With |count|,
// its output comes back to us and is counted instead of going to /dev/null (not for timed runs).
Result opensslFetch(const Fixture &fx, uint32_t port, const char *file, size_t *count = nullptr) {
    std::vector<std::string> args{
        "openssl",
        "s_client",
        "-connect",
        "127.0.0.1:" + std::to_string(port),
        "-servername",
        "localhost",
        "-CAfile",
        fx.path("root.pem"),
        "-verify_return_error",
        "-quiet"};
    auto t0 = Clock::now();
    Spawned child = spawn(args, "", count != nullptr);
    std::string req = request(file);
    bool sent = write(child.in, req.data(), req.size()) == static_cast<ssize_t>(req.size());
    std::thread counter;
    if (count) {
        *count = 0;
        counter = std::thread([&] {
            std::vector<char> buf(1 << 16);
            for (;;) {
                ssize_t n = read(child.out, buf.data(), buf.size());
                if (n <= 0)
                    break;
                *count += static_cast<size_t>(n);
            }
        });
    }
    rusage usage{};
    bool ok = waitChild(child.pid, kTransferLimit, &usage);
    auto t1 = Clock::now();
    if (counter.joinable())
        counter.join();
    close(child.in);
    if (child.out >= 0)
        close(child.out);
    if (!sent || !ok)
        throw std::runtime_error("s_client failed");
    return {seconds(t1 - t0), cpuSeconds(usage)};
}

// One `openssl s_time -new` run of about a second against |port|, with |extra| arguments: what it printed, its wall
// time from spawn to reaping, and its own CPU time.
struct STimeRun {
    std::string output;
    double wall = 0;
    double cpu = 0;
};
STimeRun runSTime(uint32_t port, const std::vector<std::string> &extra) {
    std::vector<std::string> args{
        "openssl", "s_time", "-connect", "127.0.0.1:" + std::to_string(port), "-new", "-time", "1"};
    args.insert(args.end(), extra.begin(), extra.end());
    auto t0 = Clock::now();
    Spawned child = spawn(args, "", true);
    STimeRun run;
    std::thread reader([&] {
        char buf[4096];
        for (;;) {
            ssize_t n = read(child.out, buf, sizeof buf);
            if (n <= 0)
                break;
            run.output.append(buf, static_cast<size_t>(n));
        }
    });
    rusage usage{};
    bool ok = waitChild(child.pid, kTransferLimit, &usage);
    run.wall = seconds(Clock::now() - t0);
    run.cpu = cpuSeconds(usage);
    reader.join();
    close(child.in);
    close(child.out);
    if (!ok)
        throw std::runtime_error("s_time failed: " + run.output);
    return run;
}

// `openssl s_time -new` fetching |file| over fresh connections, back to back, for about a second. Its per-connection
// wall and CPU time (the process start spread over the connections), from the count of connections it reports.
Result opensslTimedFetches(uint32_t port, const char *file, size_t *bytesPerConnection) {
    STimeRun run = runSTime(port, {"-www", std::string("/") + file});
    std::smatch m;
    std::regex re("([0-9]+) connections in [0-9]+ real seconds, ([0-9]+) bytes read per connection");
    if (!std::regex_search(run.output, m, re) || std::stoul(m[1]) == 0)
        throw std::runtime_error("s_time failed: " + run.output);
    double connections = static_cast<double>(std::stoul(m[1]));
    *bytesPerConnection = std::stoul(m[2]);
    return {run.wall / connections, run.cpu / connections};
}

// ---- our client -----------------------------------------------------------------------------------------------

// The application end of the channel: counts and drops what the TLS handler hands up.
struct SinkHandler {
    tazu_channel_handler base{};
    size_t received = 0;
    size_t reads = 0;

    static SinkHandler *self(tazu_channel_handler *h) { return static_cast<SinkHandler *>(h->impl); }
    static int processRead(tazu_channel_handler *h, tazu_channel_slot *, tazu_io_message *msg) {
        SinkHandler *s = self(h);
        s->received += msg->message_data.len;
        ++s->reads;
        tazu_mem_release(msg->allocator, msg);
        return 0;
    }
    static int processWrite(tazu_channel_handler *, tazu_channel_slot *, tazu_io_message *) { return -1; }
    static int incrementWindow(tazu_channel_handler *, tazu_channel_slot *, size_t) { return 0; }
    static int
    shutdown(tazu_channel_handler *, tazu_channel_slot *slot, tazu_channel_direction dir, int err, bool now) {
        return tazu_channel_slot_on_handler_shutdown_complete(slot, dir, err, now);
    }
    static size_t window(tazu_channel_handler *) { return SIZE_MAX; }
    static size_t overhead(tazu_channel_handler *) { return 0; }
    static void destroy(tazu_channel_handler *) {} // owned by its Fetch, which outlives the channel
    static constexpr tazu_channel_handler_vtable kVtable = {
        processRead, processWrite, incrementWindow, shutdown, window, overhead, destroy, nullptr, nullptr, nullptr};
};

class OurClient {
public:
    explicit OurClient(const Fixture &fx) {
        tazu_io_library_init(tazu_default_allocator());
        group_ = tazu_event_loop_group_new_default(tazu_default_allocator(), 1, &groupShutdown_);
        tazu_host_resolver_default_options resolverOptions{4, group_, &resolverShutdown_, nullptr};
        resolver_ = tazu_host_resolver_new_default(tazu_default_allocator(), &resolverOptions);
        tazu_client_bootstrap_options clientOptions{};
        clientOptions.event_loop_group = group_;
        clientOptions.host_resolver = resolver_;
        bootstrap_ = tazu_client_bootstrap_new(tazu_default_allocator(), &clientOptions);

        tazu_tls_ctx_options options;
        tazu_tls_ctx_options_init_default_client(&options, tazu_default_allocator());
        int rc =
            tazu_tls_ctx_options_override_default_trust_store_from_path(&options, nullptr, fx.path("root.pem").c_str());
        ctx_ = rc == 0 ? tazu_tls_client_ctx_new(tazu_default_allocator(), &options) : nullptr;
        tazu_tls_ctx_options_clean_up(&options);
        if (bootstrap_ == nullptr || ctx_ == nullptr) {
            tearDown();
            throw std::runtime_error("client set-up");
        }
    }
    ~OurClient() { tearDown(); }

    // Connects, negotiates, asks for |file| and reads until the server's close_notify ends the channel. Returns the
    // wall time and this process's CPU time (the loop thread does the work; the others sleep), and the bytes read.
    // With no |file|, only connects, negotiates and closes.
    Result fetch(uint32_t port, const char *file, size_t *count, size_t *reads = nullptr) {
        // Kept until the loops are gone: the channel outlives the shutdown callback that ends the wait.
        fetches_.push_back(std::make_unique<Fetch>());
        Fetch &f = *fetches_.back();
        f.request = file != nullptr ? request(file) : std::string();
        tazu_tls_connection_options_init_from_ctx(&f.tls, ctx_);
        tazu_byte_cursor name = tazu_byte_cursor_from_c_str("localhost");
        tazu_tls_connection_options_set_server_name(&f.tls, tazu_default_allocator(), &name);
        tazu_tls_connection_options_set_callbacks(&f.tls, onNegotiated, nullptr, nullptr, &f);
        f.sink.base.vtable = &SinkHandler::kVtable;
        f.sink.base.alloc = tazu_default_allocator();
        f.sink.base.impl = &f.sink;

        tazu_socket_options socket{};
        socket.type = TAZU_SOCKET_STREAM;
        socket.domain = TAZU_SOCKET_IPV4;
        socket.connect_timeout_ms = 3000;
        tazu_socket_channel_bootstrap_options connect{};
        connect.bootstrap = bootstrap_;
        connect.host_name = "127.0.0.1";
        connect.port = port;
        connect.socket_options = &socket;
        connect.setup_callback = onSetup;
        connect.shutdown_callback = onShutdown;
        connect.user_data = &f;

        rusage u0{}, u1{};
        getrusage(RUSAGE_SELF, &u0);
        auto t0 = Clock::now();
        bool started = tazu_client_bootstrap_new_socket_channel(&connect) == 0;
        bool ended = started && f.done.wait(kTransferLimit);
        auto t1 = Clock::now();
        getrusage(RUSAGE_SELF, &u1);
        if (started && !ended && f.channel) {
            tazu_channel_shutdown(f.channel, 0); // a stuck transfer: end it before |f| goes
            f.done.wait();
        }
        if (!ended || f.error != 0)
            throw std::runtime_error("our client failed with error " + std::to_string(f.error));
        *count = f.sink.received;
        if (reads)
            *reads = f.sink.reads;
        return {seconds(t1 - t0), cpuSeconds(u1) - cpuSeconds(u0)};
    }

private:
    struct Fetch {
        ~Fetch() { tazu_tls_connection_options_clean_up(&tls); }
        tazu_tls_connection_options tls{};
        SinkHandler sink;
        std::string request; // none: the channel closes once negotiated
        tazu_channel *channel = nullptr;
        tazu_channel_slot *appSlot = nullptr;
        tazu_channel_task sendTask{};
        std::atomic<int> error{0};
        Latch done;
    };

    static void fail(Fetch *f, int error) {
        if (f->error == 0)
            f->error = error != 0 ? error : -1;
        tazu_channel_shutdown(f->channel, f->error);
    }
    static void onSetup(tazu_client_bootstrap *, int error, tazu_channel *channel, void *ud) {
        auto *f = static_cast<Fetch *>(ud);
        if (error) {
            f->error = error;
            f->done.set(); // no channel, so no shutdown callback
            return;
        }
        f->channel = channel;
        tazu_channel_slot *first = tazu_channel_get_first_slot(channel);
        if (tazu_channel_setup_client_tls(first, &f->tls) != 0) {
            fail(f, tazu_last_error());
            return;
        }
        f->appSlot = tazu_channel_slot_new(channel);
        tazu_channel_slot_insert_end(channel, f->appSlot);
        tazu_channel_slot_set_handler(f->appSlot, &f->sink.base);
    }
    static void onNegotiated(tazu_channel_handler *, tazu_channel_slot *, int error, void *ud) {
        auto *f = static_cast<Fetch *>(ud);
        if (error) {
            fail(f, error);
            return;
        }
        // The request goes out from a task of its own rather than from inside the handler's callback.
        tazu_channel_task_init(
            &f->sendTask,
            [](tazu_channel_task *, void *arg, tazu_task_status status) {
                auto *fetch = static_cast<Fetch *>(arg);
                if (status != TAZU_TASK_STATUS_RUN_READY)
                    return;
                if (fetch->request.empty()) {
                    tazu_channel_shutdown(fetch->channel, 0);
                    return;
                }
                size_t len = fetch->request.size();
                tazu_io_message *msg =
                    tazu_channel_acquire_message_from_pool(fetch->channel, TAZU_IO_MESSAGE_APPLICATION_DATA, len);
                if (msg == nullptr || msg->message_data.capacity < len) {
                    if (msg)
                        tazu_mem_release(msg->allocator, msg);
                    fail(fetch, tazu_last_error());
                    return;
                }
                std::memcpy(msg->message_data.buffer, fetch->request.data(), len);
                msg->message_data.len = len;
                if (tazu_channel_slot_send_message(fetch->appSlot, msg, TAZU_CHANNEL_DIR_WRITE) != 0) {
                    tazu_mem_release(msg->allocator, msg);
                    fail(fetch, tazu_last_error());
                }
            },
            f,
            "tls_bench_request");
        tazu_channel_schedule_task_now(f->channel, &f->sendTask);
    }
    static void onShutdown(tazu_client_bootstrap *, int error, tazu_channel *, void *ud) {
        auto *f = static_cast<Fetch *>(ud);
        if (f->error == 0)
            f->error = error;
        f->done.set();
    }

    void tearDown() {
        if (ctx_)
            tazu_tls_ctx_release(ctx_);
        ctx_ = nullptr;
        if (bootstrap_)
            tazu_client_bootstrap_release(bootstrap_);
        bootstrap_ = nullptr;
        if (resolver_) {
            tazu_host_resolver_release(resolver_);
            resolverGone_.wait();
        }
        resolver_ = nullptr;
        if (group_) {
            tazu_event_loop_group_release(group_);
            groupGone_.wait();
        }
        group_ = nullptr;
        fetches_.clear();
        tazu_io_library_clean_up();
    }

    static void s_set(void *ud) { static_cast<Latch *>(ud)->set(); }
    Latch groupGone_;
    Latch resolverGone_;
    tazu_shutdown_callback_options groupShutdown_{s_set, &groupGone_};
    tazu_shutdown_callback_options resolverShutdown_{s_set, &resolverGone_};
    tazu_event_loop_group *group_ = nullptr;
    tazu_host_resolver *resolver_ = nullptr;
    tazu_client_bootstrap *bootstrap_ = nullptr;
    tazu_tls_ctx *ctx_ = nullptr;
    std::vector<std::unique_ptr<Fetch>> fetches_;
};

// ---- the comparison -------------------------------------------------------------------------------------------

struct Series {
    std::vector<Result> big, small;
    double fixedWall() const { return medianOf(small, &Result::wall); }
    double fixedCpu() const { return medianOf(small, &Result::cpu); }
    double netWall(size_t i) const { return big[i].wall - fixedWall(); }
    double netCpu(size_t i) const { return big[i].cpu - fixedCpu(); }
    static double medianOf(const std::vector<Result> &v, double Result::*field) {
        std::vector<double> x;
        for (const auto &r : v)
            x.push_back(r.*field);
        return median(x);
    }
};

// Our throughput over the peer's, round by round, as counters named after the peer.
void report(benchmark::State &state, const Series &ours, const Series &peer, const std::string &name) {
    std::vector<double> ratios, rates, cpuRatios;
    for (size_t i = 0; i < ours.big.size(); ++i) {
        ratios.push_back(peer.netWall(i) / ours.netWall(i));
        rates.push_back(static_cast<double>(kBigBytes) / (1 << 20) / peer.netWall(i));
        cpuRatios.push_back(ours.netCpu(i) / peer.netCpu(i));
    }
    state.counters["ratio_" + name] = median(ratios);
    state.counters["ratio_" + name + "_min"] = *std::min_element(ratios.begin(), ratios.end());
    state.counters["ratio_" + name + "_max"] = *std::max_element(ratios.begin(), ratios.end());
    state.counters["cpu_ratio_" + name] = median(cpuRatios);
    state.counters[name + "_MiB_per_s"] = median(rates);
    state.counters[name + "_fixed_ms"] = peer.fixedWall() * 1e3;
}

void BM_TlsReceiveRatio(benchmark::State &state) {
    Fixture fx;
    Server server(fx);
    OurClient client(fx);

    // Warm-up, not timed: every client must get the whole body (after the server's short header).
    auto checkBody = [](size_t got, const char *who) {
        if (got < kBigBytes || got > kBigBytes + 256)
            throw std::runtime_error(std::string(who) + " got " + std::to_string(got) + " bytes");
    };
    size_t got = 0;
    size_t reads = 0;
    client.fetch(server.port, "big.bin", &got, &reads);
    checkBody(got, "our client");
    opensslFetch(fx, server.port, "big.bin", &got);
    checkBody(got, "s_client");

    Series ours, sClient, sTime;
    auto runOurs = [&] {
        size_t n = 0;
        for (int i = 0; i < kSmallRunsPerRound; ++i)
            ours.small.push_back(client.fetch(server.port, "small.bin", &n));
        ours.big.push_back(client.fetch(server.port, "big.bin", &n));
        checkBody(n, "our client");
    };
    auto runSClient = [&] {
        for (int i = 0; i < kSmallRunsPerRound; ++i)
            sClient.small.push_back(opensslFetch(fx, server.port, "small.bin"));
        sClient.big.push_back(opensslFetch(fx, server.port, "big.bin"));
    };
    auto runSTime = [&] {
        size_t n = 0;
        sTime.small.push_back(opensslTimedFetches(server.port, "small.bin", &n));
        sTime.big.push_back(opensslTimedFetches(server.port, "big.bin", &n));
        checkBody(n, "s_time");
    };
    int round = 0;
    for (auto _ : state) {
        // Each client takes each place in turn.
        switch (round++ % 3) {
            case 0:
                runOurs();
                runSClient();
                runSTime();
                break;
            case 1:
                runSClient();
                runSTime();
                runOurs();
                break;
            default:
                runSTime();
                runOurs();
                runSClient();
                break;
        }
    }

    std::vector<double> rates;
    for (size_t i = 0; i < ours.big.size(); ++i)
        rates.push_back(static_cast<double>(kBigBytes) / (1 << 20) / ours.netWall(i));
    state.counters["ours_MiB_per_s"] = median(rates);
    state.counters["ours_fixed_ms"] = ours.fixedWall() * 1e3;
    state.counters["ours_bytes_per_read"] = static_cast<double>(kBigBytes) / static_cast<double>(reads);
    report(state, ours, sTime, "s_time");
    report(state, ours, sClient, "s_client");
}

BENCHMARK(BM_TlsReceiveRatio)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(QUORVEL_BENCH_SMOKE ? 1 : kRounds);

// `openssl s_time -new` without a request for about a second: full handshakes a second, from the connections it
// reports and the wall time of its run (its process start spread over them).
double opensslHandshakesPerSecond(uint32_t port) {
    STimeRun run = runSTime(port, {});
    std::smatch m;
    std::regex re("([0-9]+) connections in [0-9]+ real seconds");
    if (!std::regex_search(run.output, m, re) || std::stoul(m[1]) == 0)
        throw std::runtime_error("s_time failed: " + run.output);
    return static_cast<double>(std::stoul(m[1])) / run.wall;
}

void BM_TlsHandshakeRatio(benchmark::State &state) {
    Fixture fx;
    Server server(fx);
    OurClient client(fx);
    size_t none = 0;
    client.fetch(server.port, nullptr, &none); // warm-up
    auto ours = [&] {
        int handshakes = 0;
        auto t0 = Clock::now();
        do {
            client.fetch(server.port, nullptr, &none);
            ++handshakes;
        } while (Clock::now() - t0 < std::chrono::seconds(1));
        return handshakes / seconds(Clock::now() - t0);
    };
    std::vector<double> ratios, ourRates, theirRates;
    int round = 0;
    for (auto _ : state) {
        double our = 0;
        double their = 0;
        if (round++ % 2 == 0) {
            our = ours();
            their = opensslHandshakesPerSecond(server.port);
        } else {
            their = opensslHandshakesPerSecond(server.port);
            our = ours();
        }
        ratios.push_back(our / their);
        ourRates.push_back(our);
        theirRates.push_back(their);
    }
    state.counters["ratio"] = median(ratios);
    state.counters["ratio_min"] = *std::min_element(ratios.begin(), ratios.end());
    state.counters["ratio_max"] = *std::max_element(ratios.begin(), ratios.end());
    state.counters["ours_per_s"] = median(ourRates);
    state.counters["s_time_per_s"] = median(theirRates);
}

BENCHMARK(BM_TlsHandshakeRatio)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(QUORVEL_BENCH_SMOKE ? 1 : 3);

} // namespace

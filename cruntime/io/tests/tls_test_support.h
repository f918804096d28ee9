/*
 * Gives TLS tests throwaway certificates and an openssl process to talk to. Constructing Pki fills
 * a temporary folder with keys and certificates, whose paths can go into the argument list handed
 * to Peer. Peer starts the program with its standard streams on pipes, and a reader thread gathers
 * the output into a string guarded by a mutex. The waiting methods search copies of that string.
 * Both destructors clean up, so a Pki must outlive the peers that read its files.
 */
#pragma once

#include "io_test_support.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

extern char **environ;

namespace iotest {

// Certificates made with the openssl command line in a folder of the test's own.
struct Pki {
    std::filesystem::path dir;
    // True only once every openssl command has succeeded; check it before using the files.
    bool ok = false;
    std::string path(const char *name) const { return (dir / name).string(); }

    static bool run(const std::string &cmd) { return std::system((cmd + " >/dev/null 2>&1").c_str()) == 0; }

    Pki() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "tazu-tls-XXXXXX").string();
        // mkdtemp rewrites the XXXXXX in place. On failure dir stays empty, so the destructor
        // removes nothing.
        if (::mkdtemp(tmpl.data()) == nullptr)
            return;
        dir = tmpl;
        // Lets a certificate match both the name localhost and the address 127.0.0.1.
        std::ofstream(path("san.ext")) << "subjectAltName=DNS:localhost,IP:127.0.0.1\n";
        std::ofstream(path("client.ext")) << "extendedKeyUsage=clientAuth\n";
        std::string d = dir.string() + "/";
        auto root = [&](const char *name) {
            return run(
                "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=" + std::string(name) + " -keyout " + d +
                name + ".key -out " + d + name + ".pem");
        };
        // Makes a key and signing request, then signs the request with the key of ca, so that root
        // must exist first.
        auto leaf = [&](const char *name, const char *ca, const char *ext, const char *dates) {
            return run("openssl req -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -subj /CN=" + std::string(name) +
                       " -keyout " + d + name + ".key -out " + d + name + ".csr") &&
                   run("openssl x509 -req -in " + d + name + ".csr -CA " + d + ca + ".pem -CAkey " + d + ca +
                       ".key -CAcreateserial -extfile " + d + ext + " " + dates + " -out " + d + name + ".pem");
        };
        ok = root("root") && root("other") && leaf("server", "root", "san.ext", "-days 2") &&
             leaf("client", "root", "client.ext", "-days 2") &&
             // Its validity ended a day before now.
             leaf("expired", "root", "san.ext", "-days -1") &&
             run("openssl pkcs12 -export -in " + d + "client.pem -inkey " + d +
                 "client.key -passout pass:p12pass -out " + d + "client.p12");
    }
    ~Pki() {
        if (!dir.empty())
            std::filesystem::remove_all(dir);
    }
};

// openssl s_server (or s_client) with a fixed argv; output collected; ended at destruction.
struct Peer {
    pid_t pid = -1;
    int out = -1;
    int in = -1;
    std::thread reader;
    std::mutex mutex;
    std::string output;

    explicit Peer(const std::vector<std::string> &args, const std::string &cwd = "") {
        int outPipe[2], inPipe[2];
        if (pipe(outPipe) || pipe(inPipe))
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
        posix_spawn_file_actions_adddup2(&actions, outPipe[1], 2);
        posix_spawn_file_actions_adddup2(&actions, inPipe[0], 0);
        posix_spawn_file_actions_addclose(&actions, outPipe[0]);
        posix_spawn_file_actions_addclose(&actions, inPipe[1]);
        if (!cwd.empty())
            posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
        std::vector<char *> argv;
        // The pointers borrow from args, which outlives the spawn call.
        for (const auto &a : args)
            argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        // The parent must drop its copy of the write end, or read would never report end of file
        // and the join in the destructor would hang. After a failed spawn this also ends the
        // reader at once.
        close(outPipe[1]);
        close(inPipe[0]);
        out = outPipe[0];
        in = inPipe[1];
        // stdin stays open and idle: s_server would end its session at end of input.
        reader = std::thread([this] {
            char buf[65536];
            for (;;) {
                // Blocks without the lock, so text() stays usable while the peer is silent.
                ssize_t n = read(out, buf, sizeof buf);
                if (n <= 0)
                    break;
                std::lock_guard<std::mutex> lock(mutex);
                output.append(buf, static_cast<size_t>(n));
            }
        });
    }
    ~Peer() {
        // Killing first closes the child's end of the pipe, which lets the reader finish; out is
        // closed only after the join because the reader still uses it.
        kill();
        if (reader.joinable())
            reader.join();
        if (out >= 0)
            close(out);
        if (in >= 0)
            close(in);
    }
    void kill() {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            // Reaps the child; resetting pid then makes a later call, such as the destructor's, do
            // nothing.
            waitpid(pid, nullptr, 0);
            pid = -1;
        }
    }
    std::string text() {
        std::lock_guard<std::mutex> lock(mutex);
        return output;
    }
    // The port of an "ACCEPT host:port" line, 0 when none came in time.
    uint32_t acceptPort() {
        uint32_t port = 0;
        // The greedy match runs to the last colon followed by digits, so "ACCEPT [::]:4433" yields
        // 4433.
        std::regex re("ACCEPT [^\\n]*:([0-9]+)");
        (void)Signal::waitFor([&] {
            std::smatch m;
            // A named copy is needed because the match results point into it.
            std::string t = text();
            if (std::regex_search(t, m, re))
                port = static_cast<uint32_t>(std::stoul(m[1]));
            return port != 0;
        });
        return port;
    }
    bool waitForText(const std::string &needle, std::chrono::milliseconds limit = std::chrono::milliseconds(10000)) {
        // Searches everything collected so far, so text that arrived before the call also counts.
        return Signal::waitFor([&] { return text().find(needle) != std::string::npos; }, limit);
    }
};

} // namespace iotest

#pragma once

// What the program's processes share with the ones it starts: what of this process's own the processes below it
// (WebKit's network and web processes) hold, found by their ids through the parent ids in /proc; the descriptors of
// this process a child would inherit are platform::core::inheritableDescriptors().

#include "platform/core/CloseOnExec.h"
#include "platform/foundation/FileIO.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>
#include <unistd.h>

namespace app::guitests {

// One open descriptor of a process and what it points at ("/path", "socket:[N]", "pipe:[N]", ...).
struct OpenDescriptor {
    int fd = -1;
    std::string target;
};

// The descriptors |pid| holds, or none when /proc does not show them (the process is gone).
inline std::vector<OpenDescriptor> openDescriptors(pid_t pid) {
    namespace fs = std::filesystem;
    std::vector<OpenDescriptor> out;
    std::error_code error;
    const fs::path folder = fs::path("/proc") / std::to_string(pid) / "fd";
    for (auto it = fs::directory_iterator(folder, error); !error && it != fs::directory_iterator();
         it.increment(error)) {
        std::error_code unreadable;
        const auto target = fs::read_symlink(it->path(), unreadable);
        if (!unreadable) {
            out.push_back({std::stoi(it->path().filename().string()), target.string()});
        }
    }
    std::sort(out.begin(), out.end(), [](const auto &a, const auto &b) { return a.fd < b.fd; });
    return out;
}

// The descriptors WebKit's own code keeps open in this process (the UI process) without close-on-exec, which no
// code of ours can open otherwise: the random source of JavaScriptCore's WTF (/dev/urandom) and the files its memory
// pressure monitor reads (/proc/meminfo, /proc/zoneinfo, this process's cgroup and the cgroup's memory figures).
// Read-only handles on files of the system that every process may open; neither a file of the profile nor a socket.
inline bool keptByWebKitItself(const std::string &target) {
    const auto digits = [](std::string_view text) {
        return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    const std::string_view path = target;
    return path == "/dev/urandom" || path == "/proc/meminfo" || path == "/proc/zoneinfo" ||
           (path.starts_with("/proc/") && path.ends_with("/cgroup") && digits(path.substr(6, path.size() - 6 - 7))) ||
           path.starts_with("/sys/fs/cgroup/");
}

// The parent id of |pid| from /proc/<pid>/stat, or -1. The name in parentheses may hold blanks and parentheses: the
// fields after it start past its last ')'.
inline pid_t parentOf(pid_t pid) {
    std::string stat;
    if (platform::foundation::readFile("/proc/" + std::to_string(pid) + "/stat", stat)) {
        return -1;
    }
    const auto close = stat.rfind(')');
    if (close == std::string::npos || close + 4 >= stat.size()) {
        return -1;
    }
    // ") S 1234 ...": the state, then the parent id.
    const auto from = stat.find(' ', close + 2);
    return from == std::string::npos ? -1 : static_cast<pid_t>(std::atol(stat.c_str() + from + 1));
}

// The processes below |pid|: its children, theirs, and so on.
inline std::set<pid_t> descendantsOf(pid_t pid) {
    namespace fs = std::filesystem;
    std::vector<std::pair<pid_t, pid_t>> parents;
    std::error_code error;
    for (auto it = fs::directory_iterator("/proc", error); !error && it != fs::directory_iterator();
         it.increment(error)) {
        const auto name = it->path().filename().string();
        if (!name.empty() && std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            const auto id = static_cast<pid_t>(std::stol(name));
            parents.emplace_back(id, parentOf(id));
        }
    }
    std::set<pid_t> below;
    for (std::set<pid_t> level{pid}; !level.empty();) {
        std::set<pid_t> next;
        for (const auto &[id, parent] : parents) {
            if (level.count(parent) != 0 && below.insert(id).second) {
                next.insert(id);
            }
        }
        level = std::move(next);
    }
    return below;
}

// What the processes below this one, but for |own| and what lies below them (the test's own peers), hold of this
// process's: files under |profile| outside its folders |allowed| (a web engine's data and cache), and sockets this
// process holds too (the same socket, not its peer). One line a descriptor, "<pid> fd <n> -> <target>"; |checked|
// counts the processes whose descriptors were read.
inline std::vector<std::string> sharedWithProcessesBelow(
    const std::set<pid_t> &own,
    const std::filesystem::path &profile,
    const std::vector<std::filesystem::path> &allowed,
    int &checked) {
    std::set<std::string> sockets;
    for (const auto &open : openDescriptors(::getpid())) {
        if (open.target.rfind("socket:", 0) == 0) {
            sockets.insert(open.target);
        }
    }
    std::set<pid_t> skipped;
    for (const pid_t peer : own) {
        skipped.insert(peer);
        const auto below = descendantsOf(peer);
        skipped.insert(below.begin(), below.end());
    }
    const auto under = [](const std::string &path, const std::filesystem::path &folder) {
        const std::string prefix = folder.string() + "/";
        return path.rfind(prefix, 0) == 0;
    };
    std::vector<std::string> out;
    checked = 0;
    for (const pid_t child : descendantsOf(::getpid())) {
        if (skipped.count(child) != 0) {
            continue;
        }
        const auto held = openDescriptors(child);
        if (held.empty()) {
            continue;
        }
        ++checked;
        for (const auto &open : held) {
            const bool profileFile =
                under(open.target, profile) && std::none_of(allowed.begin(), allowed.end(), [&](const auto &folder) {
                    return under(open.target, folder);
                });
            if (profileFile || sockets.count(open.target) != 0) {
                out.push_back(std::to_string(child) + " fd " + std::to_string(open.fd) + " -> " + open.target);
            }
        }
    }
    return out;
}

// The lines of |descriptors| (platform::core::inheritableDescriptors()), "fd <n> -> <target>", for a failure's message.
inline std::string listed(const std::vector<platform::core::InheritableDescriptor> &descriptors) {
    std::string out;
    for (const auto &open : descriptors) {
        out += "fd " + std::to_string(open.fd) + " -> " + open.target + "\n";
    }
    return out;
}

} // namespace app::guitests

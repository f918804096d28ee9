/*
 * Puts a pipe in the place of an open descriptor and pumps what arrives to a handler on a reader
 * thread. A joinable reader_ is the sign that a redirection is active, and both open() and close()
 * test it first. The write end stays open in this object, so the reader cannot count on end of
 * file; an eventfd tells it to finish.
 */
#include "StandardErrorPipe.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <system_error>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace app {

namespace {

// Builds the exception from errno as it stands at the call, so failure paths that close
// descriptors first save errno and put it back.
[[noreturn]] void raise(const char *what) {
    throw std::system_error(errno, std::generic_category(), what);
}

// Setting fd to -1 makes a second call harmless, which the destructor relies on after close().
void closeDescriptor(int &fd) {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

} // namespace

StandardErrorPipe::StandardErrorPipe() {
    int ends[2];
    // The read end never blocks, so the reader can drain the pipe and stop when asked.
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        raise("pipe2");
    }
    readEnd_ = ends[0];
    writeEnd_ = ends[1];
    if (::fcntl(readEnd_, F_SETFL, O_NONBLOCK) != 0) {
        int saved = errno;
        closeDescriptor(readEnd_);
        closeDescriptor(writeEnd_);
        errno = saved;
        raise("fcntl");
    }
}

StandardErrorPipe::~StandardErrorPipe() {
    close();
    closeDescriptor(readEnd_);
    closeDescriptor(writeEnd_);
}

void StandardErrorPipe::open(int descriptor, ChunkHandler handler) {
    if (reader_.joinable()) {
        return;
    }
    wake_ = ::eventfd(0, EFD_CLOEXEC);
    if (wake_ < 0) {
        raise("eventfd");
    }
    // This duplicate must be taken before dup2() replaces the descriptor, since close() restores
    // the old target from it.
    savedDescriptor_ = ::fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
    if (savedDescriptor_ < 0) {
        int saved = errno;
        closeDescriptor(wake_);
        errno = saved;
        raise("fcntl(F_DUPFD_CLOEXEC)");
    }
    if (::dup2(writeEnd_, descriptor) < 0) {
        int saved = errno;
        closeDescriptor(savedDescriptor_);
        closeDescriptor(wake_);
        errno = saved;
        raise("dup2");
    }
    descriptor_ = descriptor;
    handler_ = std::move(handler);
    reader_ = std::thread([this] {
        ::pthread_setname_np(::pthread_self(), "quorvel-stderr");
        readUntilWoken();
    });
}

void StandardErrorPipe::close() {
    if (!reader_.joinable()) {
        return;
    }
    // Everything written before this line is in the pipe; the reader hands it over before it stops.
    ::dup2(savedDescriptor_, descriptor_);
    // With the descriptor restored first, new output goes to the old target, and the reader has a
    // finite rest to drain once it is woken.
    closeDescriptor(savedDescriptor_);
    const std::uint64_t one = 1;
    (void)!::write(wake_, &one, sizeof one);
    reader_.join();
    closeDescriptor(wake_);
    descriptor_ = -1;
}

void StandardErrorPipe::readUntilWoken() {
    std::array<std::uint8_t, 65536> buffer{};
    bool woken = false;
    while (true) {
        // The eventfd counter is never read back and so stays readable. After the wake it is left
        // out of the poll, and the zero time-out then returns 0 as soon as the pipe is empty,
        // which ends the loop.
        std::array<pollfd, 2> fds{pollfd{readEnd_, POLLIN, 0}, pollfd{wake_, POLLIN, 0}};
        // Once woken, only what is already in the pipe is read.
        int ready = ::poll(fds.data(), woken ? 1 : 2, woken ? 0 : -1);
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0) {
            return;
        }
        if (!woken && (fds[1].revents & POLLIN) != 0) {
            woken = true;
        }
        if ((fds[0].revents & (POLLIN | POLLHUP)) == 0) {
            continue;
        }
        ssize_t got = ::read(readEnd_, buffer.data(), buffer.size());
        if (got > 0) {
            // Nothing may leave the thread; a handler that fails loses its chunk, never the process.
            try {
                handler_(std::span<const std::uint8_t>(buffer.data(), static_cast<std::size_t>(got)));
            } catch (...) {
            }
        } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
            return;
        }
    }
}

std::string StandardErrorPipe::chunkText(std::span<const std::uint8_t> chunk) {
    // The limit is 0x80, so DEL (0x7f) still counts as text; an empty chunk gives an empty string.
    if (std::all_of(chunk.begin(), chunk.end(), [](std::uint8_t byte) { return byte < 0x80; })) {
        return std::string(chunk.begin(), chunk.end());
    }
    return "<Non-ascii data of size" + std::to_string(chunk.size()) + ">\n";
}

} // namespace app

#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <thread>

namespace app {

// Carries what is written to a descriptor (standard error in the program) into a handler: the write end of a
// pipe is duplicated onto the descriptor, and a thread of ours reads the read end, handing over each chunk as it
// was read. close() puts the descriptor back as it was, hands over what was still in the pipe and ends the
// thread, in bounded time even while a child process still holds the write end. Made and closed on one thread.
class StandardErrorPipe {
public:
    using ChunkHandler = std::function<void(std::span<const std::uint8_t> chunk)>;

    // Makes the pipe; throws std::system_error when the system has none to give.
    StandardErrorPipe();
    ~StandardErrorPipe();
    StandardErrorPipe(const StandardErrorPipe &) = delete;
    StandardErrorPipe &operator=(const StandardErrorPipe &) = delete;

    // Redirects |descriptor| into the pipe and starts the reader, which calls |handler| on its own thread. Once;
    // throws std::system_error when the descriptor cannot be redirected (nothing is then changed).
    void open(int descriptor, ChunkHandler handler);
    // Undoes open(); does nothing before it or a second time.
    void close();

    // The text of a chunk: the bytes when all are ASCII, else "<Non-ascii data of size" + the byte count + ">\n".
    [[nodiscard]] static std::string chunkText(std::span<const std::uint8_t> chunk);

private:
    void readUntilWoken();

    int readEnd_ = -1;
    int writeEnd_ = -1;
    int wake_ = -1;
    int descriptor_ = -1;
    int savedDescriptor_ = -1;
    ChunkHandler handler_;
    std::thread reader_;
};

} // namespace app

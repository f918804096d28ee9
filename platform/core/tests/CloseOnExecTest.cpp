#include "platform/core/CloseOnExec.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace {

using platform::core::closingOnExecWhatItOpens;
using platform::core::InheritableDescriptor;

bool closeOnExec(int fd) {
    const int flags = ::fcntl(fd, F_GETFD);
    return flags >= 0 && (flags & FD_CLOEXEC) != 0;
}

// What a library's call opens without close-on-exec gets it, when it is the library's kind; what was open before,
// and what the library does not open, keep their flags.
TEST(CloseOnExec, GivesItToWhatTheCallOpenedOfItsKindOnly) {
    int before[2];
    ASSERT_EQ(::pipe(before), 0);
    int opened[2] = {-1, -1};
    int other = -1;
    const bool returned = closingOnExecWhatItOpens(
        [&] {
            // A library's own pipe, and a descriptor of another kind opened meanwhile (another thread's).
            other = ::eventfd(0, 0);
            return ::pipe(opened) == 0;
        },
        [](const InheritableDescriptor &descriptor) { return descriptor.target.rfind("pipe:", 0) == 0; });
    ASSERT_TRUE(returned) << "the call's own answer";
    ASSERT_GE(other, 0);

    struct Case {
        const char *what;
        int fd;
        bool closesOnExec;
    };
    for (const Case &c : {
             Case{"the call's pipe, read end", opened[0], true},
             Case{"the call's pipe, write end", opened[1], true},
             Case{"a pipe open before", before[0], false},
             Case{"another kind of descriptor", other, false},
         }) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(closeOnExec(c.fd), c.closesOnExec);
    }
    for (int fd : {before[0], before[1], opened[0], opened[1], other}) {
        ::close(fd);
    }
}

} // namespace

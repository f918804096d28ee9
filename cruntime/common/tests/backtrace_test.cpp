/*
 * Prints backtraces to a temporary file and checks how the text begins, with and without signal
 * information. Only the beginning is compared in full, because the frames depend on the build and
 * the platform.
 */
#include <tazu/common/backtrace.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

namespace {

// Passes the siginfo_t pointer, or null for no signal, to the printer. The rewind is needed
// because writing leaves the position at the end.
std::string PrintToString(void *call_site_data) {
    FILE *file = std::tmpfile();
    EXPECT_NE(file, nullptr);
    tazu_backtrace_print(file, call_site_data);
    std::rewind(file);
    std::string text;
    char chunk[512];
    size_t n = 0;
    while ((n = std::fread(chunk, 1, sizeof(chunk), file)) > 0) {
        text.append(chunk, n);
    }
    std::fclose(file);
    return text;
}

const std::string kBanner(80, '#');

TEST(Backtrace, WithoutSignalStartsWithTheBanner) {
    const std::string text = PrintToString(nullptr);
    // Searching backwards from position 0 can match only at the start. The header takes 175 bytes,
    // so the size check below requires further text.
    EXPECT_EQ(text.rfind(kBanner + "\nStack trace:\n" + kBanner + "\n", 0), 0u) << text;
    // At least this test's own frame follows the banner.
    EXPECT_GT(text.size(), 2 * kBanner.size() + 16);
}

TEST(Backtrace, SegmentationFaultInformationComesFirst) {
    siginfo_t info;
    std::memset(&info, 0, sizeof(info));
    info.si_signo = SIGSEGV;
    info.si_errno = 0;
    info.si_addr = reinterpret_cast<void *>(0x1234);
    const std::string text = PrintToString(&info);
    char address[64];
    std::snprintf(address, sizeof(address), "  SIGSEGV @ 0x%p\n", info.si_addr);
    EXPECT_EQ(text.rfind(std::string("Signal received: 11, errno: 0\n") + address + kBanner, 0), 0u) << text;
}

TEST(Backtrace, OtherSignalsPrintOnlyTheSignalLine) {
    siginfo_t info;
    std::memset(&info, 0, sizeof(info));
    info.si_signo = SIGABRT;
    info.si_errno = 5;
    const std::string text = PrintToString(&info);
    EXPECT_EQ(text.rfind("Signal received: 6, errno: 5\n" + kBanner, 0), 0u) << text;
}

} // namespace

/*
 * Tests how platform::core turns failures into text and how guardCallback() keeps an exception
 * from leaving a callback. Two Error classes supply the failures, one with a usable description
 * and one whose description throws. The CallbackGuardTest fixture installs record() as the
 * reporter, which appends to g_reported, and the tests compare that list with the entries they
 * expect. The last test replaces the reporter to reach the paths that write to standard error.
 */
#include "platform/core/CallbackGuard.h"
#include "platform/core/Error.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace platform::core;

class PortalDown final : public Error {
public:
    [[nodiscard]] std::string description() const override { return "the portal is down"; }
};

// Drives the fallback: when description() throws, what() must still answer, with the fixed text
// "platform::core::Error".
class Unspeakable final : public Error {
public:
    [[nodiscard]] std::string description() const override { throw std::runtime_error("no words"); }
};

// What the guard reported, one "<callback>|<failure>" entry per failure.
std::vector<std::string> g_reported;

// Both arguments are views, so their text is copied into the entry and does not depend on what
// they point to after the call.
void record(std::string_view callback, std::string_view failure) {
    g_reported.push_back(std::string(callback) + "|" + std::string(failure));
}

class CallbackGuardTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The list is a global that outlives each test, so entries of an earlier one are dropped
        // first.
        g_reported.clear();
        setCallbackFailureReporter(record);
    }
    // Also removes a reporter that a test put in place of record(), so that it does not stay for
    // later tests.
    void TearDown() override { setCallbackFailureReporter(nullptr); }
};

TEST(Error, WhatIsTheDescriptionAndSurvivesADescriptionThatThrows) {
    PortalDown down;
    EXPECT_STREQ(down.what(), "the portal is down");
    // Goes through the standard base class, as a handler that catches std::exception would.
    const std::exception &asStandard = down;
    EXPECT_STREQ(asStandard.what(), "the portal is down");
    EXPECT_STREQ(Unspeakable().what(), "platform::core::Error");
}

TEST(DescribeFailure, NamesEachKindOfFailureAndTheCallersUnknown) {
    struct Case {
        const char *name;
        std::exception_ptr failure;
        std::string want;
        // Differs from |want| only where the failure has no text of its own: a thrown int and a
        // null exception_ptr.
        std::string wantWithOwnUnknown;
    };
    const Case cases[] = {
        {"our error", std::make_exception_ptr(PortalDown()), "the portal is down", "the portal is down"},
        {"a description that throws",
         std::make_exception_ptr(Unspeakable()),
         "platform::core::Error",
         "platform::core::Error"},
        {"a standard exception", std::make_exception_ptr(std::runtime_error("disk full")), "disk full", "disk full"},
        {"anything else", std::make_exception_ptr(42), "unknown exception", "unknown error"},
        {"none", std::exception_ptr(), "unknown exception", "unknown error"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(describeFailure(c.failure), c.want);
        EXPECT_EQ(describeFailure(c.failure, "unknown error"), c.wantWithOwnUnknown);
    }
}

TEST_F(CallbackGuardTest, ReturnsTheBodysAnswerOrTheNeutralOneAndReportsEachFailureOnce) {
    struct Case {
        const char *name;
        std::function<int()> body;
        int want;
        std::vector<std::string> reported;
    };
    // The throwing rows expect -1, the neutral answer given to guardCallback(), while 7 can come
    // only from the body. Their lambdas spell out "-> int" because a body that only throws would
    // be deduced as void and would not fit std::function<int()>.
    const Case kCases[] = {
        {"no failure", [] { return 7; }, 7, {}},
        {"our error: its description", []() -> int { throw PortalDown(); }, -1, {"cb|the portal is down"}},
        {"standard exception: what()", []() -> int { throw std::out_of_range("index 9"); }, -1, {"cb|index 9"}},
        {"anything else", []() -> int { throw 42; }, -1, {"cb|unknown exception"}},
        {"a description that throws", []() -> int { throw Unspeakable(); }, -1, {"cb|platform::core::Error"}},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.name);
        // SetUp() runs once for the whole test, but each row compares the complete list.
        g_reported.clear();
        EXPECT_EQ(guardCallback("cb", -1, c.body), c.want);
        EXPECT_EQ(g_reported, c.reported);
    }
}

TEST_F(CallbackGuardTest, GuardsCallbacksWithoutAnAnswer) {
    int runs = 0;
    guardCallback("quiet", [&] { ++runs; });
    guardCallback("loud", [&] {
        ++runs;
        throw std::runtime_error("boom");
    });
    // Both bodies ran: the second counts before it throws, and its exception does not reach the
    // test.
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(g_reported, (std::vector<std::string>{"loud|boom"}));
}

TEST_F(CallbackGuardTest, WithoutAReporterWritesOneLineToStandardErrorAndAThrowingReporterIsContained) {
    setCallbackFailureReporter(nullptr);
    ::testing::internal::CaptureStderr();
    guardCallback("A GTK clicked handler", [] { throw PortalDown(); });
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "A GTK clicked handler threw: the portal is down\n");

    setCallbackFailureReporter([](std::string_view, std::string_view) { throw std::runtime_error("reporter"); });
    ::testing::internal::CaptureStderr();
    // A reporter that throws must not change the answer, so the neutral 3 still comes back. The
    // line written then names the callback but neither of the two failures.
    EXPECT_EQ(guardCallback("policy", 3, []() -> int { throw PortalDown(); }), 3);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "policy threw, and the failure could not be reported\n");
}

} // namespace

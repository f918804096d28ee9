/*
 * Exercises helpers for header values, encodings, paths and numbers, then a concurrent page mapper
 * and a locked value box. Table-driven tests feed each input to a helper and compare the result
 * with literal text; two small wrappers turn thrown errors into plain values for the same kind of
 * comparison. Base64, percent-encoding and number texts are held against Python instead: one line
 * goes out per value, and the answers are read back in the same order. The concurrency tests start
 * eight threads and join them before checking the final state.
 */
#include "clientruntime/AsyncCompactMap.h"
#include "clientruntime/ClientError.h"
#include "clientruntime/HeaderDeserializationError.h"
#include "clientruntime/HeaderListValues.h"
#include "clientruntime/Indirect.h"
#include "clientruntime/NumberUtilities.h"
#include "clientruntime/TextUtilities.h"

#include "platform/async/ResumeOn.h"
#include "platform/async/SyncWait.h"
#include "platform/async/ThreadPool.h"
#include "platform/testing/Python.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace clientruntime;
using Strings = std::vector<std::string>;

// Turns a failure into text that one expectation can compare. An exception that is not a
// platform::core::Error passes through to the calling test. A normal return gives the marker "no
// failure", so a missing error shows up as a text mismatch.
template <typename F> std::string failureText(F &&f) {
    try {
        f();
    } catch (const platform::core::Error &error) {
        return error.description();
    }
    return "no failure";
}

template <typename F> std::optional<HeaderDeserializationError::Case> headerFailure(F &&f) {
    try {
        f();
    } catch (const HeaderDeserializationError &error) {
        return error.errorCase();
    }
    return std::nullopt;
}

// White space at either end, a comma, a double quote or a parenthesis brings on the quotes. A
// backslash alone does not, so back\slash stays as it is; once a comma calls for quotes the
// backslash is doubled too, because inside quotes it is read as an escape. Empty text gets no
// quotes.
TEST(HeaderListValues, QuotesOnlyWhatNeedsIt) {
    const std::pair<const char *, const char *> kCases[] = {
        {"plain", "plain"},
        {"inner space", "inner space"},
        {" leading", "\" leading\""},
        {"trailing\n", "\"trailing\n\""},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"(x)", "\"(x)\""},
        {"back\\slash", "back\\slash"},
        {"back\\slash,", "\"back\\\\slash,\""},
        {"", ""},
    };
    for (const auto &[in, want] : kCases) {
        SCOPED_TRACE(in);
        EXPECT_EQ(quoteHeaderValue(in), want);
    }
}

// Blanks around an element are dropped, and quotes protect a comma inside it. An empty stretch
// between commas counts, so a,,b gives three elements, but nothing after the last comma adds none,
// so a,b, gives two. An empty header gives an empty list, whereas a bare pair of quotes gives one
// empty text.
TEST(HeaderListValues, SplitsQuotedAndPlainElements) {
    struct Case {
        const char *in;
        Strings want;
    };
    const Case kCases[] = {
        {"", {}},
        {"a", {"a"}},
        {" a , b ", {"a", "b"}},
        {"a,b,", {"a", "b"}},
        {"a,,b", {"a", "", "b"}},
        {"\"a,b\", c", {"a,b", "c"}},
        {"\"say \\\"hi\\\"\",x", {"say \"hi\"", "x"}},
        {"\"back\\\\slash\"", {"back\\slash"}},
        {"\"\"", {""}},
        {"\"a\"  \t, b", {"a", "b"}},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(splitHeaderListValues(std::string(c.in)), c.want);
    }
    EXPECT_EQ(splitHeaderListValues(std::nullopt), std::nullopt);
}

// The inputs cover text right after a closing quote, a quote that is never closed, a final quote
// that is escaped and so does not close, and a backslash with nothing after it. The error carries
// the whole header, not just the element at fault.
TEST(HeaderListValues, MalformedQuotingFailsWithTheWholeHeader) {
    for (const char *in : {"\"a\"b, c", "\"open, b", "x, \"a\\\"", "\"a\\"}) {
        SCOPED_TRACE(in);
        try {
            (void)splitHeaderListValues(std::string(in));
            ADD_FAILURE() << "split";
        } catch (const HeaderDeserializationError &error) {
            EXPECT_EQ(error.errorCase(), HeaderDeserializationError::Case::invalidStringHeaderList);
            EXPECT_EQ(error.description(), std::string("Invalid HTTP Header List with Strings: ") + in);
        }
    }
}

// An HTTP date has a comma of its own after the weekday, so two dates hold three commas and the
// second one separates them. Parts of a split list come back trimmed, but a single date is
// returned untouched, leading blank included, and empty text gives one empty element.
TEST(HeaderListValues, SplitsHttpDatesAtEverySecondComma) {
    const std::string one = "Mon, 16 Dec 2019 23:48:18 GMT";
    const std::string two = "Tue, 17 Dec 2019 23:48:18 GMT";
    EXPECT_EQ(splitHttpDateHeaderListValues(one + ", " + two), (Strings{one, two}));
    EXPECT_EQ(splitHttpDateHeaderListValues(one + "," + two + " ,  " + one), (Strings{one, two, one}));
    EXPECT_EQ(splitHttpDateHeaderListValues(" " + one), Strings{" " + one});
    EXPECT_EQ(splitHttpDateHeaderListValues(std::string()), Strings{""});
    EXPECT_EQ(splitHttpDateHeaderListValues(std::nullopt), std::nullopt);
    // A list of n dates holds 2n - 1 commas, so an even count above zero cannot be one. The first
    // text has two commas; the second has four, one inside each date and two between the parts.
    for (const std::string &even : {std::string("a, b, c"), one + ", " + two + ", x"}) {
        SCOPED_TRACE(even);
        EXPECT_EQ(
            headerFailure([&] { (void)splitHttpDateHeaderListValues(even); }),
            HeaderDeserializationError::Case::invalidTimestampHeaderList);
    }
    EXPECT_EQ(
        HeaderDeserializationError(HeaderDeserializationError::Case::invalidTimestampHeaderList, "x, y, z")
            .errorDescription(),
        "Invalid HTTP Header List with Timestamps: x, y, z");
}

TEST(HeaderListValues, ErrorTextsNameTheirCase) {
    using Case = HeaderDeserializationError::Case;
    const std::pair<Case, const char *> kCases[] = {
        {Case::invalidTimestampHeaderList, "Invalid HTTP Header List with Timestamps: h"},
        {Case::invalidTimestampHeader, "Invalid HTTP Header with Timestamp: h"},
        {Case::invalidBooleanHeaderList, "Invalid HTTP Header List with Booleans: h"},
        {Case::invalidNumbersHeaderList, "Invalid HTTP Header List with Booleans: h"},
        {Case::invalidStringHeaderList, "Invalid HTTP Header List with Strings: h"},
    };
    for (const auto &[errorCase, want] : kCases) {
        EXPECT_EQ(HeaderDeserializationError(errorCase, "h").errorDescription(), want);
    }
}

// Random texts over the characters that matter to quoting, quoted and joined, split back to the same list.
TEST(HeaderListValues, QuotedRandomTextsSplitBackToTheSameList) {
    std::mt19937 random(68);
    const std::string alphabet = "ab ,\"\\()\t\n=;";
    for (int round = 0; round < 2000; ++round) {
        Strings list(1 + random() % 5);
        for (std::string &text : list) {
            // At least one character, because empty text is written as nothing: a list of one
            // empty text would join to an empty header and split back to an empty list.
            const std::size_t length = 1 + random() % 8;
            for (std::size_t i = 0; i < length; ++i) {
                text += alphabet[random() % alphabet.size()];
            }
        }
        std::string joined;
        for (std::size_t i = 0; i < list.size(); ++i) {
            joined += (i == 0 ? "" : ",") + quoteHeaderValue(list[i]);
        }
        SCOPED_TRACE(joined);
        ASSERT_EQ(splitHeaderListValues(joined), list);
    }
}

TEST(TextUtilities, Base64AgreesWithPythonAndRefusesWhatIsNotBase64) {
    const Strings texts = {"", "f", "fo", "foo", "foobar", "h\xC3\xA9llo w\xC3\xB6rld", std::string(100, 'z')};
    std::string input;
    for (const std::string &text : texts) {
        // Hex keeps a text on one line whatever bytes it holds. Empty text becomes an empty line
        // that still gets an answer, since the script drops only the last piece, the one after the
        // final line break.
        input += testsupport::hexEncoded(text) + "\n";
    }
    const auto python = testsupport::runPython(
        "import base64, sys\n"
        "for line in open(sys.argv[1]).read().split('\\n')[:-1]:\n"
        "    print(base64.b64encode(bytes.fromhex(line)).decode())\n",
        input);
    ASSERT_EQ(python.status, 0);
    std::istringstream lines(python.out);
    for (const std::string &text : texts) {
        std::string want;
        std::getline(lines, want);
        SCOPED_TRACE(text);
        EXPECT_EQ(base64EncodedString(text), want);
        EXPECT_EQ(base64DecodedString(want), text);
    }
    EXPECT_EQ(failureText([] { (void)base64EncodedString("\xFF\xFE"); }), "Failed to base64 encode a string");
    // Not base64 (white space, a missing pad, text after the pad, the URL alphabet), or bytes that are not UTF-8.
    for (const char *bad : {"Zm9v YmFy", "Zm9vYg", "Zm9v\n", "Zg==Zg==", "-_-_", "//79", "not base64!"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(failureText([&] { (void)base64DecodedString(bad); }), "Failed to decode a base64 encoded string");
    }
}

// The script prints two lines per text, first with the slash encoded, then with it kept, and the
// loop must read them in that order. The flag true matches the first line and false the second.
// Naming the safe characters replaces Python's default, which would keep the slash both times.
TEST(TextUtilities, PercentEncodingAgreesWithPythonsQuote) {
    const Strings texts = {"a/b c", "~._-", "100%", "h\xC3\xA9llo/w\xC3\xB6rld?x=1&y=2#f", "+:@!$'()*,;=[]", ""};
    std::string input;
    for (const std::string &text : texts) {
        input += testsupport::hexEncoded(text) + "\n";
    }
    const auto python = testsupport::runPython(
        "import sys, urllib.parse\n"
        "for line in open(sys.argv[1]).read().split('\\n')[:-1]:\n"
        "    raw = bytes.fromhex(line)\n"
        "    print(urllib.parse.quote(raw, safe='-._~'))\n"
        "    print(urllib.parse.quote(raw, safe='-._~/'))\n",
        input);
    ASSERT_EQ(python.status, 0);
    std::istringstream lines(python.out);
    for (const std::string &text : texts) {
        std::string slashEncoded;
        std::string slashKept;
        std::getline(lines, slashEncoded);
        std::getline(lines, slashKept);
        SCOPED_TRACE(text);
        EXPECT_EQ(urlPercentEncoding(text, true), slashEncoded);
        EXPECT_EQ(urlPercentEncoding(text, false), slashKept);
    }
    EXPECT_EQ(urlPercentEncoding("a/b c", true), "a%2Fb%20c");
    EXPECT_EQ(urlPercentEncoding("a/b c", false), "a/b%20c");
}

TEST(TextUtilities, TrimsPrefixesPathsAndSubstrings) {
    EXPECT_EQ(trim(" \t\nx y\r\n "), "x y");
    // Trimming goes by Unicode white space, not by single bytes: the no-break space in front takes
    // two bytes in UTF-8 and the line separator behind takes three.
    EXPECT_EQ(trim("\xC2\xA0x\xE2\x80\xA8"), "x");
    EXPECT_EQ(removePrefix("prefix-rest", "prefix-"), "rest");
    EXPECT_EQ(removePrefix("rest", "prefix-"), "rest");
    const std::tuple<const char *, const char *, const char *> kPaths[] = {
        {"a/", "/b", "a/b"},
        {"a", "b", "a/b"},
        {"a/", "b", "a/b"},
        {"a", "/b", "a/b"},
        {"a", "b/", "a/b"},
        {"/", "/", "/"},
        {"", "", "/"},
    };
    for (const auto &[first, second, want] : kPaths) {
        SCOPED_TRACE(std::string(first) + " + " + second);
        EXPECT_EQ(appendingPathComponent(first, second), want);
    }
    EXPECT_EQ(substringAfter("a=b=c", "="), "b=c");
    EXPECT_EQ(substringAfter("abc", "="), "abc");
    EXPECT_EQ(substringBefore("a=b=c", "="), "a");
    EXPECT_EQ(substringBefore("abc", "="), "abc");
    // Prefixes are tried in the order listed and one match is removed, so the shorter arn: wins
    // over arn:tazu: and leaves tazu:x.
    EXPECT_EQ(stripFirstMatching("arn:tazu:x", {"arn:", "arn:tazu:"}), "tazu:x");
    EXPECT_EQ(stripFirstMatching("x", {"a", "b"}), "x");
}

TEST(NumberUtilities, WritesNumbersThatPythonReadsBackToTheSameValue) {
    EXPECT_EQ(encoded(std::nan("")), "NaN");
    EXPECT_EQ(encoded(std::numeric_limits<double>::infinity()), "Infinity");
    EXPECT_EQ(encoded(-std::numeric_limits<double>::infinity()), "-Infinity");
    EXPECT_EQ(encoded(std::numeric_limits<float>::quiet_NaN()), "NaN");
    EXPECT_EQ(encoded(1.5), "1.5");
    EXPECT_EQ(encoded(2.0), "2.0");
    EXPECT_EQ(clean(3.0), "3");
    EXPECT_EQ(clean(2.5), "2.5");

    const std::vector<double> doubles = {
        0.1, 2.0, -0.0, 1e16, 1e-7, 123456789.125, 5e-324, 1.7976931348623157e308, -3.25, 1e22, 0.3};
    const std::vector<float> floats = {0.1f, 2.0f, 3.4028235e38f, 1e-45f, -7.75f, 16777216.0f};
    std::string input;
    for (double value : doubles) {
        input += "d " + encoded(value) + " " + clean(value) + "\n";
    }
    for (float value : floats) {
        input += "f " + encoded(value) + "\n";
    }
    // Each text read by float(); a float's as the nearest 32-bit value. Printed as exact hex to compare here.
    const auto python = testsupport::runPython(
        "import struct, sys\n"
        "for line in open(sys.argv[1]).read().split('\\n')[:-1]:\n"
        "    kind, *texts = line.split(' ')\n"
        "    if kind == 'd':\n"
        "        print(' '.join(float(t).hex() for t in texts))\n"
        "    else:\n"
        "        print(struct.unpack('<I', struct.pack('<f', float(texts[0])))[0])\n",
        input);
    ASSERT_EQ(python.status, 0) << python.out;
    std::istringstream lines(python.out);
    for (double value : doubles) {
        std::string line;
        std::getline(lines, line);
        char hex[64];
        std::snprintf(hex, sizeof hex, "%a", value);
        SCOPED_TRACE(encoded(value));
        std::istringstream words(line);
        std::string fromEncoded;
        std::string fromClean;
        words >> fromEncoded >> fromClean;
        // Python answers in hexadecimal floating point, which is exact, and strtod reads that
        // form, so comparing with == brings in no decimal rounding.
        EXPECT_EQ(std::strtod(fromEncoded.c_str(), nullptr), value) << fromEncoded;
        EXPECT_EQ(std::strtod(fromClean.c_str(), nullptr), value) << fromClean;
        // Negative zero equals zero under ==, so the sign needs a check of its own.
        EXPECT_EQ(std::signbit(std::strtod(fromEncoded.c_str(), nullptr)), std::signbit(value));
    }
    for (float value : floats) {
        std::string line;
        std::getline(lines, line);
        std::uint32_t bits = 0;
        // Floats are compared by their 32-bit pattern, which Python prints as an unsigned integer
        // after narrowing its own double.
        std::memcpy(&bits, &value, sizeof bits);
        SCOPED_TRACE(encoded(value));
        EXPECT_EQ(std::stoul(line), bits);
    }
}

TEST(NumberUtilities, DropsFractionalSecondsTowardZero) {
    using Seconds = std::chrono::duration<double>;
    EXPECT_EQ(withoutFractionalSeconds(Instant(Seconds(1515531081.75))), Instant(Seconds(1515531081)));
    // The cut goes toward zero, so -1.5 becomes -1; rounding down would give -2.
    EXPECT_EQ(withoutFractionalSeconds(Instant(Seconds(-1.5))), Instant(Seconds(-1)));
    EXPECT_EQ(withoutFractionalSeconds(Instant(Seconds(42))), Instant(Seconds(42)));
}

} // namespace

// Outside the anonymous namespace: the coroutine frame of asyncCompactMap holds these by value.
namespace pipelinetest::pages {

// Pages handed out by whichever pool thread asks, each read resuming on the pool.
class Pages {
public:
    using Element = int;
    explicit Pages(int count) : count_(count) {}
    // Hands out 0 up to count_ - 1, then no value, which also answers later calls. next_ has no
    // lock, so calls must follow one another even though each may resume on a different thread.
    platform::async::Task<std::optional<int>> next() {
        co_await platform::async::resumeOn(platform::async::ThreadPool::shared());
        if (next_ == count_) {
            co_return std::nullopt;
        }
        co_return next_++;
    }

private:
    int count_;
    int next_ = 0;
};

// Gives pages 1 and 2 and fails on the third call, when given_ still holds 2 at the comparison.
// The throw happens inside the coroutine, so it reaches whoever awaits the task.
class FailingPages {
public:
    using Element = int;
    platform::async::Task<std::optional<int>> next() {
        if (given_++ == 2) {
            throw clientruntime::ClientError::dataNotFound("page 3 lost");
        }
        co_return given_;
    }

private:
    int given_ = 0;
};

// Page n gives [n, n] when n is even, nothing when it is odd; directly or through a task.
struct EvenPages {
    std::optional<std::vector<int>> operator()(int page) const {
        return page % 2 == 0 ? std::optional(std::vector<int>{page, page}) : std::nullopt;
    }
};
struct EvenPagesTask {
    platform::async::Task<std::optional<std::vector<int>>> operator()(int page) const { co_return EvenPages()(page); }
};

} // namespace pipelinetest::pages

namespace {

using namespace pipelinetest::pages;

TEST(AsyncCompactMap, JoinsThePresentListsInOrderFromSeveralThreads) {
    auto run = [](int pages, bool asTask) -> std::vector<int> {
        if (asTask) {
            return platform::async::syncWait(asyncCompactMap(Pages(pages), EvenPagesTask()));
        }
        return platform::async::syncWait(asyncCompactMap(Pages(pages), EvenPages()));
    };
    // All slots exist before the first thread starts, and each thread writes only its own, so no
    // lock is needed. The loop index is captured by value because the loop goes on changing it;
    // odd ones use the task form.
    std::vector<std::vector<int>> results(8);
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&, i] { results[i] = run(50, i % 2 == 1); });
    }
    for (std::thread &thread : threads) {
        thread.join();
    }
    std::vector<int> want;
    for (int page = 0; page < 50; page += 2) {
        want.insert(want.end(), {page, page});
    }
    for (const auto &result : results) {
        EXPECT_EQ(result, want);
    }
    EXPECT_EQ(run(0, false), std::vector<int>());
    // Page 2 has already given a list when the third read fails, yet the error replaces the
    // partial result.
    EXPECT_EQ(
        failureText([] { (void)platform::async::syncWait(asyncCompactMap(FailingPages(), EvenPages())); }),
        "page 3 lost");
}

TEST(Indirect, ReadsAndWritesUnderItsLockFromSeveralThreads) {
    auto box = std::make_shared<Indirect<std::string>>();
    EXPECT_EQ(box->wrappedValue(), std::nullopt);
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([box, i] {
            // Each thread writes 64 copies of one letter, a to h, so a text mixed from two writers
            // would show a second letter or a wrong length. What is read back may be another
            // thread's text.
            const std::string mine(64, static_cast<char>('a' + i));
            for (int round = 0; round < 2000; ++round) {
                box->setWrappedValue(mine);
                const std::optional<std::string> seen = box->wrappedValue();
                // Never torn: always one writer's whole text.
                ASSERT_TRUE(seen && seen->size() == 64 && seen->find_first_not_of(seen->front()) == std::string::npos);
            }
        });
    }
    for (std::thread &thread : threads) {
        thread.join();
    }
    box->setWrappedValue("x");
    // The closure gets the optional itself and dereferences it, so a value has to be stored first.
    box->modify([](std::optional<std::string> &value) { *value += "y"; });
    EXPECT_EQ(box->wrappedValue(), "xy");

    const Indirect<int> empty;
    const Indirect<int> alsoEmpty;
    const Indirect<int> one(1);
    const Indirect<int> otherOne(1);
    const Indirect<int> two(2);
    EXPECT_TRUE(empty == alsoEmpty);
    EXPECT_TRUE(one == otherOne);
    EXPECT_FALSE(one == two);
    EXPECT_FALSE(one == empty);
}

} // namespace

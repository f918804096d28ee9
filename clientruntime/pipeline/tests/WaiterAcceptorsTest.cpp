/*
 * Checks how a waiter's parts judge the result of a call, without ever waiting or calling
 * anything. The first tests cover the rule a list of acceptors must meet and how one acceptor
 * turns its matcher's answer into a match. The rest cover the comparisons a matcher can use on
 * optional numbers, booleans, texts and enumerations. Most cases sit in tables whose row name is
 * printed on failure.
 */
#include "clientruntime/waiters/JMESUtils.h"
#include "clientruntime/waiters/WaiterConfiguration.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace pipelinetest::acceptors {

using clientruntime::waiters::JMESUtils;
using clientruntime::waiters::WaiterConfigurationError;

struct Status {
    std::string state;
    std::optional<std::int64_t> count;
};
using Configuration = clientruntime::waiters::WaiterConfiguration<std::string, Status>;
using Acceptor = Configuration::Acceptor;
using State = Acceptor::State;
using Match = Acceptor::Match;
using Result = Configuration::Result;

// Two enumerations with text values, the second sharing a text with the first.
struct Colour {
    enum class Case { red, green };
    Case value;
    [[nodiscard]] std::string_view rawValue() const { return value == Case::red ? "red" : "green"; }
    [[nodiscard]] static std::optional<Colour> fromRawValue(std::string_view raw) {
        if (raw == "red") {
            return Colour{Case::red};
        }
        if (raw == "green") {
            return Colour{Case::green};
        }
        return std::nullopt;
    }
};
struct Shade {
    enum class Case { red, dark };
    Case value;
    [[nodiscard]] std::string_view rawValue() const { return value == Case::red ? "red" : "dark"; }
    [[nodiscard]] static std::optional<Shade> fromRawValue(std::string_view raw) {
        if (raw == "red") {
            return Shade{Case::red};
        }
        if (raw == "dark") {
            return Shade{Case::dark};
        }
        return std::nullopt;
    }
};

// Builds a configuration only to see whether the constructor accepts it. The delays are the same
// for every call, so the acceptors alone decide the outcome, and an error without a description
// still gives a text that matches no expectation.
std::string configurationFailure(std::vector<Acceptor> acceptors) {
    try {
        Configuration configuration(std::move(acceptors), 2.0, 120.0);
    } catch (const WaiterConfigurationError &error) {
        return error.localizedDescription.value_or("no description");
    }
    return "accepted";
}

// The rule under test looks at the states of the acceptors, so a matcher that ignores its
// arguments is enough.
bool always(const std::string &, const Result &) {
    return true;
}

TEST(WaiterConfiguration, NeedsAnAcceptorThatDecidesSuccess) {
    const std::string rule = "There must be at least one Acceptor with a success state";
    // An empty list fails with the same text as a list that has acceptors but none for success.
    EXPECT_EQ(configurationFailure({}), rule);
    EXPECT_EQ(configurationFailure({Acceptor(State::retry, always), Acceptor(State::failure, always)}), rule);
    // The success acceptor comes second here, so its position does not matter.
    EXPECT_EQ(configurationFailure({Acceptor(State::failure, always), Acceptor(State::success, always)}), "accepted");
    EXPECT_EQ(WaiterConfigurationError("x").description(), "x");

    // Kept as given: the delays unchecked here, the acceptors in their order.
    const Configuration configuration({Acceptor(State::failure, always), Acceptor(State::success, always)}, -1.0, 0.5);
    EXPECT_EQ(configuration.minDelay(), -1.0);
    EXPECT_EQ(configuration.maxDelay(), 0.5);
    ASSERT_EQ(configuration.acceptors().size(), 2u);
    EXPECT_EQ(configuration.acceptors()[0].state(), State::failure);
    EXPECT_EQ(configuration.acceptors()[1].state(), State::success);
}

TEST(WaiterAcceptor, EvaluatesToItsStatesMatchWithTheResultOnlyWhenItsMatcherTakesIt) {
    // A result holds either an output or an exception pointer; the two locals cover both sides and
    // outlive the table that points at them.
    const Result output = Status{"ready", 3};
    const Result error = std::make_exception_ptr(std::runtime_error("gone"));
    struct Case {
        const char *name;
        State state;
        bool matches;
        const Result *result;
        // No value means that the acceptor must not match at all.
        std::optional<Match::Case> want;
    };
    // The first six rows pair each state with an output and with an error. The state alone names
    // the match, so an acceptor for success that takes an error still yields success. The last
    // three rows show that a matcher's refusal gives no match, whatever the state.
    const Case kCases[] = {
        {"success on an output", State::success, true, &output, Match::Case::success},
        {"success on an error", State::success, true, &error, Match::Case::success},
        {"failure on an output", State::failure, true, &output, Match::Case::failure},
        {"failure on an error", State::failure, true, &error, Match::Case::failure},
        {"retry on an output", State::retry, true, &output, Match::Case::retry},
        {"retry on an error", State::retry, true, &error, Match::Case::retry},
        {"success not taken", State::success, false, &output, std::nullopt},
        {"failure not taken", State::failure, false, &error, std::nullopt},
        {"retry not taken", State::retry, false, &output, std::nullopt},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> seen;
        // The flag is copied into the matcher, while the list is captured by reference so that the
        // test can read it after the call.
        const Acceptor acceptor(c.state, [&seen, matches = c.matches](const std::string &input, const Result &) {
            seen.push_back(input);
            return matches;
        });
        const std::optional<Match> match = acceptor.evaluate("pool-1", *c.result);
        // One entry means that the matcher ran exactly once, and that it was given the input
        // passed to evaluate().
        EXPECT_EQ(seen, std::vector<std::string>{"pool-1"});
        // Stops the test on a mismatch, because the lines below dereference both values.
        ASSERT_EQ(match.has_value(), c.want.has_value());
        if (!match) {
            continue;
        }
        EXPECT_EQ(match->matchCase(), *c.want);
        // A retry match carries no result, unlike success and failure, so callers must not read
        // one from it.
        if (*c.want == Match::Case::retry) {
            EXPECT_FALSE(match->result().has_value());
            continue;
        }
        ASSERT_TRUE(match->result().has_value());
        if (c.result == &output) {
            // std::get throws if the match holds the other alternative, so this also checks that
            // an output was not turned into an error.
            EXPECT_EQ(std::get<Status>(*match->result()).state, "ready");
        } else {
            // Equal exception pointers refer to the same exception object, so the error is handed
            // on and not rebuilt.
            EXPECT_EQ(std::get<std::exception_ptr>(*match->result()), std::get<std::exception_ptr>(error));
        }
    }
}

TEST(WaiterAcceptor, InputOutputHoldsBothSides) {
    // The status has no count, yet the output as a whole is present: an absent field inside it is
    // not an absent output.
    const Acceptor::InputOutput pair("pool-1", Status{"ready", std::nullopt});
    ASSERT_TRUE(pair.input.has_value());
    ASSERT_TRUE(pair.output.has_value());
    EXPECT_EQ(*pair.input, "pool-1");
    EXPECT_EQ(pair.output->state, "ready");
}

// Counts its calls and answers |answer|; takes present doubles only.
struct PlainDoubles {
    // A pointer, so that copies of the comparator share one counter and the const call operator
    // can still raise it.
    int *calls;
    bool answer;
    bool operator()(double, double) const {
        ++*calls;
        return answer;
    }
};

TEST(JMESUtils, ComparesNumbersByValueAndEnumerationsByTheirTexts) {
    using OptionalDouble = std::optional<double>;
    using OptionalInteger = std::optional<std::int64_t>;
    const OptionalDouble none;
    const OptionalInteger noInteger;
    // On optionals this treats two absent values as equal, and an absent value as different from
    // any present one.
    const auto equal = std::equal_to<>();
    // Answers true only if it is really called with two absent values, so a true result proves
    // that absence was passed on to the comparator.
    const auto bothAbsent = [](const auto &left, const auto &right) { return !left && !right; };
    // Takes plain doubles, to which an optional does not convert, so compare() has to unwrap both
    // sides before calling it.
    const auto plainEqual = [](double left, double right) { return left == right; };
    // Chosen because an absent value might be thought unequal to 1.0. The rows expect false, so
    // with a plain comparator an absent side settles the answer whatever the comparison means.
    const auto plainUnequal = [](double left, double right) { return left != right; };
    struct Case {
        const char *name;
        bool got;
        bool want;
    };
    // Integers are compared as doubles, so large ones can lose their last digits: 9007199254740993
    // has no exact double and becomes 9007199254740992, and the largest int64,
    // 9223372036854775807, becomes 2^63. Enumerations are compared by text, so red of one type
    // equals red of the other, while "green" and "Green" differ.
    const Case kCases[] = {
        // Booleans: the comparator sees both sides, absent ones too.
        {"true == true", JMESUtils::compare(std::optional<bool>(true), equal, true), true},
        {"true == false", JMESUtils::compare(true, equal, std::optional<bool>(false)), false},
        {"absent booleans passed on",
         JMESUtils::compare(std::optional<bool>(), bothAbsent, std::optional<bool>()),
         true},
        // Doubles, optional and plain comparators.
        {"2.5 == 2.5", JMESUtils::compare(OptionalDouble(2.5), equal, 2.5), true},
        {"absent doubles passed on", JMESUtils::compare(none, bothAbsent, none), true},
        {"absent == 1.0", JMESUtils::compare(none, equal, 1.0), false},
        {"plain: 2.5 == 2.5", JMESUtils::compare(2.5, plainEqual, OptionalDouble(2.5)), true},
        {"plain: absent != 1.0", JMESUtils::compare(none, plainUnequal, 1.0), false},
        {"plain: 1.0 != absent", JMESUtils::compare(1.0, plainUnequal, none), false},
        {"plain: both absent", JMESUtils::compare(none, plainUnequal, none), false},
        // Integers, as doubles.
        {"3 == 3", JMESUtils::compare(OptionalInteger(3), equal, OptionalInteger(3)), true},
        {"3 < 4", JMESUtils::compare(OptionalInteger(3), std::less<>(), std::int64_t{4}), true},
        {"absent integers passed on", JMESUtils::compare(noInteger, bothAbsent, noInteger), true},
        {"plain: 3 == 3", JMESUtils::compare(OptionalInteger(3), plainEqual, 3), true},
        {"plain: absent != 3", JMESUtils::compare(noInteger, plainUnequal, 3), false},
        {"2^53 + 1 rounds to 2^53",
         JMESUtils::compare(std::int64_t{9007199254740993}, equal, 9007199254740992.0),
         true},
        {"int64 max as 2^63",
         JMESUtils::compare(std::numeric_limits<std::int64_t>::max(), equal, 9.223372036854775808e18),
         true},
        // An integer against a double and the reverse.
        {"3 == 3.0", JMESUtils::compare(OptionalInteger(3), equal, OptionalDouble(3.0)), true},
        {"3.0 == 3", JMESUtils::compare(OptionalDouble(3.0), equal, OptionalInteger(3)), true},
        {"3 == 3.5", JMESUtils::compare(OptionalInteger(3), equal, 3.5), false},
        {"absent integer, absent double passed on", JMESUtils::compare(noInteger, bothAbsent, none), true},
        {"absent double, absent integer passed on", JMESUtils::compare(none, bothAbsent, noInteger), true},
        {"plain: 3 == 3.0", JMESUtils::compare(OptionalInteger(3), plainEqual, 3.0), true},
        {"plain: 3.0 == 3", JMESUtils::compare(3.0, plainEqual, OptionalInteger(3)), true},
        {"plain: absent integer != 3.0", JMESUtils::compare(noInteger, plainUnequal, 3.0), false},
        {"plain: 3.0 != absent integer", JMESUtils::compare(3.0, plainUnequal, noInteger), false},
        // Texts.
        {"text == text", JMESUtils::compare(std::optional<std::string>("ready"), equal, "ready"), true},
        {"text != text", JMESUtils::compare(std::string("ready"), std::not_equal_to<>(), std::string("gone")), true},
        {"absent texts passed on",
         JMESUtils::compare(std::optional<std::string>(), bothAbsent, std::optional<std::string>()),
         true},
        // Enumerations by their texts.
        {"red == red",
         JMESUtils::compare(Colour{Colour::Case::red}, equal, std::optional<Colour>(Colour{Colour::Case::red})),
         true},
        {"red == green", JMESUtils::compare(Colour{Colour::Case::red}, equal, Colour{Colour::Case::green}), false},
        {"colour red == shade red",
         JMESUtils::compare(Colour{Colour::Case::red}, equal, Shade{Shade::Case::red}),
         true},
        {"absent enumerations passed on",
         JMESUtils::compare(std::optional<Colour>(), bothAbsent, std::optional<Shade>()),
         true},
        {"enumeration == text",
         JMESUtils::compare(std::optional<Colour>(Colour{Colour::Case::green}), equal, "green"),
         true},
        {"enumeration == other text", JMESUtils::compare(Colour{Colour::Case::green}, equal, "Green"), false},
        {"text == enumeration", JMESUtils::compare(std::string("red"), equal, Shade{Shade::Case::red}), true},
        {"absent enumeration, absent text passed on",
         JMESUtils::compare(std::optional<Colour>(), bothAbsent, std::optional<std::string>()),
         true},
        {"absent text, absent enumeration passed on",
         JMESUtils::compare(std::optional<std::string>(), bothAbsent, std::optional<Colour>()),
         true},
    };
    // The comparisons already ran while the table was being built, so this loop only checks stored
    // answers and the name is what identifies a failing row.
    for (const Case &c : kCases) {
        EXPECT_EQ(c.got, c.want) << c.name;
    }
}

TEST(JMESUtils, APlainComparatorIsNotCalledWhenASideIsAbsent) {
    // The comparator would answer true, so a false result can't have come from it, and the counter
    // confirms that it was not called. The three calls leave out the left double, the right double
    // and the left integer.
    int calls = 0;
    EXPECT_FALSE(JMESUtils::compare(std::optional<double>(), PlainDoubles{&calls, true}, 1.0));
    EXPECT_FALSE(
        JMESUtils::compare(std::optional<std::int64_t>(1), PlainDoubles{&calls, true}, std::optional<double>()));
    EXPECT_FALSE(JMESUtils::compare(std::optional<std::int64_t>(), PlainDoubles{&calls, true}, std::int64_t{1}));
    EXPECT_EQ(calls, 0);
    // With both sides present the comparator runs once and its answer is returned as it is: true,
    // although 1 and 2.0 differ.
    EXPECT_TRUE(JMESUtils::compare(std::int64_t{1}, PlainDoubles{&calls, true}, 2.0));
    EXPECT_EQ(calls, 1);
}

} // namespace pipelinetest::acceptors

/*
 * Bridge between C++ tests and a Python script that works on the same message samples. A test
 * builds or receives labelled byte strings, passes them as text of one "label hex" pair per line,
 * and runs the script in a chosen mode. writeLabelledBytes makes that text and readLabelledBytes
 * parses it, so the two must keep to the same line format.
 */
#pragma once

#include "platform/foundation/Hex.h"
#include "platform/testing/Python.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <sstream>
#include <string>
#include <vector>

namespace platform::datachannel::testsupport {

struct LabelledBytes {
    std::string label;
    std::vector<std::uint8_t> bytes;
};

inline std::string toHex(const std::vector<std::uint8_t> &bytes) {
    return platform::foundation::hexEncoded(std::span<const std::uint8_t>(bytes));
}

// Takes two digits at a time, so "0aff" gives the bytes 10 and 255. Writing the bound as i + 1
// keeps an empty string from wrapping the unsigned size. std::stoi throws on a pair that does not
// begin with a number.
inline std::vector<std::uint8_t> fromHex(const std::string &hex) {
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

// Runs one mode of tests/support/message_samples.py (python3-thrift over the classes made from the same IDL) with
// |input| as its input file; fails the test when Python does.
inline std::string runSamples(const std::string &mode, const std::string &input = {}) {
    auto result = ::testsupport::runPython(
        "import os, sys\n"
        "sys.dont_write_bytecode = True\n"
        "os.environ['QUORVEL_DATACHANNEL_PY'] = '" QUORVEL_DATACHANNEL_PY "'\n"
        "os.environ['QUORVEL_DATACHANNEL_DESCRIPTION'] = '" QUORVEL_DATACHANNEL_DESCRIPTION "'\n"
        "sys.path[:0] = ['" QUORVEL_SIM_DIR "', '" QUORVEL_DATACHANNEL_TEST_SUPPORT "']\n"
        "import message_samples\n"
        "message_samples.main('" +
            mode + "', sys.argv[1])\n",
        input);
    // A non-fatal expectation: the output is still returned, and it is also the text of the
    // failure message.
    EXPECT_EQ(result.status, 0) << mode << ": " << result.out;
    return result.out;
}

// Fields are split at whitespace, so a label must be a single word and each label needs its hex
// text. Reading stops at the first incomplete pair.
inline std::vector<LabelledBytes> readLabelledBytes(const std::string &text) {
    std::vector<LabelledBytes> lines;
    std::istringstream in(text);
    std::string label;
    std::string hex;
    while (in >> label >> hex) {
        lines.push_back({label, fromHex(hex)});
    }
    return lines;
}

inline std::string writeLabelledBytes(const std::vector<LabelledBytes> &lines) {
    std::string text;
    for (const auto &line : lines) {
        text += line.label + " " + toHex(line.bytes) + "\n";
    }
    return text;
}

} // namespace platform::datachannel::testsupport

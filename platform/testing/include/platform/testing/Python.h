#pragma once

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include <sys/wait.h>

#include "platform/testing/TempFolder.h"

#ifndef QUORVEL_PYTHON
#error "QUORVEL_PYTHON comes from the build: the test executables of quorvel_module() have it"
#endif

namespace testsupport {

struct PythonResult {
    int status = -1;
    std::string out;
};

// |text| as lower-case hexadecimal, two digits a byte: any bytes as one word of a line for a Python script
// (bytes.fromhex).
inline std::string hexEncoded(std::string_view text) {
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    for (char c : text) {
        out += kDigits[static_cast<unsigned char>(c) >> 4];
        out += kDigits[static_cast<unsigned char>(c) & 15];
    }
    return out;
}

// Runs |script| with Debian's Python; the script reads its input from the file named by sys.argv[1].
inline PythonResult runPython(const std::string &script, const std::string &input = {}) {
    TempFolder folder;
    std::filesystem::path scriptFile = folder.path() / "script.py";
    std::filesystem::path inputFile = folder.path() / "input";
    std::ofstream(scriptFile) << script;
    std::ofstream(inputFile, std::ios::binary) << input;
    std::string command = std::string(QUORVEL_PYTHON) + " " + scriptFile.string() + " " + inputFile.string();
    PythonResult result;
    FILE *pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return result;
    }
    std::array<char, 4096> buffer{};
    std::size_t n = 0;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) {
        result.out.append(buffer.data(), n);
    }
    int status = ::pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

} // namespace testsupport

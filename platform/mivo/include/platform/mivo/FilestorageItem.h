#pragma once

#include <cstdint>
#include <string>

namespace platform::mivo {

// One item of the session's file storage as the server lists it: its name, its path in the storage ("/"
// separated, relative to the root), whether it is a folder, its size in bytes and when it changed (ms since 1970).
struct FilestorageItem {
    std::string name;
    std::string path;
    bool isFolder = false;
    std::uint64_t size = 0;
    std::uint64_t modified = 0;
};

} // namespace platform::mivo

#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

namespace platform::updater {

// What one update may unpack to: a signed archive can still be a compression bomb.
struct ExtractionLimits {
    std::uint64_t maxTotalBytes = std::uint64_t{4} << 30; // of every file's contents together, holes included
    std::uint64_t maxEntries = 200000;                    // the folders that entries' paths make included
};

// Unpacks the archive at |archive| (any format and filter libarchive reads) into |staging|, which must not exist
// yet. Every entry must stay inside |staging|: absolute paths, ".." components, hard links and symbolic links
// that point outside, lead outside through other links or resolve nowhere are refused, and so are devices and
// FIFOs, and extraction stops past |limits|. Files lose set-user and set-group bits; folders keep the user's
// permission to enter and change them. On any failure nothing is left at |staging| and UpdaterError
// (extractionFailed) is thrown.
void extractArchive(
    const std::filesystem::path &archive, const std::filesystem::path &staging, ExtractionLimits limits = {});

// The same for an archive's bytes in memory.
void extractArchiveBytes(
    std::span<const std::uint8_t> archive, const std::filesystem::path &staging, ExtractionLimits limits = {});

// Replaces the contents of |installation| with those of |staging|. Only where the user owns the installation
// folder and may write to its parent: otherwise UpdaterError (installationNotOwned) and nothing changes. The old
// installation is kept until the new one is in place, and put back when that fails (installationFailed).
void swapInstallation(const std::filesystem::path &staging, const std::filesystem::path &installation);

} // namespace platform::updater

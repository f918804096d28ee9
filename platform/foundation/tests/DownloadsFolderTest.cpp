/*
 * Checks that QUORVEL_DOWNLOADS decides the folder when it holds text, and that an empty value
 * gives the same absolute fallback as an unset one; the variable ends up unset.
 */
#include "platform/foundation/DownloadsFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using platform::foundation::downloadsFolder;

TEST(DownloadsFolder, TheSettingComesFirstAndAnEmptyOneCountsAsNone) {
    ::setenv("QUORVEL_DOWNLOADS", "/tmp/quorvel-downloads-here", 1);
    EXPECT_EQ(downloadsFolder(), "/tmp/quorvel-downloads-here");
    ::setenv("QUORVEL_DOWNLOADS", "", 1);
    const auto fallback = downloadsFolder();
    EXPECT_TRUE(fallback.is_absolute()) << fallback;
    ::unsetenv("QUORVEL_DOWNLOADS");
    EXPECT_EQ(downloadsFolder(), fallback);
}

} // namespace

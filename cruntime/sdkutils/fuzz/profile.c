/* Parses the input as a config file and as a credentials file, then merges what parsed. */

#include <tazu/sdkutils/sdkutils.h>
#include <tazu/sdkutils/tazu_profile.h>

#include <tazu/common/allocator.h>

#include <stddef.h>
#include <stdint.h>

/* Runs the same fuzzer bytes through the profile parser twice, once under config file rules and
   once under credentials file rules, then merges the two collections and releases all three.
   Library initialisation is guarded by a static flag, so it happens on the first call only and
   before any parsing. */
int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static int initialized = 0;
    if (!initialized) {
        tazu_sdkutils_library_init(tazu_default_allocator());
        initialized = 1;
    }
    struct tazu_byte_buf buffer = tazu_byte_buf_from_array(data, size);
    struct tazu_profile_collection *config =
        tazu_profile_collection_new_from_buffer(tazu_default_allocator(), &buffer, TAZU_PROFILE_SOURCE_CONFIG);
    struct tazu_profile_collection *credentials =
        tazu_profile_collection_new_from_buffer(tazu_default_allocator(), &buffer, TAZU_PROFILE_SOURCE_CREDENTIALS);
    struct tazu_profile_collection *merged =
        tazu_profile_collection_new_from_merge(tazu_default_allocator(), config, credentials);
    tazu_profile_collection_release(merged);
    tazu_profile_collection_release(credentials);
    tazu_profile_collection_release(config);
    /* Returned whether or not the input parsed, since libFuzzer takes 0 as the normal result. */
    return 0;
}

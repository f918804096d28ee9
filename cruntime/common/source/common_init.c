/*
 * Brings the library's shared parts up and down behind one flag, so a repeated init or clean-up
 * returns at once. The flag is not a count: a single clean-up undoes any number of inits. Clean-up
 * joins the managed threads before it unregisters the errors and closes the JSON and CBOR modules,
 * so those threads do not outlive what they may use.
 */
#include <tazu/common/common.h>

#include <tazu/common/assert.h>
#include <tazu/common/cbor.h>
#include <tazu/common/error.h>
#include <tazu/common/json.h>
#include <tazu/common/thread.h>

#include <stdbool.h>
#include <stdio.h>

static bool s_common_library_initialized = false;

void tazu_common_library_init(struct tazu_allocator *allocator) {
    if (s_common_library_initialized) {
        return;
    }
    s_common_library_initialized = true;
    tazu_common_register_errors();
    tazu_thread_initialize_thread_management();
    tazu_json_module_init(allocator);
    tazu_cbor_module_init(allocator);
}

void tazu_common_library_clean_up(void) {
    if (!s_common_library_initialized) {
        return;
    }
    s_common_library_initialized = false;
    (void)tazu_thread_join_all_managed();
    tazu_common_unregister_errors();
    tazu_json_module_cleanup();
    tazu_cbor_module_cleanup();
}

void tazu_common_fatal_assert_library_initialized(void) {
    if (!s_common_library_initialized) {
        fprintf(
            stderr, "%s", "tazu_common_library_init() must be called before using any functionality in tazu-c-common.");
        TAZU_FATAL_ASSERT(s_common_library_initialized);
    }
}

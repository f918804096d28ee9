/*
 * Wraps the dynamic loader behind a struct that holds one library handle. Init opens the library,
 * lookups go through the stored handle, and clean-up closes and clears it, after which addresses
 * found earlier may no longer be valid. Failed loads and lookups raise a library error code.
 */
#include <tazu/io/shared_library.h>

#include <tazu/common/error.h>
#include <tazu/common/logging.h>
#include <tazu/io/io.h>

#include <dlfcn.h>
#include <string.h>

int tazu_shared_library_init(struct tazu_shared_library *library, const char *library_path) {
    memset(library, 0, sizeof(*library));
    /* Lazy binding resolves functions on first use, so an unresolved one may show up only when it
       is called. */
    library->library_handle = dlopen(library_path, RTLD_LAZY);
    if (library->library_handle == NULL) {
        const char *message = dlerror();
        TAZU_LOGF_ERROR(
            TAZU_LS_IO_SHARED_LIBRARY,
            "id=%p: Failed to load shared library at path \"%s\" with error: %s",
            (void *)library,
            library_path ? library_path : "<NULL>",
            message ? message : "<Unknown>");
        return tazu_raise_error(TAZU_IO_SHARED_LIBRARY_LOAD_FAILURE);
    }
    return TAZU_OP_SUCCESS;
}

void tazu_shared_library_clean_up(struct tazu_shared_library *library) {
    /* The handle is cleared after closing, so a second clean-up, or one after a failed load, does
       nothing. */
    if (library && library->library_handle) {
        dlclose(library->library_handle);
        library->library_handle = NULL;
    }
}

int tazu_shared_library_find_function(
    struct tazu_shared_library *library, const char *symbol_name, tazu_generic_function *function_address) {
    if (library == NULL || library->library_handle == NULL) {
        return tazu_raise_error(TAZU_IO_SHARED_LIBRARY_FIND_SYMBOL_FAILURE);
    }
    /* Clears any older error, so that the text read below belongs to this lookup. */
    dlerror();
    void *symbol = symbol_name ? dlsym(library->library_handle, symbol_name) : NULL;
    if (symbol == NULL) {
        const char *message = dlerror();
        TAZU_LOGF_ERROR(
            TAZU_LS_IO_SHARED_LIBRARY,
            "id=%p: Failed to find shared library symbol \"%s\" with error: %s",
            (void *)library,
            symbol_name ? symbol_name : "<NULL>",
            message ? message : "<Unknown>");
        return tazu_raise_error(TAZU_IO_SHARED_LIBRARY_FIND_SYMBOL_FAILURE);
    }
    /* Object to function pointer: the loader's contract guarantees the representation. */
    memcpy(function_address, &symbol, sizeof(*function_address));
    return TAZU_OP_SUCCESS;
}

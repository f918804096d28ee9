#ifndef TAZU_IO_SHARED_LIBRARY_H
#define TAZU_IO_SHARED_LIBRARY_H

/* Dynamic libraries loaded at run time. */

#ifdef __cplusplus
extern "C" {
#endif

struct tazu_shared_library {
    void *library_handle;
};

typedef void (*tazu_generic_function)(void);

/* dlopen with lazy binding; a NULL path opens the running program. TAZU_IO_SHARED_LIBRARY_LOAD_FAILURE. */
int tazu_shared_library_init(struct tazu_shared_library *library, const char *library_path);
void tazu_shared_library_clean_up(struct tazu_shared_library *library);
/* TAZU_IO_SHARED_LIBRARY_FIND_SYMBOL_FAILURE when nothing is loaded or the symbol is missing. */
int tazu_shared_library_find_function(
    struct tazu_shared_library *library, const char *symbol_name, tazu_generic_function *function_address);

#ifdef __cplusplus
}
#endif

#endif

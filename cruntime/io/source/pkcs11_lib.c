/*
 * Loads a PKCS#11 module as a shared library and uses its private keys for TLS signing and
 * decryption. A reference-counted library object holds the module's function table, and slot
 * search, session, login, key search and crypto calls go through that table. The handler at the
 * end runs those steps once at creation, in that order, then keeps one session and one key handle
 * and serves TLS key operations with them under a lock. Failing module codes are mapped by one
 * table to library errors. RSA input gets a DigestInfo prefix before signing; raw ECDSA output is
 * re-encoded as DER afterwards.
 */
#include <tazu/io/pkcs11.h>

#include <tazu/common/error.h>
#include <tazu/common/logging.h>
#include <tazu/common/mutex.h>
#include <tazu/common/ref_count.h>
#include <tazu/io/io.h>
#include <tazu/io/shared_library.h>

#include <p11-kit/pkcs11.h>

#include <string.h>

/* The rows come from the library's error list, so that each CKR_NAME the list names maps to its own code. CKR_OK is
 * named for logging but is never raised as success. */
#define S_NOT_CRYPTOKI(code, message)
/* A name such as GENERAL_ERROR becomes {CKR_GENERAL_ERROR, "CKR_GENERAL_ERROR",
   TAZU_ERROR_PKCS11_CKR_GENERAL_ERROR}. The trailing comma lets the list expand into consecutive
   initialisers, while entries routed to S_NOT_CRYPTOKI expand to nothing and leave no row. */
#define S_CKR_ROW(X, name) {CKR_##name, "CKR_" #name, TAZU_ERROR_PKCS11_CKR_##name},

/* One table serves both lookups, code to name and code to error, so a logged name and the raised
   error stay in step. It is scanned from the start, so the first row with a given code wins. */
static const struct s_ckr_row {
    CK_RV rv;
    const char *name;
    int error;
} s_ckr_rows[] = {
    {CKR_OK, "CKR_OK", TAZU_ERROR_PKCS11_UNKNOWN_CRYPTOKI_RETURN_VALUE}, TAZU_IO_ERRORS(S_NOT_CRYPTOKI, S_CKR_ROW)};

/* Used for log messages. Key types without a case, vendor-defined ones for instance, fall to the
   default text, so the result is never NULL, and being a literal it needs no freeing. */
static const char *s_ckk_str(CK_KEY_TYPE type) {
    switch (type) {
        case CKK_RSA:
            return "CKK_RSA";
        case CKK_DSA:
            return "CKK_DSA";
        case CKK_DH:
            return "CKK_DH";
        case CKK_EC:
            return "CKK_EC";
        case CKK_X9_42_DH:
            return "CKK_X9_42_DH";
        case CKK_KEA:
            return "CKK_KEA";
        case CKK_GENERIC_SECRET:
            return "CKK_GENERIC_SECRET";
        case CKK_RC2:
            return "CKK_RC2";
        case CKK_RC4:
            return "CKK_RC4";
        case CKK_DES:
            return "CKK_DES";
        case CKK_DES2:
            return "CKK_DES2";
        case CKK_DES3:
            return "CKK_DES3";
        case CKK_CAST:
            return "CKK_CAST";
        case CKK_CAST3:
            return "CKK_CAST3";
        case CKK_CAST128:
            return "CKK_CAST128";
        case CKK_RC5:
            return "CKK_RC5";
        case CKK_IDEA:
            return "CKK_IDEA";
        case CKK_SKIPJACK:
            return "CKK_SKIPJACK";
        case CKK_BATON:
            return "CKK_BATON";
        case CKK_JUNIPER:
            return "CKK_JUNIPER";
        case CKK_CDMF:
            return "CKK_CDMF";
        case CKK_AES:
            return "CKK_AES";
        case CKK_BLOWFISH:
            return "CKK_BLOWFISH";
        case CKK_TWOFISH:
            return "CKK_TWOFISH";
        case CKK_SECURID:
            return "CKK_SECURID";
        case CKK_HOTP:
            return "CKK_HOTP";
        case CKK_ACTI:
            return "CKK_ACTI";
        case CKK_CAMELLIA:
            return "CKK_CAMELLIA";
        case CKK_ARIA:
            return "CKK_ARIA";
        case CKK_MD5_HMAC:
            return "CKK_MD5_HMAC";
        case CKK_SHA_1_HMAC:
            return "CKK_SHA_1_HMAC";
        case CKK_RIPEMD128_HMAC:
            return "CKK_RIPEMD128_HMAC";
        case CKK_RIPEMD160_HMAC:
            return "CKK_RIPEMD160_HMAC";
        case CKK_SHA256_HMAC:
            return "CKK_SHA256_HMAC";
        case CKK_SHA384_HMAC:
            return "CKK_SHA384_HMAC";
        case CKK_SHA512_HMAC:
            return "CKK_SHA512_HMAC";
        case CKK_SHA224_HMAC:
            return "CKK_SHA224_HMAC";
        case CKK_SEED:
            return "CKK_SEED";
        case CKK_GOSTR3410:
            return "CKK_GOSTR3410";
        case CKK_GOSTR3411:
            return "CKK_GOSTR3411";
        case CKK_GOST28147:
            return "CKK_GOST28147";
        default:
            return "<UNKNOWN KEY TYPE>";
    }
}

/* Allocated zeroed by tazu_pkcs11_lib_new and freed by s_lib_destroy once the last reference goes.
   The zeroing matters: s_lib_destroy also runs on an object whose construction stopped half-way. */
struct tazu_pkcs11_lib {
    struct tazu_ref_count ref_count;
    struct tazu_allocator *allocator;
    struct tazu_shared_library shared_lib;
    /* Points to a table that belongs to the module, so it must not be freed here or used after
       shared_lib is unloaded. */
    CK_FUNCTION_LIST_PTR function_list;
    /* True only after our own C_Initialize call succeeded in strict mode. While it is false,
       teardown leaves the module's process-wide state alone. */
    bool finalize_on_cleanup;
};

/* The result is a string literal, so it can be kept, as tazu_pkcs11_lib_new does with init_result.
   A code without a row gives the placeholder text, which is why the error logs print the number
   beside the name. */
const char *tazu_pkcs11_ckr_str(tazu_pkcs11_ulong rv) {
    for (size_t i = 0; i < TAZU_ARRAY_SIZE(s_ckr_rows); ++i) {
        if (s_ckr_rows[i].rv == rv) {
            return s_ckr_rows[i].name;
        }
    }
    return "<UNKNOWN RETURN VALUE>";
}

/* A code without a row and CKR_OK itself both give the unknown-return-value error. CKR_OK gets
   here when C_GetFunctionList reports success but leaves the table pointer NULL. */
static int s_ckr_to_error(CK_RV rv) {
    for (size_t i = 0; i < TAZU_ARRAY_SIZE(s_ckr_rows); ++i) {
        if (s_ckr_rows[i].rv == rv) {
            return s_ckr_rows[i].error;
        }
    }
    return TAZU_ERROR_PKCS11_UNKNOWN_CRYPTOKI_RETURN_VALUE;
}

/* Returns what tazu_raise_error returns, so that functions with an int result can log, raise and
   fail in one statement. Callers with another result type ignore the value and rely on the raised
   error. */
static int s_raise_ck_error(const struct tazu_pkcs11_lib *lib, const char *fn, CK_RV rv) {
    int error = s_ckr_to_error(rv);
    TAZU_LOGF_ERROR(
        TAZU_LS_IO_PKCS11,
        "id=%p: %s() failed. PKCS#11 error: %s (0x%08lX). TAZU error: %s",
        (void *)lib,
        fn,
        tazu_pkcs11_ckr_str(rv),
        (unsigned long)rv,
        tazu_error_name(error));
    return tazu_raise_error(error);
}

/* Same as s_raise_ck_error, with the session handle added to the log to tell apart sessions that
   share one library. */
static int s_raise_ck_session_error(const struct tazu_pkcs11_lib *lib, const char *fn, CK_SESSION_HANDLE s, CK_RV rv) {
    int error = s_ckr_to_error(rv);
    TAZU_LOGF_ERROR(
        TAZU_LS_IO_PKCS11,
        "id=%p session=%lu: %s() failed. PKCS#11 error: %s (0x%08lX). TAZU error: %s",
        (void *)lib,
        (unsigned long)s,
        fn,
        tazu_pkcs11_ckr_str(rv),
        (unsigned long)rv,
        tazu_error_name(error));
    return tazu_raise_error(error);
}

/* ---- mutex callbacks handed to the module ---- */

static CK_RV s_create_mutex(CK_VOID_PTR_PTR mutex_out) {
    if (mutex_out == NULL) {
        return CKR_GENERAL_ERROR;
    }
    /* The module sees the mutex as an opaque pointer and passes it back to the other three
       callbacks. These callbacks get no context argument that could lead to a library object, so
       the memory comes from the default allocator, and s_destroy_mutex has to release it to the
       same one. */
    struct tazu_mutex *mutex = tazu_mem_calloc(tazu_default_allocator(), 1, sizeof(*mutex));
    if (tazu_mutex_init(mutex)) {
        TAZU_LOGF_ERROR(
            TAZU_LS_IO_PKCS11, "PKCS#11 CreateMutex() failed, error %s", tazu_error_name(tazu_last_error()));
        tazu_mem_release(tazu_default_allocator(), mutex);
        return CKR_GENERAL_ERROR;
    }
    *mutex_out = mutex;
    return CKR_OK;
}

static CK_RV s_destroy_mutex(CK_VOID_PTR mutex) {
    if (mutex == NULL) {
        return CKR_GENERAL_ERROR;
    }
    tazu_mutex_clean_up(mutex);
    tazu_mem_release(tazu_default_allocator(), mutex);
    return CKR_OK;
}

/* The module understands CK_RV values, not library errors. The detail therefore goes to the log,
   and a NULL mutex or a failed lock is reported to the module as CKR_GENERAL_ERROR. */
static CK_RV s_lock_mutex(CK_VOID_PTR mutex) {
    if (mutex == NULL) {
        return CKR_GENERAL_ERROR;
    }
    if (tazu_mutex_lock(mutex)) {
        TAZU_LOGF_ERROR(TAZU_LS_IO_PKCS11, "PKCS#11 LockMutex() failed, error %s", tazu_error_name(tazu_last_error()));
        return CKR_GENERAL_ERROR;
    }
    return CKR_OK;
}

static CK_RV s_unlock_mutex(CK_VOID_PTR mutex) {
    if (mutex == NULL) {
        return CKR_GENERAL_ERROR;
    }
    if (tazu_mutex_unlock(mutex)) {
        TAZU_LOGF_ERROR(
            TAZU_LS_IO_PKCS11, "PKCS#11 UnlockMutex() failed, error %s", tazu_error_name(tazu_last_error()));
        return CKR_GENERAL_ERROR;
    }
    return CKR_OK;
}

/* ---- library ---- */

static void s_lib_destroy(void *object) {
    struct tazu_pkcs11_lib *lib = object;
    TAZU_LOGF_DEBUG(
        TAZU_LS_IO_PKCS11,
        "id=%p: Unloading PKCS#11. C_Finalize:%s",
        (void *)lib,
        lib->finalize_on_cleanup ? "yes" : "omit");
    /* C_Finalize has to run before the library is unloaded, because the function table and the
       code behind it live in the module. A failure is logged and raised but does not stop the
       teardown, so it can replace the caller's last error. */
    if (lib->finalize_on_cleanup) {
        CK_RV rv = lib->function_list->C_Finalize(NULL);
        if (rv != CKR_OK) {
            s_raise_ck_error(lib, "C_Finalize", rv);
        }
    }
    tazu_shared_library_clean_up(&lib->shared_lib);
    tazu_mem_release(lib->allocator, lib);
}

/* Fixed-width token fields without their trailing blanks. */
static int s_trimmed_len(const CK_UTF8CHAR *text, size_t len) {
    /* A 32-byte label holding "web" and 29 blanks gives 3; an all-blank field gives 0. Blanks
       inside the text are kept. The fields have no terminating NUL, so the length must travel with
       the pointer. */
    while (len > 0 && text[len - 1] == ' ') {
        --len;
    }
    /* An int, because that is the type printf expects for the precision in "%.*s". */
    return (int)len;
}

struct tazu_pkcs11_lib *
tazu_pkcs11_lib_new(struct tazu_allocator *allocator, const struct tazu_pkcs11_lib_options *options) {
    /* The cast turns a negative value into a very large one, so a single comparison rejects both
       sides of the range 0 to 2. */
    if ((unsigned)options->initialize_finalize_behavior >= 3) {
        TAZU_LOGF_ERROR(
            TAZU_LS_IO_PKCS11, "Invalid PKCS#11 behavior arg: %d", (int)options->initialize_finalize_behavior);
        tazu_raise_error(TAZU_ERROR_INVALID_ARGUMENT);
        return NULL;
    }
    char filename[1024] = "";
    /* One byte is reserved for the terminator: 1023 characters fit, with the NUL at index 1023,
       and 1024 are refused rather than cut short. */
    if (options->filename.len >= sizeof(filename)) {
        tazu_raise_error(TAZU_ERROR_INVALID_ARGUMENT);
        return NULL;
    }
    memcpy(filename, options->filename.ptr, options->filename.len);
    filename[options->filename.len] = '\0';
    bool omit = options->initialize_finalize_behavior == TAZU_PKCS11_LIB_OMIT_INITIALIZE;
    TAZU_LOGF_DEBUG(
        TAZU_LS_IO_PKCS11,
        "Loading PKCS#11. file:'%s' C_Initialize:%s",
        options->filename.len ? filename : "<MAIN PROGRAM>",
        omit ? "omit" : "yes");

    struct tazu_pkcs11_lib *lib = tazu_mem_calloc(allocator, 1, sizeof(*lib));
    lib->allocator = allocator;
    /* From here on the object is torn down through its reference count, so later failures jump to
       the error label instead of freeing pieces themselves. */
    tazu_ref_count_init(&lib->ref_count, lib, s_lib_destroy);

    tazu_generic_function get_list = NULL;
    /* An empty file name is passed as NULL, which looks for C_GetFunctionList in the running
       program itself, for a module that is linked into it. */
    if (tazu_shared_library_init(&lib->shared_lib, options->filename.len ? filename : NULL) ||
        tazu_shared_library_find_function(&lib->shared_lib, "C_GetFunctionList", &get_list)) {
        goto error;
    }
    /* C_GetFunctionList may be called before C_Initialize, and it is the one function looked up by
       name. The other module calls go through the table it returns. */
    CK_RV rv = ((CK_C_GetFunctionList)get_list)(&lib->function_list);
    /* A module that reports success without supplying a table is treated as failed, since the next
       step dereferences the pointer. */
    if (rv != CKR_OK || lib->function_list == NULL) {
        s_raise_ck_error(lib, "C_GetFunctionList", rv);
        goto error;
    }
    CK_VERSION version = lib->function_list->version;
    /* Tested on the table's own version, before C_Initialize, so an unsuitable module is turned
       away without being initialised. Versions 2.20 and 2.40 pass; 2.11 and 3.0 are refused. */
    if (version.major != 2 || version.minor < 20) {
        TAZU_LOGF_ERROR(
            TAZU_LS_IO_PKCS11,
            "id=%p: Library implements PKCS#11 version %hhu.%hhu but %d.%d compatibility is required",
            (void *)lib,
            version.major,
            version.minor,
            2,
            20);
        tazu_raise_error(TAZU_ERROR_PKCS11_VERSION_UNSUPPORTED);
        goto error;
    }
    const char *init_result = "omit";
    if (!omit) {
        /* Supplying the four callbacks together with CKF_OS_LOCKING_OK tells the module that it
           will be used from several threads and may lock with either native primitives or these
           callbacks. */
        CK_C_INITIALIZE_ARGS init_args = {
            .CreateMutex = s_create_mutex,
            .DestroyMutex = s_destroy_mutex,
            .LockMutex = s_lock_mutex,
            .UnlockMutex = s_unlock_mutex,
            .flags = CKF_OS_LOCKING_OK,
        };
        /* By default a module that another part of the process initialised already is used as it is, and never
         * finalised by us: C_Finalize would pull it from under that other user. Strict: we initialise it, or fail,
         * and we finalise it. */
        rv = lib->function_list->C_Initialize(&init_args);
        /* Kept for the final log line, where it shows whether we initialised the module or found
           it already initialised. */
        init_result = tazu_pkcs11_ckr_str(rv);
        bool strict = options->initialize_finalize_behavior == TAZU_PKCS11_LIB_STRICT_INITIALIZE_FINALIZE;
        /* With CKR_CRYPTOKI_ALREADY_INITIALIZED, strict mode fails here and default mode carries
           on. Other failures end the construction in both modes. */
        if (rv != CKR_OK && (strict || rv != CKR_CRYPTOKI_ALREADY_INITIALIZED)) {
            s_raise_ck_error(lib, "C_Initialize", rv);
            goto error;
        }
        lib->finalize_on_cleanup = strict && rv == CKR_OK;
    }
    CK_INFO info;
    memset(&info, 0, sizeof(info));
    /* Besides supplying the log details, this proves that the module is usable. If C_Initialize
       was omitted and nobody else has called it, the module answers CKR_CRYPTOKI_NOT_INITIALIZED
       and creation fails here instead of at the first slot search. */
    rv = lib->function_list->C_GetInfo(&info);
    if (rv != CKR_OK) {
        s_raise_ck_error(lib, "C_GetInfo", rv);
        goto error;
    }
    TAZU_LOGF_INFO(
        TAZU_LS_IO_PKCS11,
        "id=%p: PKCS#11 loaded. file:'%s' cryptokiVersion:%hhu.%hhu manufacturerID:'%.*s' flags:0x%08lX "
        "libraryDescription:'%.*s' libraryVersion:%hhu.%hhu C_Initialize:%s",
        (void *)lib,
        options->filename.len ? filename : "<MAIN PROGRAM>",
        info.cryptokiVersion.major,
        info.cryptokiVersion.minor,
        s_trimmed_len(info.manufacturerID, sizeof(info.manufacturerID)),
        (const char *)info.manufacturerID,
        (unsigned long)info.flags,
        s_trimmed_len(info.libraryDescription, sizeof(info.libraryDescription)),
        (const char *)info.libraryDescription,
        info.libraryVersion.major,
        info.libraryVersion.minor,
        init_result);
    return lib;

error:
    TAZU_LOGF_ERROR(
        TAZU_LS_IO_PKCS11,
        "id=%p: Failed to initialize PKCS#11 library from '%s'",
        (void *)lib,
        options->filename.len ? filename : "<MAIN_PROGRAM>");
    {
        /* Releasing the object can run C_Finalize, which raises an error of its own if it fails.
           Saving and raising again makes the caller see the cause of the failed load. */
        int saved = tazu_last_error();
        tazu_pkcs11_lib_release(lib);
        tazu_raise_error(saved);
    }
    return NULL;
}

/* Each call must be paired with tazu_pkcs11_lib_release. The returned pointer is the same object,
   which allows acquiring and storing in one expression. */
struct tazu_pkcs11_lib *tazu_pkcs11_lib_acquire(struct tazu_pkcs11_lib *pkcs11_lib) {
    tazu_ref_count_acquire(&pkcs11_lib->ref_count);
    return pkcs11_lib;
}

/* NULL is accepted and ignored. Dropping the last reference runs s_lib_destroy on the calling
   thread, so sessions must be closed before that point. */
void tazu_pkcs11_lib_release(struct tazu_pkcs11_lib *pkcs11_lib) {
    if (pkcs11_lib) {
        tazu_ref_count_release(&pkcs11_lib->ref_count);
    }
}

/* The table is lent, not handed over: it may be used only while the caller holds a reference to
   the library. */
void *tazu_pkcs11_lib_get_function_list(struct tazu_pkcs11_lib *pkcs11_lib) {
    return pkcs11_lib->function_list;
}

/* Selects exactly one token. Both criteria are optional and combine; NULL means no constraint. No
   match and several matches are both TOKEN_NOT_FOUND, so without criteria the call succeeds only
   when a single token is present. The output is written on success only. */
int tazu_pkcs11_lib_find_slot_with_token(
    struct tazu_pkcs11_lib *lib,
    const uint64_t *match_slot_id,
    const struct tazu_string *match_token_label,
    tazu_pkcs11_ulong *out_slot_id) {
    CK_ULONG count = 0;
    /* A NULL list makes the module report just the number of slots; CK_TRUE limits it to slots
       that hold a token. The list itself is fetched by a second call. */
    CK_RV rv = lib->function_list->C_GetSlotList(CK_TRUE, NULL, &count);
    if (rv != CKR_OK) {
        return s_raise_ck_error(lib, "C_GetSlotList", rv);
    }
    if (count == 0) {
        TAZU_LOGF_ERROR(TAZU_LS_IO_PKCS11, "id=%p: No PKCS#11 tokens present in any slot", (void *)lib);
        return tazu_raise_error(TAZU_ERROR_PKCS11_TOKEN_NOT_FOUND);
    }
    TAZU_LOGF_TRACE(TAZU_LS_IO_PKCS11, "id=%p: Found %lu slots with tokens. Picking one...", (void *)lib, count);
    CK_SLOT_ID *slots = tazu_mem_calloc(lib->allocator, count, sizeof(CK_SLOT_ID));
    /* Tokens can come and go between the two calls. Here count goes in as the capacity and comes
       back as the number filled in, so the loop below follows a shrunken list; a list that has
       grown gives CKR_BUFFER_TOO_SMALL and fails the search. */
    rv = lib->function_list->C_GetSlotList(CK_TRUE, slots, &count);
    if (rv != CKR_OK) {
        tazu_mem_release(lib->allocator, slots);
        return s_raise_ck_error(lib, "C_GetSlotList", rv);
    }
    bool found = false;
    CK_SLOT_ID chosen = 0;
    CK_TOKEN_INFO chosen_info;
    for (CK_ULONG i = 0; i < count; ++i) {
        /* The slot filter comes before C_GetTokenInfo, so a token in an excluded slot is not
           queried and cannot make the search fail. */
        if (match_slot_id && *match_slot_id != slots[i]) {
            TAZU_LOGF_TRACE(
                TAZU_LS_IO_PKCS11,
                "id=%p: Ignoring PKCS#11 token because slot %lu doesn't match %llu",
                (void *)lib,
                slots[i],
                (unsigned long long)*match_slot_id);
            continue;
        }
        CK_TOKEN_INFO info;
        rv = lib->function_list->C_GetTokenInfo(slots[i], &info);
        if (rv != CKR_OK) {
            tazu_mem_release(lib->allocator, slots);
            return s_raise_ck_error(lib, "C_GetTokenInfo", rv);
        }
        int label_len = s_trimmed_len(info.label, sizeof(info.label));
        if (match_token_label) {
            /* The comparison covers the label without its padding, so match_token_label must be
               given unpadded. One that ends in a blank can never match. */
            struct tazu_byte_cursor label = tazu_byte_cursor_from_array(info.label, (size_t)label_len);
            if (!tazu_string_eq_byte_cursor(match_token_label, &label)) {
                TAZU_LOGF_TRACE(
                    TAZU_LS_IO_PKCS11,
                    "id=%p: Ignoring PKCS#11 token in slot %lu because label '%.*s' doesn't match '%s'",
                    (void *)lib,
                    slots[i],
                    label_len,
                    (const char *)info.label,
                    tazu_string_c_str(match_token_label));
                continue;
            }
        }
        /* The scan continues after the first match in order to reach this test. With two tokens
           labelled alike, taking the first would make the choice depend on the module's slot
           order. */
        if (found) {
            TAZU_LOGF_ERROR(
                TAZU_LS_IO_PKCS11,
                "id=%p: Failed to choose PKCS#11 token, multiple tokens match search criteria",
                (void *)lib);
            tazu_mem_release(lib->allocator, slots);
            return tazu_raise_error(TAZU_ERROR_PKCS11_TOKEN_NOT_FOUND);
        }
        found = true;
        chosen = slots[i];
        /* Copied because info lives only for one pass of the loop. chosen_info has no value until
           found is true, so it must not be read before the check below. */
        chosen_info = info;
    }
    tazu_mem_release(lib->allocator, slots);
    if (!found) {
        TAZU_LOGF_ERROR(
            TAZU_LS_IO_PKCS11, "id=%p: Failed to find PKCS#11 token which matches search criteria", (void *)lib);
        return tazu_raise_error(TAZU_ERROR_PKCS11_TOKEN_NOT_FOUND);
    }
    TAZU_LOGF_DEBUG(
        TAZU_LS_IO_PKCS11,
        "id=%p: Selected PKCS#11 token. slot:%lu label:'%.*s' flags:0x%08lX",
        (void *)lib,
        chosen,
        s_trimmed_len(chosen_info.label, sizeof(chosen_info.label)),
        (const char *)chosen_info.label,
        (unsigned long)chosen_info.flags);
    *out_slot_id = chosen;
    return TAZU_OP_SUCCESS;
}

/* CKF_SERIAL_SESSION is mandatory in PKCS#11. Without CKF_RW_SESSION the session is read-only,
   which is enough to find keys and to sign or decrypt with them. The caller must end it with
   tazu_pkcs11_lib_close_session. */
int tazu_pkcs11_lib_open_session(struct tazu_pkcs11_lib *lib, tazu_pkcs11_ulong slot_id, tazu_pkcs11_ulong *out) {
    CK_SESSION_HANDLE session = 0;
    CK_RV rv = lib->function_list->C_OpenSession(slot_id, CKF_SERIAL_SESSION, NULL, NULL, &session);
    if (rv != CKR_OK) {
        return s_raise_ck_error(lib, "C_OpenSession", rv);
    }
    TAZU_LOGF_DEBUG(TAZU_LS_IO_PKCS11, "id=%p session=%lu: Session opened on slot %lu", (void *)lib, session, slot_id);
    *out = session;
    return TAZU_OP_SUCCESS;
}

/* Has no way to report failure: a failing close is logged as a warning and no error is raised, so
   a caller that is already unwinding keeps its original error. */
void tazu_pkcs11_lib_close_session(struct tazu_pkcs11_lib *lib, tazu_pkcs11_ulong session) {
    CK_RV rv = lib->function_list->C_CloseSession(session);
    if (rv == CKR_OK) {
        TAZU_LOGF_DEBUG(TAZU_LS_IO_PKCS11, "id=%p session=%lu: Session closed", (void *)lib, session);
    } else {
        TAZU_LOGF_WARN(
            TAZU_LS_IO_PKCS11,
            "id=%p session=%lu: Ignoring C_CloseSession() failure. PKCS#11 error: %s (0x%08lX)",
            (void *)lib,
            session,
            tazu_pkcs11_ckr_str(rv),
            (unsigned long)rv);
    }
}

int tazu_pkcs11_lib_login_user(
    struct tazu_pkcs11_lib *lib, tazu_pkcs11_ulong session, const struct tazu_string *optional_user_pin) {
    /* Without a PIN the module gets NULL and length 0, which in PKCS#11 asks for login through the
       token's own means, such as a PIN pad. An empty string is a different request: a PIN of
       length 0. */
    CK_UTF8CHAR_PTR pin = NULL;
    CK_ULONG pin_len = 0;
    if (optional_user_pin) {
        pin = (CK_UTF8CHAR_PTR)tazu_string_bytes(optional_user_pin);
        pin_len = optional_user_pin->len;
    }
    CK_RV rv = lib->function_list->C_Login(session, CKU_USER, pin, pin_len);
    if (rv == CKR_OK) {
        TAZU_LOGF_DEBUG(TAZU_LS_IO_PKCS11, "id=%p session=%lu: User logged in", (void *)lib, session);
        return TAZU_OP_SUCCESS;
    }
    /* Login state belongs to the token and is shared by the application's sessions with it, so a
       second session on the same token gets this answer. The session is usable, hence success. */
    if (rv == CKR_USER_ALREADY_LOGGED_IN) {
        TAZU_LOGF_DEBUG(TAZU_LS_IO_PKCS11, "id=%p session=%lu: User was already logged in", (void *)lib, session);
        return TAZU_OP_SUCCESS;
    }
    return s_raise_ck_session_error(lib, "C_Login", session, rv);
}

int tazu_pkcs11_lib_find_private_key(
    struct tazu_pkcs11_lib *lib,
    tazu_pkcs11_ulong session,
    const struct tazu_string *match_label,
    tazu_pkcs11_ulong *out_key_handle,
    tazu_pkcs11_ulong *out_key_type) {
    /* The attributes point at key_class and at the caller's label rather than holding copies, so
       both must outlive the C_FindObjectsInit call. */
    CK_OBJECT_CLASS key_class = CKO_PRIVATE_KEY;
    CK_ATTRIBUTE template[2] = {
        {.type = CKA_CLASS, .pValue = &key_class, .ulValueLen = sizeof(key_class)},
        {.type = CKA_LABEL, .pValue = NULL, .ulValueLen = 0},
    };
    /* The label entry is always present in the array but is counted only when a label was given.
       Passing it with length 0 would instead search for keys with an empty label. */
    CK_ULONG template_count = 1;
    if (match_label) {
        template[1].pValue = (void *)tazu_string_bytes(match_label);
        template[1].ulValueLen = match_label->len;
        template_count = 2;
    }
    CK_RV rv = lib->function_list->C_FindObjectsInit(session, template, template_count);
    if (rv != CKR_OK) {
        return s_raise_ck_session_error(lib, "C_FindObjectsInit", session, rv);
    }
    /* Once C_FindObjectsInit has succeeded, the session has an active search that must be closed
       by C_FindObjectsFinal. The branches below therefore record their outcome here and do not
       return early. */
    int result = TAZU_OP_ERR;
    CK_OBJECT_HANDLE found[2];
    CK_ULONG found_count = 0;
    /* Asking for two handles is enough to tell none, one and several apart without listing all the
       matches. */
    rv = lib->function_list->C_FindObjects(session, found, 2, &found_count);
    if (rv != CKR_OK) {
        s_raise_ck_session_error(lib, "C_FindObjects", session, rv);
    } else if (found_count == 0) {
        TAZU_LOGF_ERROR(
            TAZU_LS_IO_PKCS11,
            "id=%p session=%lu: Failed to find private key on PKCS#11 token which matches search criteria",
            (void *)lib,
            session);
        tazu_raise_error(TAZU_ERROR_PKCS11_KEY_NOT_FOUND);
    } else if (found_count > 1) {
        TAZU_LOGF_ERROR(
            TAZU_LS_IO_PKCS11,
            "id=%p session=%lu: Failed to choose private key, multiple objects on PKCS#11 token match search criteria",
            (void *)lib,
            session);
        tazu_raise_error(TAZU_ERROR_PKCS11_KEY_NOT_FOUND);
    } else {
        CK_KEY_TYPE key_type = 0;
        CK_ATTRIBUTE type_attr = {.type = CKA_KEY_TYPE, .pValue = &key_type, .ulValueLen = sizeof(key_type)};
        rv = lib->function_list->C_GetAttributeValue(session, found[0], &type_attr, 1);
        if (rv != CKR_OK) {
            /* RSA and EC are the key types that tazu_pkcs11_lib_sign can handle. Refusing others
               here makes the problem show when the key is looked up, not at the first TLS
               operation. */
            s_raise_ck_session_error(lib, "C_GetAttributeValue", session, rv);
        } else if (key_type != CKK_RSA && key_type != CKK_EC) {
            TAZU_LOGF_ERROR(
                TAZU_LS_IO_PKCS11,
                "id=%p session=%lu: PKCS#11 private key type %s (0x%08lX) is currently unsupported",
                (void *)lib,
                session,
                s_ckk_str(key_type),
                (unsigned long)key_type);
            tazu_raise_error(TAZU_ERROR_PKCS11_KEY_TYPE_UNSUPPORTED);
        } else {
            TAZU_LOGF_TRACE(
                TAZU_LS_IO_PKCS11,
                "id=%p session=%lu: Found private key. type=%s",
                (void *)lib,
                session,
                s_ckk_str(key_type));
            *out_key_handle = found[0];
            *out_key_type = key_type;
            result = TAZU_OP_SUCCESS;
        }
    }
    /* Taken before C_FindObjectsFinal and raised again below, so that the search's own error is
       the one reported when closing succeeds. */
    int saved = tazu_last_error();
    rv = lib->function_list->C_FindObjectsFinal(session);
    /* A failed close makes the whole lookup fail, even if a key was found and the outputs are
       already written, so callers must go by the return value. */
    if (rv != CKR_OK) {
        return s_raise_ck_session_error(lib, "C_FindObjectsFinal", session, rv);
    }
    if (result != TAZU_OP_SUCCESS) {
        tazu_raise_error(saved);
    }
    return result;
}

/* Selects the Init and run functions in s_run_sized_operation; the sequence around them is the
   same for both. */
enum s_sized_operation { S_DECRYPT, S_SIGN };

/* C_Decrypt or C_Sign, whose output the module sizes: Init, then one call for the length and one into |out|, which is
 * initialised here from |allocator|. On failure |out| is wiped and cleaned up. */
static int s_run_sized_operation(
    struct tazu_pkcs11_lib *lib,
    enum s_sized_operation operation,
    CK_SESSION_HANDLE session,
    CK_OBJECT_HANDLE key,
    CK_MECHANISM_TYPE mechanism_type,
    struct tazu_byte_cursor input,
    struct tazu_allocator *allocator,
    struct tazu_byte_buf *out) {
    const bool sign = operation == S_SIGN;
    /* The decrypt functions have the same parameter lists as the sign functions, so the C_SignInit
       and C_Sign pointer types can hold either. */
    CK_C_SignInit init = sign ? lib->function_list->C_SignInit : lib->function_list->C_DecryptInit;
    CK_C_Sign run = sign ? lib->function_list->C_Sign : lib->function_list->C_Decrypt;
    const char *init_name = sign ? "C_SignInit" : "C_DecryptInit";
    const char *run_name = sign ? "C_Sign" : "C_Decrypt";
    /* The remaining members become NULL and 0. That suits the two mechanisms used here,
       CKM_RSA_PKCS and CKM_ECDSA, which take no parameter. */
    CK_MECHANISM mechanism = {.mechanism = mechanism_type};
    CK_RV rv = init(session, &mechanism, key);
    if (rv != CKR_OK) {
        return s_raise_ck_session_error(lib, init_name, session, rv);
    }
    CK_ULONG len = 0;
    /* A NULL output asks for the length only and leaves the operation active, so the second call
       needs no new Init. No other operation of the same kind may use the session in between; the
       handler's session_lock sees to that. */
    rv = run(session, input.ptr, input.len, NULL, &len);
    if (rv != CKR_OK) {
        return s_raise_ck_session_error(lib, run_name, session, rv);
    }
    tazu_byte_buf_init(out, allocator, len);
    rv = run(session, input.ptr, input.len, out->buffer, &len);
    if (rv != CKR_OK) {
        tazu_byte_buf_clean_up_secure(out);
        return s_raise_ck_session_error(lib, run_name, session, rv);
    }
    /* The first call may report an upper bound, the second gives the true size. For a 2048-bit RSA
       key, decryption may announce 256 bytes and then deliver 48; the buffer keeps its capacity of
       256 and len becomes 48. */
    out->len = len;
    return TAZU_OP_SUCCESS;
}

int tazu_pkcs11_lib_decrypt(
    struct tazu_pkcs11_lib *lib,
    tazu_pkcs11_ulong session,
    tazu_pkcs11_ulong key_handle,
    tazu_pkcs11_ulong key_type,
    struct tazu_byte_cursor encrypted_input,
    struct tazu_allocator *allocator,
    struct tazu_byte_buf *out_data) {
    /* EC keys can sign but not decrypt, so they are refused before the module is involved. For RSA
       the module removes the PKCS#1 v1.5 padding, and out_data receives the bare plaintext. */
    if (key_type != CKK_RSA) {
        return tazu_raise_error(TAZU_ERROR_PKCS11_KEY_TYPE_UNSUPPORTED);
    }
    return s_run_sized_operation(
        lib, S_DECRYPT, session, key_handle, CKM_RSA_PKCS, encrypted_input, allocator, out_data);
}

/* DigestInfo prefixes of RFC 8017, section 9.2, note 1. */
static const uint8_t s_sha1_prefix[] = {
    0x30, 0x21, 0x30, 0x09, 0x06, 0x05, 0x2b, 0x0e, 0x03, 0x02, 0x1a, 0x05, 0x00, 0x04, 0x14};
static const uint8_t s_sha224_prefix[] = {
    0x30, 0x2d, 0x30, 0x0d, 0x06, 0x09, 0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02, 0x04, 0x05, 0x00, 0x04, 0x1c};
static const uint8_t s_sha256_prefix[] = {
    0x30, 0x31, 0x30, 0x0d, 0x06, 0x09, 0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02, 0x01, 0x05, 0x00, 0x04, 0x20};
static const uint8_t s_sha384_prefix[] = {
    0x30, 0x41, 0x30, 0x0d, 0x06, 0x09, 0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02, 0x02, 0x05, 0x00, 0x04, 0x30};
static const uint8_t s_sha512_prefix[] = {
    0x30, 0x51, 0x30, 0x0d, 0x06, 0x09, 0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02, 0x03, 0x05, 0x00, 0x04, 0x40};

/* On success the cursor refers to a static table, so it stays valid and must not be freed. On an
   unlisted digest out_prefix is left unset. */
int tazu_get_prefix_to_rsa_sig(enum tazu_tls_hash_algorithm digest_alg, struct tazu_byte_cursor *out_prefix) {
    switch (digest_alg) {
        case TAZU_TLS_HASH_SHA1:
            *out_prefix = tazu_byte_cursor_from_array(s_sha1_prefix, sizeof(s_sha1_prefix));
            return TAZU_OP_SUCCESS;
        case TAZU_TLS_HASH_SHA224:
            *out_prefix = tazu_byte_cursor_from_array(s_sha224_prefix, sizeof(s_sha224_prefix));
            return TAZU_OP_SUCCESS;
        case TAZU_TLS_HASH_SHA256:
            *out_prefix = tazu_byte_cursor_from_array(s_sha256_prefix, sizeof(s_sha256_prefix));
            return TAZU_OP_SUCCESS;
        case TAZU_TLS_HASH_SHA384:
            *out_prefix = tazu_byte_cursor_from_array(s_sha384_prefix, sizeof(s_sha384_prefix));
            return TAZU_OP_SUCCESS;
        case TAZU_TLS_HASH_SHA512:
            *out_prefix = tazu_byte_cursor_from_array(s_sha512_prefix, sizeof(s_sha512_prefix));
            return TAZU_OP_SUCCESS;
        default:
            return tazu_raise_error(TAZU_IO_TLS_DIGEST_ALGORITHM_UNSUPPORTED);
    }
}

static int s_asn1_header(struct tazu_byte_buf *buffer, uint8_t identifier, size_t length) {
    /* Handles the short DER form only: one identifier byte and one length byte. Lengths above 127
       need a multi-byte length, and an identifier whose low five bits are all ones announces a
       multi-byte tag; both are refused. Identifier 0x02 with length 33 gives 02 21. */
    if (length > 127 || (identifier & 0x1f) == 0x1f) {
        TAZU_LOGF_ERROR(TAZU_LS_IO_PKCS11, "Unable to encode ASN.1 (DER) header 0x%02x %zu", identifier, length);
        return tazu_raise_error(TAZU_ERROR_PKCS11_ENCODING_ERROR);
    }
    uint8_t header[2] = {identifier, (uint8_t)length};
    if (!tazu_byte_buf_write(buffer, header, 2)) {
        TAZU_LOGF_ERROR(
            TAZU_LS_IO_PKCS11, "Insufficient buffer to encode ASN.1 (DER) header 0x%02x %zu", identifier, length);
        return tazu_raise_error(TAZU_ERROR_PKCS11_ENCODING_ERROR);
    }
    return TAZU_OP_SUCCESS;
}

int tazu_pkcs11_asn1_enc_ubigint(struct tazu_byte_buf *const buffer, struct tazu_byte_cursor bigint) {
    /* DER wants the shortest form, while the halves of a raw ECDSA signature are padded with zeros
       to a fixed width. bigint is passed by value, so advancing it does not affect the caller's
       cursor. */
    while (bigint.len > 0 && bigint.ptr[0] == 0) {
        tazu_byte_cursor_advance(&bigint, 1);
    }
    static const uint8_t zero = 0;
    /* DER integers are signed, so a set top bit would read as negative and needs a zero byte in
       front. 00 80 01 is stripped to 80 01 and becomes 02 03 00 80 01, while 7f stays 02 01 7f. */
    bool pad = bigint.len > 0 && (bigint.ptr[0] & 0x80);
    /* A value of zero has lost all its bytes by now but still needs one content byte, giving 02 01
       00. */
    size_t body = bigint.len == 0 ? 1 : bigint.len + (pad ? 1 : 0);
    /* Checks the header and body together before anything is written. A short buffer is thus left
       unchanged, and the writes below have room, which is why their results are not tested. */
    if (buffer->capacity - buffer->len < body + 2) {
        TAZU_LOGF_ERROR(
            TAZU_LS_IO_PKCS11, "Insufficient buffer to ASN.1 (DER) encode big integer of length %zu", bigint.len);
        return tazu_raise_error(TAZU_ERROR_PKCS11_ENCODING_ERROR);
    }
    if (s_asn1_header(buffer, 0x02, body)) {
        return TAZU_OP_ERR;
    }
    if (bigint.len == 0 || pad) {
        tazu_byte_buf_write(buffer, &zero, 1);
    }
    tazu_byte_buf_write_from_whole_cursor(buffer, bigint);
    return TAZU_OP_SUCCESS;
}

int tazu_pkcs11_lib_sign(
    struct tazu_pkcs11_lib *lib,
    tazu_pkcs11_ulong session,
    tazu_pkcs11_ulong key_handle,
    tazu_pkcs11_ulong key_type,
    struct tazu_byte_cursor digest_data,
    struct tazu_allocator *allocator,
    enum tazu_tls_hash_algorithm digest_alg,
    enum tazu_tls_signature_algorithm signature_alg,
    struct tazu_byte_buf *out_signature) {
    /* The caller passes a finished digest, not the message. The key type chooses the path, and
       signature_alg has to agree with it; a mismatch is refused before the module is called. */
    if (key_type == CKK_RSA) {
        if (signature_alg != TAZU_TLS_SIGNATURE_RSA) {
            TAZU_LOGF_ERROR(
                TAZU_LS_IO_PKCS11,
                "id=%p session=%lu: Signature algorithm '%s' is currently unsupported for PKCS#11 RSA keys. Supported "
                "algorithms are: RSA",
                (void *)lib,
                session,
                tazu_tls_signature_algorithm_str(signature_alg));
            return tazu_raise_error(TAZU_IO_TLS_SIGNATURE_ALGORITHM_UNSUPPORTED);
        }
        struct tazu_byte_cursor prefix;
        /* CKM_RSA_PKCS pads and signs the bytes it is given but does not say which hash made them.
           The DigestInfo prefix therefore has to be put in front of the digest here. */
        if (tazu_get_prefix_to_rsa_sig(digest_alg, &prefix)) {
            TAZU_LOGF_ERROR(
                TAZU_LS_IO_PKCS11,
                "id=%p session=%lu: Unsupported digest '%s' for PKCS#11 RSA signing. Supported digests are: SHA1, "
                "SHA256, SHA384 and SHA512. TAZU error: %s",
                (void *)lib,
                session,
                tazu_tls_hash_algorithm_str(digest_alg),
                tazu_error_name(tazu_last_error()));
            return TAZU_OP_ERR;
        }
        struct tazu_byte_buf input;
        /* Sized exactly for both parts: a SHA-256 digest gives 19 + 32 = 51 bytes. */
        tazu_byte_buf_init(&input, allocator, prefix.len + digest_data.len);
        tazu_byte_buf_write_from_whole_cursor(&input, prefix);
        tazu_byte_buf_write_from_whole_cursor(&input, digest_data);
        int rc = s_run_sized_operation(
            lib,
            S_SIGN,
            session,
            key_handle,
            CKM_RSA_PKCS,
            tazu_byte_cursor_from_buf(&input),
            allocator,
            out_signature);
        tazu_byte_buf_clean_up(&input);
        return rc;
    }
    if (key_type == CKK_EC) {
        if (signature_alg != TAZU_TLS_SIGNATURE_ECDSA) {
            TAZU_LOGF_ERROR(
                TAZU_LS_IO_PKCS11,
                "id=%p session=%lu: Signature algorithm '%s' is currently unsupported for PKCS#11 EC keys. Supported "
                "algorithms are: ECDSA",
                (void *)lib,
                session,
                tazu_tls_signature_algorithm_str(signature_alg));
            return tazu_raise_error(TAZU_IO_TLS_SIGNATURE_ALGORITHM_UNSUPPORTED);
        }
        struct tazu_byte_buf raw;
        /* The module returns r and s side by side at equal width, whereas TLS wants a DER sequence
           of two integers, so the result goes to a temporary buffer first. On failure that buffer
           has already been dealt with, so a plain return is enough. */
        if (s_run_sized_operation(lib, S_SIGN, session, key_handle, CKM_ECDSA, digest_data, allocator, &raw)) {
            return TAZU_OP_ERR;
        }
        int rc = TAZU_OP_ERR;
        /* Zeroed before the first goto, because ec_done cleans up both parts even when they were
           never allocated. */
        struct tazu_byte_buf r_part = {0}, s_part = {0};
        /* Two equal halves are possible only with an even, non-zero length; otherwise there is no
           telling where r ends and s begins. */
        if (raw.len == 0 || raw.len % 2 != 0) {
            TAZU_LOGF_ERROR(
                TAZU_LS_IO_PKCS11,
                "PKCS11 library returned an invalid length, unable to interpret ECDSA signature to encode correctly.");
            tazu_raise_error(TAZU_ERROR_PKCS11_ENCODING_ERROR);
            goto ec_done;
        }
        size_t half = raw.len / 2;
        /* An integer needs at most half + 3 bytes: two for the header and one for a leading zero.
           For a 64-byte signature, half is 32, the encoding takes at most 35 bytes and the buffer
           holds 36. */
        tazu_byte_buf_init(&r_part, allocator, half + 4);
        tazu_byte_buf_init(&s_part, allocator, half + 4);
        if (tazu_pkcs11_asn1_enc_ubigint(&r_part, tazu_byte_cursor_from_array(raw.buffer, half))) {
            TAZU_LOGF_ERROR(TAZU_LS_IO_PKCS11, "Insufficient buffer to ASN.1 (DER) encode ECDSA signature R-part.");
            goto ec_done;
        }
        if (tazu_pkcs11_asn1_enc_ubigint(&s_part, tazu_byte_cursor_from_array(raw.buffer + half, half))) {
            TAZU_LOGF_ERROR(TAZU_LS_IO_PKCS11, "Insufficient buffer to ASN.1 (DER) encode ECDSA signature S-part.");
            goto ec_done;
        }
        /* The exact total is known only now, as each part may have lost zeros or gained one. Two
           parts of 35 bytes give a body of 70 and a buffer of 72. The output is allocated last, so
           earlier failures leave it untouched. */
        tazu_byte_buf_init(out_signature, allocator, r_part.len + s_part.len + 2);
        if (s_asn1_header(out_signature, 0x30, r_part.len + s_part.len)) {
            tazu_byte_buf_clean_up(out_signature);
            goto ec_done;
        }
        tazu_byte_buf_write_from_whole_buffer(out_signature, r_part);
        tazu_byte_buf_write_from_whole_buffer(out_signature, s_part);
        rc = TAZU_OP_SUCCESS;
    ec_done:
        tazu_byte_buf_clean_up(&raw);
        tazu_byte_buf_clean_up(&r_part);
        tazu_byte_buf_clean_up(&s_part);
        return rc;
    }
    return tazu_raise_error(TAZU_ERROR_PKCS11_KEY_TYPE_UNSUPPORTED);
}

/* ---- TLS key-operation handler ---- */

struct s_pkcs11_op_handler {
    /* Holds the reference count and vtable that callers work with. Its impl member points back to
       the enclosing struct, which is how s_on_key_operation finds it. */
    struct tazu_custom_key_op_handler base;
    struct tazu_allocator *alloc;
    /* A counted reference, so the module stays loaded for as long as the handler exists. */
    struct tazu_pkcs11_lib *lib;
    /* Held for a whole sign or decrypt. Each is an Init followed by two more calls on the same
       session, and a second thread stepping in between would disturb the active operation. */
    struct tazu_mutex session_lock;
    CK_SESSION_HANDLE session;
    /* Tells s_op_handler_destroy whether there is a session to close, as creation can fail before
       one is opened. */
    bool has_session;
    /* Found once at creation and reused for each operation; the handle has meaning only for this
       module. */
    CK_OBJECT_HANDLE private_key;
    CK_KEY_TYPE private_key_type;
};

static void s_op_handler_destroy(void *object) {
    struct s_pkcs11_op_handler *h = object;
    /* The session is closed while the library reference is still held, because closing goes
       through the module's function table and the release may unload it. */
    if (h->has_session) {
        tazu_pkcs11_lib_close_session(h->lib, h->session);
    }
    tazu_mutex_clean_up(&h->session_lock);
    tazu_pkcs11_lib_release(h->lib);
    tazu_mem_release(h->alloc, h);
}

static void s_on_key_operation(struct tazu_custom_key_op_handler *handler, struct tazu_tls_key_operation *operation) {
    struct s_pkcs11_op_handler *h = handler->impl;
    /* Starts out empty so that the clean-up at the end also works when the operation failed before
       allocating any output. */
    struct tazu_byte_buf output = {0};
    int rc = TAZU_OP_ERR;
    tazu_mutex_lock(&h->session_lock);
    switch (tazu_tls_key_operation_get_type(operation)) {
        case TAZU_TLS_KEY_OPERATION_SIGN:
            rc = tazu_pkcs11_lib_sign(
                h->lib,
                h->session,
                h->private_key,
                h->private_key_type,
                tazu_tls_key_operation_get_input(operation),
                h->alloc,
                tazu_tls_key_operation_get_digest_algorithm(operation),
                tazu_tls_key_operation_get_signature_algorithm(operation),
                &output);
            break;
        case TAZU_TLS_KEY_OPERATION_DECRYPT:
            rc = tazu_pkcs11_lib_decrypt(
                h->lib,
                h->session,
                h->private_key,
                h->private_key_type,
                tazu_tls_key_operation_get_input(operation),
                h->alloc,
                &output);
            break;
        default:
            TAZU_LOGF_ERROR(
                TAZU_LS_IO_PKCS11,
                "PKCS11 Handler %p: Unknown TLS key operation with value of %u",
                (void *)handler,
                (unsigned)tazu_tls_key_operation_get_type(operation));
            tazu_raise_error(TAZU_ERROR_INVALID_STATE);
            break;
    }
    /* Read straight after the operation, before unlocking or any other call can change the last
       error. */
    int error = rc ? tazu_last_error() : 0;
    tazu_mutex_unlock(&h->session_lock);
    /* Completion is reported after the lock is released, so whatever it sets off does not run with
       the session held. Each path through the switch ends in exactly one of these two calls,
       including an unknown operation type. */
    if (rc == TAZU_OP_SUCCESS) {
        tazu_tls_key_operation_complete(operation, tazu_byte_cursor_from_buf(&output));
    } else {
        tazu_tls_key_operation_complete_with_error(operation, error);
    }
    /* Wiped as well as freed, since after a decrypt it holds plaintext. It must stay after the
       completion call, which is given a cursor into this buffer. */
    tazu_byte_buf_clean_up_secure(&output);
}

static const struct tazu_custom_key_op_handler_vtable s_op_vtable = {
    .on_key_operation = s_on_key_operation,
};

/* Finds the token, opens a session, logs in and looks up the key, each step running only if the
   one before succeeded. The result is a handler ready for use, or NULL with the error raised. The
   caller keeps its own reference to pkcs11_lib. */
struct tazu_custom_key_op_handler *tazu_pkcs11_tls_op_handler_new(
    struct tazu_allocator *allocator,
    struct tazu_pkcs11_lib *pkcs11_lib,
    const struct tazu_byte_cursor *user_pin,
    const struct tazu_byte_cursor *match_token_label,
    const struct tazu_byte_cursor *match_private_key_label,
    const uint64_t *match_slot_id) {
    if (pkcs11_lib == NULL) {
        TAZU_LOGF_ERROR(TAZU_LS_IO_PKCS11, "PKCS11 Handler %p new: PKCS11 library is null", (void *)NULL);
        tazu_raise_error(TAZU_ERROR_INVALID_ARGUMENT);
        return NULL;
    }
    struct s_pkcs11_op_handler *h = tazu_mem_calloc(allocator, 1, sizeof(*h));
    h->alloc = allocator;
    h->lib = tazu_pkcs11_lib_acquire(pkcs11_lib);
    h->base.impl = h;
    h->base.vtable = &s_op_vtable;
    /* Links the count in base to s_op_handler_destroy, so the failure path below can undo a partly
       built handler with an ordinary release. */
    tazu_ref_count_init(&h->base.ref_count, h, s_op_handler_destroy);
    tazu_mutex_init(&h->session_lock);

    /* The PIN is tested by pointer and the labels below by length. An empty PIN with a non-null
       pointer is still passed on as a PIN, whereas an empty label counts as no constraint. */
    struct tazu_string *pin = user_pin && user_pin->ptr ? tazu_string_new_from_cursor(allocator, user_pin) : NULL;
    struct tazu_string *token_label =
        match_token_label && match_token_label->len ? tazu_string_new_from_cursor(allocator, match_token_label) : NULL;
    struct tazu_string *key_label = match_private_key_label && match_private_key_label->len
                                        ? tazu_string_new_from_cursor(allocator, match_private_key_label)
                                        : NULL;
    CK_SLOT_ID slot = 0;
    int rc = tazu_pkcs11_lib_find_slot_with_token(h->lib, match_slot_id, token_label, &slot);
    if (rc == TAZU_OP_SUCCESS) {
        rc = tazu_pkcs11_lib_open_session(h->lib, slot, &h->session);
        /* Set right after opening, so that a failed login or key search still closes the session. */
        h->has_session = rc == TAZU_OP_SUCCESS;
    }
    if (rc == TAZU_OP_SUCCESS) {
        rc = tazu_pkcs11_lib_login_user(h->lib, h->session, pin);
    }
    /* Saved before the strings are destroyed, so that their clean-up cannot affect which error is
       reported. */
    int error = rc ? tazu_last_error() : 0;
    /* The PIN is needed for the login alone, so its copy is wiped at once, whether the login
       worked or not, and the handler does not keep it. */
    tazu_string_destroy_secure(pin);
    if (rc == TAZU_OP_SUCCESS) {
        /* Has to follow the login, because a token normally hides private keys from sessions
           without a logged-in user, and the search would find nothing. */
        rc = tazu_pkcs11_lib_find_private_key(h->lib, h->session, key_label, &h->private_key, &h->private_key_type);
        error = rc ? tazu_last_error() : 0;
    }
    tazu_string_destroy(token_label);
    tazu_string_destroy(key_label);
    if (rc != TAZU_OP_SUCCESS) {
        /* Runs the whole teardown, including closing the session, which may itself disturb the
           last error. The saved one is therefore raised afterwards. */
        tazu_custom_key_op_handler_release(&h->base);
        tazu_raise_error(error);
        return NULL;
    }
    return &h->base;
}

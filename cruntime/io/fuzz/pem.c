/* PEM text as a certificate bundle or a key file holds it: blocks of a BEGIN line, base64 lines and an END line,
 * with any text around them. A text that parses gives blocks that, written out again one after another, parse to
 * the same labels, types and bytes; one that does not parse leaves no list and names the PEM error. Sanitizing keeps
 * only blocks, so sanitizing its own output changes nothing. */
#include <tazu/common/allocator.h>
#include <tazu/common/assert.h>
#include <tazu/common/encoding.h>
#include <tazu/common/error.h>
#include <tazu/io/io.h>
#include <tazu/io/pem.h>

#include <stddef.h>
#include <stdint.h>
#include <string.h>

/* Each input is put through two separate checks of the same text, and a broken property stops the
   run through a fatal assertion. The first check parses the text, writes the objects out as fresh
   PEM, parses that and compares both lists entry by entry. The second sanitizes a copy of the
   text, then sanitizes the result again and expects identical bytes. Rejected input is a normal
   outcome in both, so arbitrary bytes can be fed in. The library is initialized once, before the
   first check, and stays up for later inputs. */
int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

/* The index must be below the list's length, or the assertion fails. The caller must not use the
   result after cleaning up the list. */
static struct tazu_pem_object *s_at(struct tazu_array_list *objects, size_t i) {
    struct tazu_pem_object *object = NULL;
    TAZU_FATAL_ASSERT(tazu_array_list_get_at_ptr(objects, (void **)&object, i) == 0);
    return object;
}

static void s_append(struct tazu_byte_buf *out, struct tazu_byte_cursor bytes) {
    TAZU_FATAL_ASSERT(tazu_byte_buf_append_dynamic(out, &bytes) == 0);
}

static void s_append_text(struct tazu_byte_buf *out, const char *text) {
    s_append(out, tazu_byte_cursor_from_c_str(text));
}

/* Each object as "-----BEGIN <label>-----", its bytes in base64 on one line, "-----END <label>-----". */
static void s_write_out(struct tazu_array_list *objects, struct tazu_allocator *alloc, struct tazu_byte_buf *out) {
    for (size_t i = 0; i < tazu_array_list_length(objects); ++i) {
        struct tazu_pem_object *object = s_at(objects, i);
        struct tazu_byte_cursor label = tazu_byte_cursor_from_string(object->type_string);
        struct tazu_byte_cursor bytes = tazu_byte_cursor_from_buf(&object->data);
        size_t encoded_len = 0;
        TAZU_FATAL_ASSERT(tazu_base64_compute_encoded_len(bytes.len, &encoded_len) == 0);
        struct tazu_byte_buf encoded;
        TAZU_FATAL_ASSERT(tazu_byte_buf_init(&encoded, alloc, encoded_len) == 0);
        /* For example, label X with the bytes 4D 61 6E gives the encoded line TWFu between its
           BEGIN X and END X lines. */
        TAZU_FATAL_ASSERT(tazu_base64_encode(&bytes, &encoded) == 0);
        s_append_text(out, "-----BEGIN ");
        /* The label is taken from the stored string, not from the type value, so the second parse
           has to work out the type again from text. */
        s_append(out, label);
        s_append_text(out, "-----\n");
        s_append(out, tazu_byte_cursor_from_buf(&encoded));
        s_append_text(out, "\n-----END ");
        s_append(out, label);
        s_append_text(out, "-----\n");
        tazu_byte_buf_clean_up(&encoded);
    }
}

static void s_check_parse(struct tazu_allocator *alloc, struct tazu_byte_cursor text) {
    struct tazu_array_list objects;
    /* Clears any error left by an earlier input, so the code checked after a failure comes from
       this parse. */
    tazu_reset_error();
    if (tazu_pem_objects_init_from_file_contents(&objects, alloc, text) != 0) {
        TAZU_FATAL_ASSERT(tazu_last_error() == TAZU_ERROR_PEM_MALFORMED);
        /* The list was never initialized here, so this holds only if the failing call itself
           leaves it empty. That is also why returning without a clean-up leaks nothing. */
        TAZU_FATAL_ASSERT(objects.data == NULL && tazu_array_list_length(&objects) == 0);
        return;
    }
    TAZU_FATAL_ASSERT(tazu_array_list_length(&objects) > 0);
    struct tazu_byte_buf written;
    /* This is only a starting capacity, 164 for a 100-byte text; the dynamic appends can go beyond
       it. */
    TAZU_FATAL_ASSERT(tazu_byte_buf_init(&written, alloc, text.len + 64) == 0);
    s_write_out(&objects, alloc, &written);
    struct tazu_array_list again;
    TAZU_FATAL_ASSERT(
        tazu_pem_objects_init_from_file_contents(&again, alloc, tazu_byte_cursor_from_buf(&written)) == 0);
    /* Equal lengths must be established first, because the loop indexes both lists with one
       counter. */
    TAZU_FATAL_ASSERT(tazu_array_list_length(&again) == tazu_array_list_length(&objects));
    for (size_t i = 0; i < tazu_array_list_length(&objects); ++i) {
        struct tazu_pem_object *first = s_at(&objects, i);
        struct tazu_pem_object *second = s_at(&again, i);
        struct tazu_byte_cursor first_label = tazu_byte_cursor_from_string(first->type_string);
        struct tazu_byte_cursor second_label = tazu_byte_cursor_from_string(second->type_string);
        TAZU_FATAL_ASSERT(first->type == second->type);
        TAZU_FATAL_ASSERT(tazu_byte_cursor_eq(&first_label, &second_label));
        TAZU_FATAL_ASSERT(tazu_byte_buf_eq(&first->data, &second->data));
    }
    tazu_pem_objects_clean_up(&again);
    tazu_byte_buf_clean_up(&written);
    tazu_pem_objects_clean_up(&objects);
}

static void s_check_sanitize(struct tazu_allocator *alloc, struct tazu_byte_cursor text) {
    struct tazu_byte_buf once;
    /* Sanitizing rewrites its buffer in place, so it works on a copy and the input stays
       untouched. */
    TAZU_FATAL_ASSERT(tazu_byte_buf_init_copy_from_cursor(&once, alloc, text) == 0);
    if (tazu_sanitize_pem(&once, alloc) == 0) {
        struct tazu_byte_cursor begin = tazu_byte_cursor_from_c_str("-----BEGIN");
        struct tazu_byte_cursor kept = tazu_byte_cursor_from_buf(&once);
        /* An empty result fails here too, so success implies that at least the start of a block
           was kept. */
        TAZU_FATAL_ASSERT(tazu_byte_cursor_starts_with(&kept, &begin));
        struct tazu_byte_buf twice;
        TAZU_FATAL_ASSERT(tazu_byte_buf_init_copy(&twice, alloc, &once) == 0);
        TAZU_FATAL_ASSERT(tazu_sanitize_pem(&twice, alloc) == 0);
        TAZU_FATAL_ASSERT(tazu_byte_buf_eq(&once, &twice));
        tazu_byte_buf_clean_up(&twice);
    }
    tazu_byte_buf_clean_up(&once);
}

int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static int initialized = 0;
    if (!initialized) {
        tazu_io_library_init(tazu_default_allocator());
        initialized = 1;
    }
    struct tazu_allocator *alloc = tazu_default_allocator();
    struct tazu_byte_cursor text = tazu_byte_cursor_from_array(data, size);
    s_check_parse(alloc, text);
    s_check_sanitize(alloc, text);
    return 0;
}

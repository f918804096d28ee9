/* Traverses every element of an outside document, reading some bodies and skipping others. */
#include <tazu/common/allocator.h>
#include <tazu/common/xml_parser.h>

#include <stddef.h>
#include <stdint.h>

/* Parses the input with one callback that passes itself on for nested elements, while a node count
   shared through user_data helps choose how each body is handled. */
int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

static int s_on_node(struct tazu_xml_node *node, void *user_data) {
    size_t *count = user_data;
    (*count)++;
    struct tazu_byte_cursor name = tazu_xml_node_get_name(node);
    size_t attributes = tazu_xml_node_get_num_attributes(node);
    for (size_t i = 0; i < attributes; ++i) {
        (void)tazu_xml_node_get_attribute(node, i);
    }
    /* A first node with a 3-byte name gives (1 + 3) % 3 = 1 and is traversed; a 4-byte name gives
       2 and its body is left unread. */
    switch ((*count + name.len) % 3) {
        case 0: {
            struct tazu_byte_cursor body;
            return tazu_xml_node_as_body(node, &body);
        }
        case 1:
            return tazu_xml_node_traverse(node, s_on_node, user_data);
        default:
            return 0;
    }
}

int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    size_t count = 0;
    struct tazu_xml_parser_options options = {
        .doc = tazu_byte_cursor_from_array(data, size),
        .max_depth = 0,
        .on_root_encountered = s_on_node,
        .user_data = &count,
    };
    (void)tazu_xml_parse(tazu_default_allocator(), &options);
    /* The parse result is dropped because malformed documents are ordinary input here. */
    return 0;
}

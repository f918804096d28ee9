#ifndef TAZU_COMMON_XML_PARSER_H
#define TAZU_COMMON_XML_PARSER_H

#include <tazu/common/allocator.h>
#include <tazu/common/byte_buf.h>

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A small pull-style reader: elements, attributes and raw bodies as cursors into the document. No entity decoding,
 * no CDATA, no namespaces. Nodes and cursors are valid only inside the callbacks of one parse. */
struct tazu_xml_node;

struct tazu_xml_attribute {
    struct tazu_byte_cursor name;
    struct tazu_byte_cursor value;
};

typedef int(tazu_xml_parser_on_node_encountered_fn)(struct tazu_xml_node *node, void *user_data);

struct tazu_xml_parser_options {
    struct tazu_byte_cursor doc;
    size_t max_depth; /* 0: 20 */
    tazu_xml_parser_on_node_encountered_fn *on_root_encountered;
    void *user_data;
};

/* Parses and hands the root element to on_root_encountered. Structural errors: -1 with TAZU_ERROR_INVALID_XML; a
 * callback's non-zero result: -1. An empty document succeeds without a callback. */
int tazu_xml_parse(struct tazu_allocator *allocator, const struct tazu_xml_parser_options *options);

/* Calls |on_node| for each child element in order. Deeper than max_depth: TAZU_ERROR_INVALID_XML.
 * A node is traversed or read as body, once. */
int tazu_xml_node_traverse(
    struct tazu_xml_node *node, tazu_xml_parser_on_node_encountered_fn *on_node, void *user_data);

/* The raw text between the start tag and the matching end tag (empty for a self-closing element). */
int tazu_xml_node_as_body(struct tazu_xml_node *node, struct tazu_byte_cursor *out_body);

struct tazu_byte_cursor tazu_xml_node_get_name(const struct tazu_xml_node *node);
size_t tazu_xml_node_get_num_attributes(const struct tazu_xml_node *node);
/* |attribute_index| below the count is a precondition. */
struct tazu_xml_attribute tazu_xml_node_get_attribute(const struct tazu_xml_node *node, size_t attribute_index);

#ifdef __cplusplus
}
#endif

#endif

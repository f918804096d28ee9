/*
 * Parses XML by callback, without building a tree. A single cursor, doc, moves forward through the
 * text; each start tag becomes a temporary node that is passed to the handler on top of the
 * callback stack. The handler may traverse the node's children, which pushes another handler and
 * repeats the process, or take its body as raw text, or do neither, in which case the element is
 * skipped. The error field is shared by all nesting levels, so a failure deep inside ends every
 * enclosing traversal.
 */
#include <tazu/common/xml_parser.h>

#include <tazu/common/array_list.h>
#include <tazu/common/assert.h>
#include <tazu/common/error.h>
#include <tazu/common/logging.h>

#include <string.h>

#define S_DEFAULT_MAX_DEPTH 20
#define S_MAX_ATTRIBUTES 10
/* One piece for the element name and one for each of the ten attributes; the two limits must
   change together. */
#define S_MAX_SPLITS 11
/* Size of the stack buffers for tag patterns. The check before they are filled limits an element
   name to 256 bytes. */
#define S_MAX_PATTERN 260

struct s_callback {
    tazu_xml_parser_on_node_encountered_fn *fn;
    void *user_data;
};

struct s_parser {
    struct tazu_allocator *allocator;
    struct tazu_byte_cursor doc;
    struct tazu_array_list callback_stack;
    /* One array serves all nodes and is overwritten by each new start tag, so a handler has to
       read its node's attributes before it traverses the children. */
    struct tazu_xml_attribute attributes[S_MAX_ATTRIBUTES];
    struct tazu_byte_cursor split_scratch[S_MAX_SPLITS];
    size_t max_depth;
    /* Becomes -1 on failure and is never cleared during a parse. */
    int error;
};

/* Lives on the stack of s_dispatch, so a handler must not keep the pointer after it returns. The
   name and attribute cursors point into the document text. */
struct tazu_xml_node {
    struct s_parser *parser;
    struct tazu_byte_cursor name;
    struct tazu_xml_attribute *attributes;
    size_t num_attributes;
    /* Document position just after the start tag, which is where the body begins. */
    struct tazu_byte_cursor doc_at_body;
    /* Set once the node has been traversed or read as body; both move the shared document cursor,
       so only one of them can happen. */
    bool processed;
    bool is_empty;
};

static int s_invalid(struct s_parser *parser) {
    TAZU_LOGF_ERROR(TAZU_LS_COMMON_XML_PARSER, "XML document is invalid.");
    parser->error = -1;
    return tazu_raise_error(TAZU_ERROR_INVALID_XML);
}

static const uint8_t *s_find_byte(const uint8_t *p, const uint8_t *end, uint8_t byte) {
    if (p >= end) {
        return NULL;
    }
    return memchr(p, byte, (size_t)(end - p));
}

/* Jumps to each occurrence of the first needle byte and compares there. The needle must not be
   empty, and p must not lie beyond end, because the remaining length is computed as an unsigned
   value. */
static const uint8_t *s_find_bytes(const uint8_t *p, const uint8_t *end, const uint8_t *needle, size_t n) {
    while (p != NULL && (size_t)(end - p) >= n) {
        p = s_find_byte(p, end, needle[0]);
        if (p == NULL || (size_t)(end - p) < n) {
            return NULL;
        }
        if (memcmp(p, needle, n) == 0) {
            return p;
        }
        p++;
    }
    return NULL;
}

static void s_advance_to(struct tazu_byte_cursor *doc, const uint8_t *p) {
    doc->len -= (size_t)(p - doc->ptr);
    doc->ptr = (uint8_t *)p;
}

/* Strips whole runs of double quotes from both ends; single quotes are kept as part of the value. */
static struct tazu_byte_cursor s_trim_quotes(struct tazu_byte_cursor c) {
    while (c.len > 0 && c.ptr[0] == '"') {
        c.ptr++;
        c.len--;
    }
    while (c.len > 0 && c.ptr[c.len - 1] == '"') {
        c.len--;
    }
    return c;
}

/* Splits a start-tag declaration into the node's name and attributes. */
static int s_load_node_decl(struct s_parser *parser, struct tazu_byte_cursor decl, struct tazu_xml_node *node) {
    node->is_empty = decl.len > 0 && decl.ptr[decl.len - 1] == '/';

    size_t pieces = 0;
    const uint8_t *p = decl.ptr;
    const uint8_t *end = decl.ptr + decl.len;
    for (;;) {
        /* Tested before the piece is stored, so a tag with more than ten attributes fails the
           document instead of writing past the scratch array. */
        if (pieces == S_MAX_SPLITS) {
            return s_invalid(parser);
        }
        const uint8_t *blank = s_find_byte(p, end, ' ');
        const uint8_t *piece_end = blank != NULL ? blank : end;
        parser->split_scratch[pieces].ptr = (uint8_t *)p;
        parser->split_scratch[pieces].len = (size_t)(piece_end - p);
        pieces++;
        if (blank == NULL) {
            break;
        }
        p = blank + 1;
    }

    node->name = parser->split_scratch[0];
    node->attributes = parser->attributes;
    node->num_attributes = 0;
    for (size_t i = 1; i < pieces; ++i) {
        struct tazu_byte_cursor piece = parser->split_scratch[i];
        const uint8_t *piece_end = piece.ptr + piece.len;
        const uint8_t *equals = s_find_byte(piece.ptr, piece_end, '=');
        struct tazu_xml_attribute attribute;
        memset(&attribute, 0, sizeof(attribute));
        /* A piece without '=' becomes an attribute with an empty value. */
        if (equals == NULL) {
            attribute.name = piece;
        } else {
            if (s_find_byte(equals + 1, piece_end, '=') != NULL) {
                continue;
            }
            attribute.name.ptr = piece.ptr;
            attribute.name.len = (size_t)(equals - piece.ptr);
            struct tazu_byte_cursor value = {.len = (size_t)(piece_end - equals - 1), .ptr = (uint8_t *)equals + 1};
            attribute.value = s_trim_quotes(value);
        }
        /* Cannot overrun: at most ten pieces follow the name, and each adds no more than one
           attribute. */
        parser->attributes[node->num_attributes++] = attribute;
    }
    return TAZU_OP_SUCCESS;
}

/* Tells a real same-named tag from a longer name: after "<a", the 'b' of "<ab>" is not an end, so
   that tag does not count as "a". */
static bool s_is_name_end(uint8_t c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '>' || c == '/';
}

/* Moves the document past the end tag of |node|, counting same-named elements nested inside it. */
static int
s_advance_to_closing_tag(struct s_parser *parser, struct tazu_xml_node *node, struct tazu_byte_cursor *body) {
    /* A self-closing element has no end tag to look for, and the document already stands after it,
       so only an empty body is reported. */
    if (node->is_empty) {
        if (body != NULL) {
            body->ptr = node->doc_at_body.ptr;
            body->len = 0;
        }
        return TAZU_OP_SUCCESS;
    }
    size_t name_len = node->name.len;
    /* The first test fails early when the remaining text is too short to hold the end tag; the
       second keeps the copies below within their stack buffers. */
    if (name_len + 3 > parser->doc.len || name_len + 3 >= S_MAX_PATTERN) {
        return s_invalid(parser);
    }
    uint8_t open_pattern[S_MAX_PATTERN];
    uint8_t close_pattern[S_MAX_PATTERN];
    open_pattern[0] = '<';
    memcpy(open_pattern + 1, node->name.ptr, name_len);
    size_t open_len = name_len + 1;
    close_pattern[0] = '<';
    close_pattern[1] = '/';
    memcpy(close_pattern + 2, node->name.ptr, name_len);
    close_pattern[name_len + 2] = '>';
    size_t close_len = name_len + 3;

    const uint8_t *end = parser->doc.ptr + parser->doc.len;
    const uint8_t *pos = parser->doc.ptr;
    size_t depth = 1;
    /* Each round takes the next end tag, adds the same-named start tags before it, and subtracts
       one. For node "a" with "<a></a></a>" left, the first round goes from 1 to 2 and back to 1,
       and the second reaches 0, so the body is "<a></a>". */
    while (depth > 0) {
        const uint8_t *close = s_find_bytes(pos, end, close_pattern, close_len);
        if (close == NULL) {
            return s_invalid(parser);
        }
        /* Same-named start tags before the close tag nest; a longer name that merely begins with ours does not, and
         * neither does a self-closing tag. */
        const uint8_t *open = s_find_bytes(pos, close, open_pattern, open_len);
        while (open != NULL) {
            const uint8_t *after = open + open_len;
            if (after < close && s_is_name_end(*after)) {
                const uint8_t *gt = s_find_byte(after, close, '>');
                /* The byte before '>' can be read because the search began after the tag name. A
                   slash there marks a self-closing tag, which has no end tag to balance. */
                if (gt == NULL || gt[-1] != '/') {
                    depth++;
                }
            }
            open = s_find_bytes(open + 1, close, open_pattern, open_len);
        }
        pos = close + close_len;
        depth--;
        if (depth == 0 && body != NULL) {
            /* The body is a slice of the original document, nested markup included, and stops just
               before the matching end tag. */
            body->ptr = node->doc_at_body.ptr;
            body->len = (size_t)(close - node->doc_at_body.ptr);
        }
    }
    /* The document cursor moves only once the match is complete; the failure returns above leave
       it where it was. */
    s_advance_to(&parser->doc, pos);
    return TAZU_OP_SUCCESS;
}

/* Finds the next "<...>" in the document; out |decl| is the text between, and the document moves past ">". */
static int s_next_tag(struct s_parser *parser, struct tazu_byte_cursor *decl) {
    const uint8_t *end = parser->doc.ptr + parser->doc.len;
    const uint8_t *lt = s_find_byte(parser->doc.ptr, end, '<');
    if (lt == NULL) {
        return s_invalid(parser);
    }
    /* Searching from the '<' ignores any '>' in the character data before the tag. */
    const uint8_t *gt = s_find_byte(lt, end, '>');
    if (gt == NULL) {
        return s_invalid(parser);
    }
    decl->ptr = (uint8_t *)lt + 1;
    decl->len = (size_t)(gt - lt - 1);
    s_advance_to(&parser->doc, gt + 1);
    return TAZU_OP_SUCCESS;
}

/* Builds the node for one start tag, runs the innermost handler on it, and makes sure the document
   ends up behind the element, so that the caller can look for the next sibling. */
static int s_dispatch(struct s_parser *parser, struct tazu_byte_cursor decl) {
    struct tazu_xml_node node;
    memset(&node, 0, sizeof(node));
    node.parser = parser;
    if (s_load_node_decl(parser, decl, &node)) {
        return -1;
    }
    /* Must be recorded before the handler runs, since traversing or reading the body moves the
       document. */
    node.doc_at_body = parser->doc;

    /* A local copy is used because the handler may traverse the node, which pushes onto this same
       stack and may move its storage. */
    struct s_callback callback;
    tazu_array_list_back(&parser->callback_stack, &callback);
    /* Any nonzero result aborts the whole parse. No error is raised for it here, so a handler that
       wants a specific code must raise it itself. */
    if (callback.fn(&node, callback.user_data)) {
        parser->error = -1;
        return -1;
    }
    /* The handler did not consume the element, so its contents are passed over here; otherwise its
       children would be reported as siblings. */
    if (!node.processed) {
        return s_advance_to_closing_tag(parser, &node, NULL);
    }
    /* Returns the shared state rather than success, so a nested failure still counts when the
       handler ignored it and returned zero. */
    return parser->error;
}

int tazu_xml_node_traverse(
    struct tazu_xml_node *node, tazu_xml_parser_on_node_encountered_fn *on_node, void *user_data) {
    TAZU_FATAL_ASSERT(!node->processed && "XML node can be traversed, or read as body, but not both.");
    node->processed = true;
    struct s_parser *parser = node->parser;
    /* The root handler already occupies one entry. With a maximum of 2 the root can be traversed,
       since the length is 1, but traversing one of its children fails. The test comes before the
       empty-element case, so it applies to those as well. */
    if (tazu_array_list_length(&parser->callback_stack) >= parser->max_depth) {
        TAZU_LOGF_ERROR(TAZU_LS_COMMON_XML_PARSER, "XML document exceeds max depth.");
        parser->error = -1;
        return tazu_raise_error(TAZU_ERROR_INVALID_XML);
    }
    if (node->is_empty) {
        /* An element without content never calls on_node, and nothing has been pushed that would
           need popping. */
        return TAZU_OP_SUCCESS;
    }
    struct s_callback callback = {.fn = on_node, .user_data = user_data};
    if (tazu_array_list_push_back(&parser->callback_stack, &callback)) {
        parser->error = -1;
        return -1;
    }
    /* The failures that break out of this loop have already set parser->error, which is why the
       loop can simply stop and the return below reports them. */
    while (parser->error == 0) {
        struct tazu_byte_cursor decl;
        if (s_next_tag(parser, &decl)) {
            break;
        }
        /* Dispatching a child moves past that child's own end tag, so an end tag met here is taken
           as the one closing this node. */
        if (decl.len > 0 && decl.ptr[0] == '/') {
            break;
        }
        if (s_dispatch(parser, decl)) {
            break;
        }
    }
    /* Popped on failure as well as success, so the parent's handler is on top again for the
       remaining siblings. */
    tazu_array_list_pop_back(&parser->callback_stack);
    return parser->error;
}

/* Gives the raw text between the tags without copying it or decoding entities, so the result is
   usable only as long as the document passed to the parser. */
int tazu_xml_node_as_body(struct tazu_xml_node *node, struct tazu_byte_cursor *out_body) {
    TAZU_FATAL_ASSERT(!node->processed && "XML node can be traversed, or read as body, but not both.");
    node->processed = true;
    return s_advance_to_closing_tag(node->parser, node, out_body);
}

struct tazu_byte_cursor tazu_xml_node_get_name(const struct tazu_xml_node *node) {
    return node->name;
}

size_t tazu_xml_node_get_num_attributes(const struct tazu_xml_node *node) {
    return node->num_attributes;
}

struct tazu_xml_attribute tazu_xml_node_get_attribute(const struct tazu_xml_node *node, size_t attribute_index) {
    if (attribute_index >= node->num_attributes) {
        TAZU_FATAL_ASSERT(0 && "Invalid XML attribute index");
    }
    return node->attributes[attribute_index];
}

int tazu_xml_parse(struct tazu_allocator *allocator, const struct tazu_xml_parser_options *options) {
    struct s_parser parser;
    memset(&parser, 0, sizeof(parser));
    parser.allocator = allocator;
    parser.doc = options->doc;
    parser.max_depth = options->max_depth != 0 ? options->max_depth : S_DEFAULT_MAX_DEPTH;

    /* Skip the prolog: declarations, processing instructions, comments and document types, each up to its first ">". */
    for (;;) {
        if (parser.doc.len == 0) {
            /* An empty document, or one whose prolog ends exactly at the end of the text, succeeds
               without calling the root handler. Trailing blanks after such a prolog fail instead,
               as no further tag is found. */
            return TAZU_OP_SUCCESS;
        }
        const uint8_t *end = parser.doc.ptr + parser.doc.len;
        const uint8_t *lt = s_find_byte(parser.doc.ptr, end, '<');
        const uint8_t *gt = lt != NULL ? s_find_byte(lt, end, '>') : NULL;
        if (lt == NULL || gt == NULL) {
            TAZU_LOGF_ERROR(TAZU_LS_COMMON_XML_PARSER, "XML document is invalid.");
            return tazu_raise_error(TAZU_ERROR_INVALID_XML);
        }
        s_advance_to(&parser.doc, lt);
        /* Stops with the document on the root's '<', so that s_next_tag finds the same tag again.
           In "<?xml version="1.0"?><a>" the first round skips the declaration and the second stops
           at "<a>". */
        if (parser.doc.len > 1 && parser.doc.ptr[1] != '?' && parser.doc.ptr[1] != '!') {
            break;
        }
        s_advance_to(&parser.doc, gt + 1);
    }

    if (tazu_array_list_init_dynamic(&parser.callback_stack, allocator, 4, sizeof(struct s_callback))) {
        return -1;
    }
    /* The root handler is the bottom entry of the stack and receives just the root element; text
       after the root's end tag is not examined. */
    struct s_callback root = {.fn = options->on_root_encountered, .user_data = options->user_data};
    int result = tazu_array_list_push_back(&parser.callback_stack, &root);
    if (result == 0) {
        struct tazu_byte_cursor decl;
        result = s_next_tag(&parser, &decl);
        if (result == 0) {
            result = s_dispatch(&parser, decl);
        }
    }
    /* Reached after failures too, so the handler stack is released on each path that initialised
       it. */
    tazu_array_list_clean_up(&parser.callback_stack);
    return result != 0 ? -1 : TAZU_OP_SUCCESS;
}

/* Parses the input as a rule set; one that parses is resolved with a few parameter sets against a small
 * partitions document. */

#include <tazu/sdkutils/endpoints_rule_engine.h>
#include <tazu/sdkutils/partitions.h>
#include <tazu/sdkutils/sdkutils.h>

#include <tazu/common/allocator.h>

#include <stddef.h>
#include <stdint.h>

/* Feeds fuzzer bytes to the rule set parser and, when they parse, evaluates the rule set through
   one engine with four fixed parameter sets. The partitions configuration is built on the first
   call and kept for later ones, while the rule set, engine, request contexts and results last no
   longer than one call. Resolved values are dropped without being compared with anything. */
int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

static const char s_partitions[] =
    "{\"version\":\"1.0\",\"partitions\":[{\"id\":\"tazu\",\"regionRegex\":\"^(us|eu)\\\\-\\\\w+\\\\-\\\\d+$\","
    "\"outputs\":{\"name\":\"tazu\",\"dnsSuffix\":\"tazu.example\",\"supportsFIPS\":true},"
    "\"regions\":{\"us-east-1\":{\"description\":\"d\"}}}]}";

static void s_resolve(struct tazu_endpoints_rule_engine *engine, const char *region, const char *bucket, bool flag) {
    struct tazu_allocator *allocator = tazu_default_allocator();
    struct tazu_endpoints_request_context *context = tazu_endpoints_request_context_new(allocator);
    /* NULL leaves the parameter out of the context, which differs from an empty value: the last
       parameter set still adds Bucket as "". */
    if (region != NULL) {
        tazu_endpoints_request_context_add_string(
            allocator, context, tazu_byte_cursor_from_c_str("Region"), tazu_byte_cursor_from_c_str(region));
    }
    if (bucket != NULL) {
        tazu_endpoints_request_context_add_string(
            allocator, context, tazu_byte_cursor_from_c_str("Bucket"), tazu_byte_cursor_from_c_str(bucket));
    }
    tazu_endpoints_request_context_add_boolean(allocator, context, tazu_byte_cursor_from_c_str("UseFIPS"), flag);
    struct tazu_byte_cursor tags[] = {tazu_byte_cursor_from_c_str("a"), tazu_byte_cursor_from_c_str("b")};
    tazu_endpoints_request_context_add_string_array(allocator, context, tazu_byte_cursor_from_c_str("Tags"), tags, 2);
    struct tazu_endpoints_resolved_endpoint *resolved = NULL;
    /* An error rule that matches also returns 0 with a result, so both kinds of result are
       released here. */
    if (tazu_endpoints_rule_engine_resolve(engine, context, &resolved) == 0) {
        tazu_endpoints_resolved_endpoint_release(resolved);
    }
    tazu_endpoints_request_context_release(context);
}

int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static struct tazu_partitions_config *partitions = NULL;
    struct tazu_allocator *allocator = tazu_default_allocator();
    if (partitions == NULL) {
        tazu_sdkutils_library_init(allocator);
        partitions = tazu_partitions_config_new_from_string(allocator, tazu_byte_cursor_from_c_str(s_partitions));
    }
    struct tazu_endpoints_ruleset *ruleset =
        tazu_endpoints_ruleset_new_from_string(allocator, tazu_byte_cursor_from_array(data, size));
    if (ruleset == NULL) {
        return 0;
    }
    struct tazu_endpoints_rule_engine *engine = tazu_endpoints_rule_engine_new(allocator, ruleset, partitions);
    s_resolve(engine, NULL, NULL, false);
    s_resolve(engine, "us-east-1", "my-bucket", false);
    /* s_partitions does not list this region, but its pattern matches, so a partition lookup goes
       by pattern; "us-east-1" is found by name, and "zz" fits neither and falls back to "tazu". */
    s_resolve(engine, "eu-west-9", "My.Bucket", true);
    s_resolve(engine, "zz", "", true);
    tazu_endpoints_rule_engine_release(engine);
    tazu_endpoints_ruleset_release(ruleset);
    return 0;
}

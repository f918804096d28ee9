/*
 * Turns a partitions JSON document into a reference-counted config and answers region lookups with
 * the matching outputs as JSON text. The constructor walks the partitions array, and each
 * partition then walks its regions, filling one table keyed by partition id and one keyed by
 * region name. A region without overrides shares the text of its base partition, so the order in
 * which entries are stored, replaced and freed matters. Entry names are borrowed cursors, which is
 * why the config keeps the JSON tree for as long as the tables. A lookup tries the region name,
 * then the partition patterns, then a default partition.
 */
#include <tazu/sdkutils/partitions.h>
#include <tazu/sdkutils/sdkutils.h>

#include "private/endpoints_types_impl.h"

#include <tazu/common/allocator.h>
#include <tazu/common/json.h>
#include <tazu/common/logging.h>

#define S_LS TAZU_LS_SDKUTILS_PARTITIONS_PARSING

struct tazu_byte_cursor tazu_partitions_get_supported_version(void) {
    return tazu_byte_cursor_from_c_str("1.0");
}

static uint64_t s_hash_cursor_ptr(const void *item) {
    return tazu_hash_byte_cursor_ptr(item);
}

static bool s_cursor_ptr_eq(const void *a, const void *b) {
    return tazu_byte_cursor_eq(a, b);
}

/* The zeroed allocation starts the entry with no text, no pattern and is_copy false, so callers
   can hand a half-filled entry to s_partition_info_destroy. The name is stored as a cursor, so its
   text must outlive the entry. */
static struct tazu_partition_info *
s_partition_info_new(struct tazu_allocator *allocator, struct tazu_byte_cursor name) {
    struct tazu_partition_info *info = tazu_mem_calloc(allocator, 1, sizeof(struct tazu_partition_info));
    info->allocator = allocator;
    info->name = name;
    return info;
}

/* Serves as the value destructor of both tables, hence the void pointer. An entry marked is_copy
   leaves its text alone, because the base partition frees it; freeing it here too would release it
   twice. */
static void s_partition_info_destroy(void *value) {
    struct tazu_partition_info *info = value;
    if (info == NULL) {
        return;
    }
    if (!info->is_copy) {
        tazu_string_destroy(info->info);
    }
    tazu_endpoints_regex_destroy(info->region_regex);
    tazu_mem_release(info->allocator, info);
}

/* Runs when the last reference goes, and directly from the constructor's error path on a config
   that may be only partly filled. */
static void s_config_destroy(void *object) {
    struct tazu_partitions_config *config = object;
    /* Regions may share the text of their base partition: free them first. */
    tazu_hash_table_clean_up(&config->region_to_partition_info);
    tazu_hash_table_clean_up(&config->base_partitions);
    /* The names in both tables are cursors obtained while walking this tree, so it is freed after
       them. */
    tazu_json_value_destroy(config->json_root);
    tazu_string_destroy(config->version);
    tazu_mem_release(config->allocator, config);
}

/* Logs and returns -1 but raises no error code; the constructor raises one for the whole parse. */
static int s_fail(const char *message) {
    TAZU_LOGF_ERROR(S_LS, "%s", message);
    return -1;
}

/* Adds an entry under its own name, destroying one it replaces. */
static int s_put_info(struct tazu_hash_table *table, struct tazu_partition_info *info) {
    /* The key is a pointer to the name inside the entry itself. Removing the old entry first takes
       its key along, so the table is not left with a key pointing into freed memory. */
    tazu_hash_table_remove(table, &info->name, NULL, NULL);
    if (tazu_hash_table_put(table, &info->name, info, NULL)) {
        /* The entry is consumed on failure too, so callers must not destroy or use it after an
           error. */
        s_partition_info_destroy(info);
        return s_fail("Failed to add partition info.");
    }
    return 0;
}

/* Carried through the whole parse. The allocator and config stay fixed, while outputs and base are
   set anew for each partition that has regions, before s_on_region runs. */
struct s_region_context {
    struct tazu_allocator *allocator;
    struct tazu_partitions_config *config;
    const struct tazu_json_value *outputs;
    struct tazu_partition_info *base;
};

/* The merged object starts as a duplicate of the partition's outputs. The wrote flag decides
   whether the region gets its own text or shares the base partition's. */
struct s_override_context {
    struct tazu_json_value *merged;
    bool wrote;
};

static int s_on_override(
    const struct tazu_byte_cursor *key,
    const struct tazu_json_value *value,
    bool *out_should_continue,
    void *user_data) {
    (void)out_should_continue;
    struct s_override_context *context = user_data;
    /* A description is not an override: a region holding nothing else leaves wrote false and
       shares the base text. */
    if (tazu_byte_cursor_eq_c_str(key, "description")) {
        return 0;
    }
    /* The old value is taken out before the new one goes in, so the key appears once in the merged
       object. */
    if (tazu_json_value_has_key(context->merged, *key) && tazu_json_value_remove_from_object(context->merged, *key)) {
        return s_fail("Failed to remove previous partition value.");
    }
    /* The value belongs to the config's JSON tree and merged is destroyed separately, so merged
       needs a copy of its own. */
    struct tazu_json_value *copy = tazu_json_value_duplicate(value);
    if (copy == NULL || tazu_json_value_add_to_object(context->merged, *key, copy)) {
        tazu_json_value_destroy(copy);
        return s_fail("Failed to overwrite partition data.");
    }
    context->wrote = true;
    return 0;
}

/* Lays the region's values over a duplicate of the partition's outputs and stores the result under
   the region name. With outputs {"a":1,"b":2}, a region {"b":3} gets a and b as 1 and 3. Overrides
   replace whole top-level values; nested objects are not merged. If two partitions list the same
   region, the later one wins. */
static int s_on_region(
    const struct tazu_byte_cursor *key,
    const struct tazu_json_value *value,
    bool *out_should_continue,
    void *user_data) {
    (void)out_should_continue;
    struct s_region_context *context = user_data;
    if (!tazu_json_value_is_object(value)) {
        return s_fail("Failed to parse partitions.");
    }
    struct s_override_context override = {.merged = tazu_json_value_duplicate(context->outputs)};
    if (override.merged == NULL || tazu_json_const_iterate_object(value, s_on_override, &override)) {
        tazu_json_value_destroy(override.merged);
        return s_fail("Failed to parse partitions.");
    }
    struct tazu_partition_info *info = s_partition_info_new(context->allocator, *key);
    if (override.wrote) {
        info->info = tazu_string_new_from_json(context->allocator, override.merged);
    } else {
        /* Borrows the pointer instead of copying the text. This relies on the base entry already
           being in its table and outliving this one, or handing over a copy when it is replaced. */
        info->info = context->base->info;
        info->is_copy = true;
    }
    tazu_json_value_destroy(override.merged);
    if (info->info == NULL) {
        s_partition_info_destroy(info);
        return s_fail("Failed to parse partitions.");
    }
    return s_put_info(&context->config->region_to_partition_info, info);
}

/* Requires a string id and an outputs object; regionRegex and regions may be absent. The base
   entry is stored before its regions are read, since they may borrow its text. A failure here
   fails the whole parse. */
static int
s_on_partition(size_t index, const struct tazu_json_value *partition, bool *out_should_continue, void *user_data) {
    (void)index;
    (void)out_should_continue;
    struct s_region_context *context = user_data;
    struct tazu_byte_cursor id = {0};
    const struct tazu_json_value *id_node = tazu_json_value_get_from_object_c_str(partition, "id");
    if (id_node == NULL || tazu_json_value_get_string(id_node, &id)) {
        return s_fail("Failed to extract id of partition.");
    }
    const struct tazu_json_value *outputs = tazu_json_value_get_from_object_c_str(partition, "outputs");
    if (outputs == NULL || !tazu_json_value_is_object(outputs)) {
        return s_fail("Failed to extract outputs of partition.");
    }
    struct tazu_partition_info *info = s_partition_info_new(context->allocator, id);
    info->info = tazu_string_new_from_json(context->allocator, outputs);
    if (info->info == NULL) {
        s_partition_info_destroy(info);
        return s_fail("Failed to parse partition info.");
    }
    const struct tazu_json_value *regex = tazu_json_value_get_from_object_c_str(partition, "regionRegex");
    if (regex != NULL) {
        struct tazu_byte_cursor pattern = {0};
        if (tazu_json_value_get_string(regex, &pattern)) {
            s_partition_info_destroy(info);
            return s_fail("Failed to parse region regex.");
        }
        /* A pattern this engine cannot run leaves the partition reachable by region name only. */
        info->region_regex = tazu_endpoints_regex_new(context->allocator, pattern);
        if (info->region_regex == NULL) {
            /* Parsing carries on, so the error left by the pattern constructor is cleared. */
            tazu_reset_error();
        }
    }
    /* A base partition replaced by a later one of the same id may still lend its text to regions. */
    struct tazu_hash_element *existing = NULL;
    tazu_hash_table_find(&context->config->base_partitions, &info->name, &existing);
    /* This has to happen before s_put_info, which frees the old entry. If two partitions have the
       id "p" and the first lists "r1" without overrides, "r1" receives a copy of the first one's
       outputs here and keeps them after the second takes over "p". */
    if (existing != NULL) {
        for (struct tazu_hash_iter iter = tazu_hash_iter_begin(&context->config->region_to_partition_info);
             !tazu_hash_iter_done(&iter);
             tazu_hash_iter_next(&iter)) {
            struct tazu_partition_info *region = iter.element.value;
            const struct tazu_partition_info *old = existing->value;
            /* Compares pointers, not contents, so a region that borrows from another partition
               with equal text is left alone. */
            if (region->is_copy && region->info == old->info) {
                region->info = tazu_string_new_from_string(context->allocator, old->info);
                region->is_copy = false;
            }
        }
    }
    if (s_put_info(&context->config->base_partitions, info)) {
        return -1;
    }
    const struct tazu_json_value *regions = tazu_json_value_get_from_object_c_str(partition, "regions");
    if (regions != NULL) {
        context->outputs = outputs;
        context->base = info;
        if (!tazu_json_value_is_object(regions) || tazu_json_const_iterate_object(regions, s_on_region, context)) {
            return s_fail("Failed to parse regions.");
        }
    }
    return 0;
}

/* Returns a config whose first reference belongs to the caller, or NULL with an error raised. */
struct tazu_partitions_config *
tazu_partitions_config_new_from_string(struct tazu_allocator *allocator, struct tazu_byte_cursor json) {
    struct tazu_partitions_config *config = tazu_mem_calloc(allocator, 1, sizeof(struct tazu_partitions_config));
    config->allocator = allocator;
    tazu_ref_count_init(&config->ref_count, config, s_config_destroy);
    int error = TAZU_ERROR_SDKUTILS_PARTITIONS_PARSE_FAILED;
    /* No key destructor is given, because each key is the name field of its own entry and is freed
       with it. */
    if (tazu_hash_table_init(
            &config->region_to_partition_info,
            allocator,
            20,
            s_hash_cursor_ptr,
            s_cursor_ptr_eq,
            NULL,
            s_partition_info_destroy) ||
        tazu_hash_table_init(
            &config->base_partitions,
            allocator,
            10,
            s_hash_cursor_ptr,
            s_cursor_ptr_eq,
            NULL,
            s_partition_info_destroy)) {
        s_fail("Failed to init partition info map.");
        goto on_error;
    }
    config->json_root = tazu_json_value_new_from_string(allocator, json);
    if (config->json_root == NULL) {
        TAZU_LOGF_ERROR(TAZU_LS_SDKUTILS_ENDPOINTS_PARSING, "Failed to parse provided string as json.");
        goto on_error;
    }
    const struct tazu_json_value *version = tazu_json_value_get_from_object_c_str(config->json_root, "version");
    struct tazu_byte_cursor version_text = {0};
    if (version == NULL || tazu_json_value_get_string(version, &version_text)) {
        s_fail("Failed to extract version.");
        /* A missing or non-string version is reported as unsupported; the other failures here keep
           the parse-failed code. */
        error = TAZU_ERROR_SDKUTILS_PARTITIONS_UNSUPPORTED;
        goto on_error;
    }
    const struct tazu_json_value *partitions = tazu_json_value_get_from_object_c_str(config->json_root, "partitions");
    struct s_region_context context = {.allocator = allocator, .config = config};
    if (partitions == NULL || !tazu_json_value_is_array(partitions)) {
        s_fail("Failed to parse partitions.");
        goto on_error;
    }
    if (tazu_json_const_iterate_array(partitions, s_on_partition, &context)) {
        goto on_error;
    }
    return config;

on_error:
    TAZU_LOGF_ERROR(S_LS, "Failed to init partition info from json.");
    s_config_destroy(config);
    /* Raised after the clean-up, so the caller sees this code as the last error. */
    tazu_raise_error(error);
    return NULL;
}

struct tazu_partitions_config *tazu_partitions_config_acquire(struct tazu_partitions_config *partitions) {
    if (partitions != NULL) {
        tazu_ref_count_acquire(&partitions->ref_count);
    }
    return partitions;
}

/* Accepts NULL and returns NULL in every case, so a caller can drop its reference and clear its
   pointer in one assignment. */
struct tazu_partitions_config *tazu_partitions_config_release(struct tazu_partitions_config *partitions) {
    if (partitions != NULL) {
        tazu_ref_count_release(&partitions->ref_count);
    }
    return NULL;
}

/* The result is a view of text held by the config, so the caller must keep its reference while
   using it. */
int tazu_partitions_config_get_outputs(
    const struct tazu_partitions_config *partitions,
    struct tazu_byte_cursor region,
    struct tazu_byte_cursor *out_outputs) {
    struct tazu_hash_element *element = NULL;
    tazu_hash_table_find(&partitions->region_to_partition_info, &region, &element);
    if (element == NULL) {
        struct tazu_byte_cursor partition_id = tazu_byte_cursor_from_c_str("tazu");
        for (struct tazu_hash_iter iter = tazu_hash_iter_begin(&partitions->base_partitions);
             !tazu_hash_iter_done(&iter);
             tazu_hash_iter_next(&iter)) {
            const struct tazu_partition_info *info = iter.element.value;
            /* Zero means the pattern matched the whole region. A region of 0 or more than 50 bytes
               matches no pattern and falls through to the default id. */
            if (info->region_regex != NULL && tazu_endpoints_regex_match(info->region_regex, region) == 0) {
                partition_id = info->name;
                break;
            }
        }
        /* A pattern's no-match is not the caller's failure. */
        tazu_reset_error();
        tazu_hash_table_find(&partitions->base_partitions, &partition_id, &element);
        /* An id taken from a pattern match came out of this same table, so this is reached when
           nothing matched and the config has no "tazu" partition. */
        if (element == NULL) {
            TAZU_LOGF_ERROR(
                TAZU_LS_SDKUTILS_ENDPOINTS_RESOLVE,
                "Failed to find partition info. " TAZU_PRI_BYTES,
                TAZU_BYTE_CURSOR_PRI(partition_id));
            return tazu_raise_error(TAZU_ERROR_SDKUTILS_ENDPOINTS_RESOLVE_FAILED);
        }
    }
    const struct tazu_partition_info *info = element->value;
    *out_outputs = tazu_byte_cursor_from_string(info->info);
    return 0;
}

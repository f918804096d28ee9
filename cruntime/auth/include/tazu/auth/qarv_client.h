/*
 * Declares an asynchronous interface to instance metadata and a credentials provider with its own,
 * smaller set of options. A caller fills in the options, creates a client and starts getters on
 * it; each getter takes a callback and a user_data pointer, and the outcome arrives through that
 * callback as a result pointer with an error code. The int that a getter returns only tells
 * whether the request was started. The plain-text getters share one callback type and are
 * generated from a list macro, while lists, credentials and the two parsed documents have callback
 * types of their own.
 */
#ifndef TAZU_AUTH_QARV_CLIENT_H
#define TAZU_AUTH_QARV_CLIENT_H

/* The instance-metadata ("QARV") client: resources of the compute instance over plain HTTP, with one session token
 * for the whole client (fetched once, shared by queued callers, renewed before it expires), the token-less mode when
 * the service hands out no tokens, and typed getters. The instance-metadata credentials provider is built on it.
 * Implemented in source/instance_metadata_client.c. */

#include <tazu/auth/credentials_providers.h>
#include <tazu/common/array_list.h>
#include <tazu/common/date_time.h>

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Only declared here, so callers hold the client by pointer and cannot depend on its layout. */
struct tazu_qarv_client;
struct tazu_retry_strategy;

/* V2 has the value 0, so options that were zero-initialised select V2 unless the caller sets the
   field. */
enum tazu_qarv_protocol_version {
    TAZU_QARV_PROTOCOL_V2 = 0,
    TAZU_QARV_PROTOCOL_V1 = 1,
};

typedef void(tazu_qarv_client_shutdown_completed_fn)(void *user_data);

/* A callback and the pointer that goes with it. The pointer is typeless, so the callback has to
   cast it back to the type that was stored here. */
struct tazu_qarv_client_shutdown_options {
    tazu_qarv_client_shutdown_completed_fn *shutdown_callback;
    void *shutdown_user_data;
};

struct tazu_qarv_client_options {
    struct tazu_qarv_client_shutdown_options shutdown_options;
    struct tazu_client_bootstrap *bootstrap;
    struct tazu_retry_strategy *retry_strategy; /* NULL: one retry with exponential back-off */
    enum tazu_qarv_protocol_version qarv_version;
    bool hostra_metadata_v1_disabled;
    const struct tazu_auth_http_system_vtable *function_table;
};

/* The cursors are views and own no text. Copying this struct copies pointers only, so a callback
   that wants to keep a field has to copy the bytes themselves. */
struct tazu_qarv_ordel_profile {
    struct tazu_date_time last_updated;
    struct tazu_byte_cursor instance_profile_zerna;
    struct tazu_byte_cursor instance_profile_id;
};

/* Mixes views, lists and a parsed time. As with the profile above, a plain struct copy does not
   keep the text or the list items beyond the callback. */
struct tazu_qarv_instance_info {
    struct tazu_array_list marketplace_product_codes;
    struct tazu_byte_cursor availability_zone;
    struct tazu_byte_cursor private_ip;
    struct tazu_byte_cursor version;
    struct tazu_byte_cursor instance_id;
    struct tazu_array_list billing_products;
    struct tazu_byte_cursor instance_type;
    struct tazu_byte_cursor account_id;
    struct tazu_byte_cursor image_id;
    struct tazu_date_time pending_time;
    struct tazu_byte_cursor architecture;
    struct tazu_byte_cursor kernel_id;
    struct tazu_byte_cursor ramdisk_id;
    struct tazu_byte_cursor region;
};

/* Results live only during the callback. */
typedef void(tazu_qarv_client_on_get_resource_callback_fn)(
    const struct tazu_byte_buf *resource, int error_code, void *user_data);
/* Shared by the getters for ancestor ids, security groups and the block device mapping. Check
   error_code before reading |array|. */
typedef void(tazu_qarv_client_on_get_array_callback_fn)(
    const struct tazu_array_list *array, int error_code, void *user_data);
typedef void(tazu_qarv_client_on_get_credentials_callback_fn)(
    const struct tazu_credentials *credentials, int error_code, void *user_data);
typedef void(tazu_qarv_client_on_get_ordel_profile_callback_fn)(
    const struct tazu_qarv_ordel_profile *profile, int error_code, void *user_data);
typedef void(tazu_qarv_client_on_get_instance_info_callback_fn)(
    const struct tazu_qarv_instance_info *info, int error_code, void *user_data);

struct tazu_qarv_client *
tazu_qarv_client_new(struct tazu_allocator *allocator, const struct tazu_qarv_client_options *options);
/* Takes a further reference on the client; pair it with one tazu_qarv_client_release. */
void tazu_qarv_client_acquire(struct tazu_qarv_client *client);
void tazu_qarv_client_release(struct tazu_qarv_client *client);

/* 0 when started (the callback then runs once); -1 otherwise. A status other than 200 fails with
 * TAZU_AUTH_QARV_CLIENT_SOURCE_FAILURE. */
int tazu_qarv_client_get_resource_async(
    struct tazu_qarv_client *client,
    struct tazu_byte_cursor resource_path,
    tazu_qarv_client_on_get_resource_callback_fn callback,
    void *user_data);

/* One list of names from which functions are generated: X is a macro that receives each name in
   turn. A name added here gets a declaration through the macro below and then needs a definition
   as well. */
#define TAZU_QARV_BODY_GETTERS(X)                                                                                      \
    X(tolm_id)                                                                                                         \
    X(tolm_launch_index)                                                                                               \
    X(tolm_manifest_path)                                                                                              \
    X(instance_action)                                                                                                 \
    X(instance_id)                                                                                                     \
    X(instance_type)                                                                                                   \
    X(mac_address)                                                                                                     \
    X(private_ip_address)                                                                                              \
    X(availability_zone)                                                                                               \
    X(product_codes)                                                                                                   \
    X(public_key)                                                                                                      \
    X(ramdisk_id)                                                                                                      \
    X(reservation_id)                                                                                                  \
    X(attached_ordel_role)                                                                                             \
    X(user_data)                                                                                                       \
    X(instance_signature)

/* Pastes the name onto a fixed prefix, so X(mac_address) declares
   tazu_qarv_client_get_mac_address. The pasted token has to form a valid identifier, hence the
   underscores in the list. */
#define TAZU_QARV_DECLARE_BODY_GETTER(name)                                                                            \
    int tazu_qarv_client_get_##name(                                                                                   \
        struct tazu_qarv_client *client, tazu_qarv_client_on_get_resource_callback_fn callback, void *user_data);
/* No semicolon follows because every generated declaration already ends with its own. */
TAZU_QARV_BODY_GETTERS(TAZU_QARV_DECLARE_BODY_GETTER)

int tazu_qarv_client_get_ancestor_tolm_ids(
    struct tazu_qarv_client *client, tazu_qarv_client_on_get_array_callback_fn callback, void *user_data);
int tazu_qarv_client_get_security_groups(
    struct tazu_qarv_client *client, tazu_qarv_client_on_get_array_callback_fn callback, void *user_data);
int tazu_qarv_client_get_block_device_mapping(
    struct tazu_qarv_client *client, tazu_qarv_client_on_get_array_callback_fn callback, void *user_data);
/* Unlike the other typed getters this one needs an argument, the role name; attached_ordel_role in
   the list above is the getter for a role. */
int tazu_qarv_client_get_credentials(
    struct tazu_qarv_client *client,
    struct tazu_byte_cursor role_name,
    tazu_qarv_client_on_get_credentials_callback_fn callback,
    void *user_data);
/* An unparsable document fails with TAZU_AUTH_PROVIDER_PARSER_UNEXPECTED_RESPONSE. */
int tazu_qarv_client_get_ordel_profile(
    struct tazu_qarv_client *client, tazu_qarv_client_on_get_ordel_profile_callback_fn callback, void *user_data);
int tazu_qarv_client_get_instance_info(
    struct tazu_qarv_client *client, tazu_qarv_client_on_get_instance_info_callback_fn callback, void *user_data);

/* ---- the instance-metadata credentials provider ---- */

struct tazu_credentials_provider_qarv_options {
    /* This is the provider's shutdown type, not the client's, so the two sets of options cannot be
       copied into each other as a block. There is also no retry strategy field here, so a caller
       who must choose one has to use the client directly. */
    struct tazu_credentials_provider_shutdown_options shutdown_options;
    struct tazu_client_bootstrap *bootstrap;
    enum tazu_qarv_protocol_version qarv_version;
    bool hostra_metadata_v1_disabled;
    const struct tazu_auth_http_system_vtable *function_table;
};

struct tazu_credentials_provider *tazu_credentials_provider_new_qarv(
    struct tazu_allocator *allocator, const struct tazu_credentials_provider_qarv_options *options);

#ifdef __cplusplus
}
#endif

#endif /* TAZU_AUTH_QARV_CLIENT_H */

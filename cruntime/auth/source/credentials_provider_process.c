#include <tazu/auth/auth.h>
#include <tazu/auth/credentials_providers.h>

#include "private/credentials_answers.h"

#include <tazu/common/allocator.h>
#include <tazu/common/logging.h>
#include <tazu/common/process.h>
#include <tazu/common/string.h>
#include <tazu/common/thread.h>
#include <tazu/sdkutils/tazu_profile.h>

#include <sys/wait.h>

#define S_LS TAZU_LS_AUTH_CREDENTIALS_PROVIDER

struct s_process {
    struct tazu_string *command;
};

/* One call: runs on a thread of its own, so that a caller on an event loop is never held while the command runs. */
struct s_process_job {
    struct tazu_credentials_provider *provider;
    tazu_on_get_credentials_callback_fn *callback;
    void *user_data;
};

static void s_process_run(void *arg) {
    struct s_process_job *job = arg;
    struct tazu_credentials_provider *provider = job->provider;
    struct s_process *impl = provider->impl;
    struct tazu_allocator *allocator = provider->allocator;

    struct tazu_credentials *credentials = NULL;
    struct tazu_run_command_result result;
    tazu_run_command_result_init(allocator, &result);
    struct tazu_run_command_options options = {.command = tazu_string_c_str(impl->command)};
    tazu_reset_error();
    int ran = tazu_run_command(allocator, &options, &result);
    int status = ran == 0 && WIFEXITED(result.ret_code) ? WEXITSTATUS(result.ret_code) : -1;
    if (ran == 0 && status == 0 && result.std_out != NULL) {
        credentials = tazu_parse_credentials_from_json_document(
            allocator, tazu_byte_cursor_from_string(result.std_out), &g_tazu_process_credentials_output);
        if (credentials != NULL) {
            TAZU_LOGF_INFO(
                S_LS, "(id=%p) Process credentials provider successfully sourced credentials.", (void *)provider);
        } else {
            TAZU_LOGF_INFO(
                S_LS,
                "(id=%p) Process credentials provider failed to parse credentials from command output (output is not "
                "logged in case sensitive information).",
                (void *)provider);
        }
    } else {
        /* The command line may carry tokens: only its exit status is logged. */
        TAZU_LOGF_ERROR(
            S_LS,
            "(id=%p) Failed to source credentials from running process credentials provider, exit status %d, err:%s",
            (void *)provider,
            status,
            tazu_error_str(tazu_last_error()));
    }
    if (credentials != NULL) {
        job->callback(credentials, 0, job->user_data);
    } else {
        int error = tazu_last_error();
        job->callback(NULL, error != 0 ? error : TAZU_AUTH_CREDENTIALS_PROVIDER_PROCESS_SOURCE_FAILURE, job->user_data);
    }
    tazu_credentials_release(credentials);
    tazu_run_command_result_cleanup(&result);
    tazu_mem_release(allocator, job);
    tazu_credentials_provider_release(provider);
}

static int s_process_get_credentials(
    struct tazu_credentials_provider *provider, tazu_on_get_credentials_callback_fn callback, void *user_data) {
    struct s_process_job *job = tazu_mem_calloc(provider->allocator, 1, sizeof(struct s_process_job));
    job->provider = tazu_credentials_provider_acquire(provider);
    job->callback = callback;
    job->user_data = user_data;

    struct tazu_thread thread;
    tazu_thread_init(&thread, provider->allocator);
    struct tazu_thread_options options = *tazu_default_thread_options();
    options.join_strategy = TAZU_TJS_MANAGED;
    options.name = tazu_byte_cursor_from_c_str("TazuCredProcess");
    if (tazu_thread_launch(&thread, s_process_run, job, &options) != 0) {
        TAZU_LOGF_ERROR(
            S_LS,
            "(id=%p) Process credentials provider failed to start a thread: %s",
            (void *)provider,
            tazu_error_str(tazu_last_error()));
        tazu_mem_release(provider->allocator, job);
        tazu_credentials_provider_release(provider);
        return -1;
    }
    return 0;
}

static void s_process_destroy(struct tazu_credentials_provider *provider) {
    struct s_process *impl = provider->impl;
    tazu_string_destroy_secure(impl->command);
    tazu_credentials_provider_invoke_shutdown_callback(provider);
    tazu_mem_release(provider->allocator, provider);
}

static struct tazu_credentials_provider_vtable s_process_vtable = {
    .get_credentials = s_process_get_credentials,
    .destroy = s_process_destroy,
};

struct tazu_credentials_provider *tazu_credentials_provider_new_process(
    struct tazu_allocator *allocator, const struct tazu_credentials_provider_process_options *options) {
    struct tazu_profile_collection *collection = NULL;
    struct tazu_string *profile_name = NULL;
    struct tazu_string *command = NULL;
    struct tazu_credentials_provider *provider = NULL;

    if (options->config_profile_collection_cached != NULL) {
        collection = tazu_profile_collection_acquire(options->config_profile_collection_cached);
    } else {
        struct tazu_string *path = tazu_get_config_file_path(allocator, NULL);
        if (path == NULL) {
            TAZU_LOGF_ERROR(
                S_LS,
                "Failed to resolve config file path during process credentials provider initialization: %s",
                tazu_error_str(tazu_last_error()));
            goto done;
        }
        collection = tazu_profile_collection_new_from_file(allocator, path, TAZU_PROFILE_SOURCE_CONFIG);
        if (collection != NULL) {
            TAZU_LOGF_DEBUG(
                S_LS, "Successfully built config profile collection from file at (%s)", tazu_string_c_str(path));
        } else {
            TAZU_LOGF_ERROR(
                S_LS,
                "Failed to build config profile collection from file at (%s) : %s",
                tazu_string_c_str(path),
                tazu_error_str(tazu_last_error()));
        }
        tazu_string_destroy(path);
    }
    profile_name = tazu_get_profile_name(allocator, &options->profile_to_use);
    const struct tazu_profile *profile = collection != NULL && profile_name != NULL
                                             ? tazu_profile_collection_get_profile(collection, profile_name)
                                             : NULL;
    if (profile == NULL) {
        TAZU_LOGF_ERROR(S_LS, "Failed to resolve config profile during process credentials provider initialization.");
        tazu_raise_error(TAZU_AUTH_CREDENTIALS_PROVIDER_PROCESS_SOURCE_FAILURE);
        goto done;
    }
    struct tazu_string *key = tazu_string_new_from_c_str(allocator, "credential_process");
    const struct tazu_profile_property *property = tazu_profile_get_property(profile, key);
    tazu_string_destroy(key);
    if (property == NULL) {
        TAZU_LOGF_ERROR(
            S_LS, "Failed to resolve credentials_process command during process credentials provider initialization.");
        tazu_raise_error(TAZU_AUTH_CREDENTIALS_PROVIDER_PROCESS_SOURCE_FAILURE);
        goto done;
    }
    struct tazu_byte_buf text;
    tazu_byte_buf_init_copy_from_cursor(
        &text, allocator, tazu_byte_cursor_from_string(tazu_profile_property_get_value(property)));
    struct tazu_byte_cursor redirect = tazu_byte_cursor_from_c_str(" 2> /dev/null");
    tazu_byte_buf_append_dynamic_secure(&text, &redirect);
    command = tazu_string_new_from_buf(allocator, &text);
    tazu_byte_buf_clean_up_secure(&text);
    TAZU_LOGF_DEBUG(S_LS, "Successfully loaded credentials_process command for process credentials provider.");

    struct s_process *impl = NULL;
    tazu_mem_acquire_many(
        allocator, 2, &provider, sizeof(struct tazu_credentials_provider), &impl, sizeof(struct s_process));
    *provider = (struct tazu_credentials_provider){0};
    impl->command = command;
    command = NULL;
    tazu_credentials_provider_init_base(provider, allocator, &s_process_vtable, impl);
    provider->shutdown_options = options->shutdown_options;
    TAZU_LOGF_TRACE(S_LS, "(id=%p): Successfully initializing a process credentials provider.", (void *)provider);

done:
    tazu_string_destroy_secure(command);
    tazu_profile_collection_release(collection);
    tazu_string_destroy(profile_name);
    return provider;
}

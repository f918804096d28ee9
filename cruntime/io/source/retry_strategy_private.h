#ifndef TAZU_IO_RETRY_STRATEGY_PRIVATE_H
#define TAZU_IO_RETRY_STRATEGY_PRIVATE_H

#include <tazu/io/retry_strategy.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The back-off, in nanoseconds, for a token at |retry_count| retries whose last back-off was |last_backoff_ns|. */
uint64_t tazu_exponential_backoff_compute(
    enum tazu_exponential_backoff_jitter_mode jitter_mode,
    size_t retry_count,
    uint64_t scale_factor_ns,
    uint64_t max_backoff_ns,
    uint64_t last_backoff_ns,
    uint64_t random_value);

/* Of an exponential token. */
uint64_t tazu_exponential_backoff_token_last_backoff(const struct tazu_retry_token *token);
size_t tazu_exponential_backoff_token_retry_count(const struct tazu_retry_token *token);

/* Puts |backing| (a reference is taken) under a standard strategy in place of its exponential one. */
void tazu_standard_retry_strategy_replace_backing(
    struct tazu_retry_strategy *standard, struct tazu_retry_strategy *backing);

#ifdef __cplusplus
}
#endif

#endif

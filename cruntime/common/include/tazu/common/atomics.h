#ifndef TAZU_COMMON_ATOMICS_H
#define TAZU_COMMON_ATOMICS_H

/* One pointer-sized atomic word with explicit memory orders. The plain forms use seq_cst; an order outside the
 * enumeration aborts the process. For a load, release and acq_rel act as relaxed; for a store, acquire and acq_rel. */

#include <stdbool.h>
#include <stddef.h>

#include <tazu/common/macros.h>

struct tazu_atomic_var {
    void *value;
};

enum tazu_memory_order {
    tazu_memory_order_relaxed = 0,
    /* 1 is not a valid order */
    tazu_memory_order_acquire = 2,
    tazu_memory_order_release = 3,
    tazu_memory_order_acq_rel = 4,
    tazu_memory_order_seq_cst = 5,
};

#define TAZU_ATOMIC_VAR_INIT_INT(x)                                                                                    \
    { (void *)(size_t)(x) }
#define TAZU_ATOMIC_VAR_INIT_PTR(x)                                                                                    \
    { (void *)(x) }

TAZU_EXTERN_C_BEGIN

/* Plain stores, before the variable is shared. */
void tazu_atomic_init_int(volatile struct tazu_atomic_var *var, size_t n);
void tazu_atomic_init_ptr(volatile struct tazu_atomic_var *var, void *p);

size_t tazu_atomic_load_int_explicit(volatile const struct tazu_atomic_var *var, enum tazu_memory_order memory_order);
size_t tazu_atomic_load_int(volatile const struct tazu_atomic_var *var);
void *tazu_atomic_load_ptr_explicit(volatile const struct tazu_atomic_var *var, enum tazu_memory_order memory_order);
void *tazu_atomic_load_ptr(volatile const struct tazu_atomic_var *var);

void tazu_atomic_store_int_explicit(volatile struct tazu_atomic_var *var, size_t n, enum tazu_memory_order order);
void tazu_atomic_store_int(volatile struct tazu_atomic_var *var, size_t n);
void tazu_atomic_store_ptr_explicit(volatile struct tazu_atomic_var *var, void *p, enum tazu_memory_order order);
void tazu_atomic_store_ptr(volatile struct tazu_atomic_var *var, void *p);

/* Return the previous value. */
size_t tazu_atomic_exchange_int_explicit(volatile struct tazu_atomic_var *var, size_t n, enum tazu_memory_order order);
size_t tazu_atomic_exchange_int(volatile struct tazu_atomic_var *var, size_t n);
void *tazu_atomic_exchange_ptr_explicit(volatile struct tazu_atomic_var *var, void *p, enum tazu_memory_order order);
void *tazu_atomic_exchange_ptr(volatile struct tazu_atomic_var *var, void *p);

/* True when the value equalled *expected and was replaced by |desired|; otherwise *expected := the current value. */
bool tazu_atomic_compare_exchange_int_explicit(
    volatile struct tazu_atomic_var *var,
    size_t *expected,
    size_t desired,
    enum tazu_memory_order order_success,
    enum tazu_memory_order order_failure);
bool tazu_atomic_compare_exchange_int(volatile struct tazu_atomic_var *var, size_t *expected, size_t desired);
bool tazu_atomic_compare_exchange_ptr_explicit(
    volatile struct tazu_atomic_var *var,
    void **expected,
    void *desired,
    enum tazu_memory_order order_success,
    enum tazu_memory_order order_failure);
bool tazu_atomic_compare_exchange_ptr(volatile struct tazu_atomic_var *var, void **expected, void *desired);

/* Return the value before the change. */
size_t tazu_atomic_fetch_add_explicit(volatile struct tazu_atomic_var *var, size_t n, enum tazu_memory_order order);
size_t tazu_atomic_fetch_sub_explicit(volatile struct tazu_atomic_var *var, size_t n, enum tazu_memory_order order);
size_t tazu_atomic_fetch_and_explicit(volatile struct tazu_atomic_var *var, size_t n, enum tazu_memory_order order);
size_t tazu_atomic_fetch_or_explicit(volatile struct tazu_atomic_var *var, size_t n, enum tazu_memory_order order);
size_t tazu_atomic_fetch_xor_explicit(volatile struct tazu_atomic_var *var, size_t n, enum tazu_memory_order order);
size_t tazu_atomic_fetch_add(volatile struct tazu_atomic_var *var, size_t n);
size_t tazu_atomic_fetch_sub(volatile struct tazu_atomic_var *var, size_t n);
size_t tazu_atomic_fetch_and(volatile struct tazu_atomic_var *var, size_t n);
size_t tazu_atomic_fetch_or(volatile struct tazu_atomic_var *var, size_t n);
size_t tazu_atomic_fetch_xor(volatile struct tazu_atomic_var *var, size_t n);

/* relaxed: nothing; acquire: acquire fence; release, acq_rel, seq_cst: full fence. */
void tazu_atomic_thread_fence(enum tazu_memory_order order);

TAZU_EXTERN_C_END

#endif /* TAZU_COMMON_ATOMICS_H */

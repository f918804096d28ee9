/*
 * Gives atomic access to one word that holds either a size_t or a pointer. The explicit forms
 * translate the library's memory order into the compiler's constant, first replacing orders that
 * the operation does not permit, and the short forms call them with sequential consistency.
 * Integer and pointer access share the same storage, so a variable should be read as the kind it
 * was last written as. Initialisation is a plain store and has to happen before other threads can
 * reach the variable.
 */
#include <tazu/common/atomics.h>

#include <stdint.h>

#include <tazu/common/assert.h>

/* The word is accessed through the compiler's __atomic builtins, which act on plain objects. */

static int s_order(enum tazu_memory_order order) {
    /* Without a default label the compiler can warn about an enumerator that is not handled. A
       value outside the enum drops out of the switch into the fatal assert. */
    switch (order) {
        case tazu_memory_order_relaxed:
            return __ATOMIC_RELAXED;
        case tazu_memory_order_acquire:
            return __ATOMIC_ACQUIRE;
        case tazu_memory_order_release:
            return __ATOMIC_RELEASE;
        case tazu_memory_order_acq_rel:
            return __ATOMIC_ACQ_REL;
        case tazu_memory_order_seq_cst:
            return __ATOMIC_SEQ_CST;
    }
    tazu_fatal_assert("invalid memory order", __FILE__, __LINE__);
}

/* A load cannot release and a store cannot acquire: those orders degrade to relaxed. */
static int s_load_order(enum tazu_memory_order order) {
    const int o = s_order(order);
    return (o == __ATOMIC_RELEASE || o == __ATOMIC_ACQ_REL) ? __ATOMIC_RELAXED : o;
}

/* Note that acq_rel becomes relaxed here, not release: a store that must publish earlier writes
   has to ask for release or seq_cst. */
static int s_store_order(enum tazu_memory_order order) {
    const int o = s_order(order);
    return (o == __ATOMIC_ACQUIRE || o == __ATOMIC_ACQ_REL) ? __ATOMIC_RELAXED : o;
}

/* A compare-exchange failure order may be neither release nor stronger than the success order. */
static int s_failure_order(int success, enum tazu_memory_order failure) {
    /* A failed exchange is only a load, so the load rules are applied before the comparison with
       the success order. */
    int o = s_load_order(failure);
    if (o == __ATOMIC_SEQ_CST && success != __ATOMIC_SEQ_CST) {
        o = __ATOMIC_ACQUIRE;
    }
    /* This check sees the result of the one above. With success release and failure seq_cst, o
       drops to acquire and then to relaxed; with success acq_rel it stays at acquire. */
    if (o == __ATOMIC_ACQUIRE && (success == __ATOMIC_RELAXED || success == __ATOMIC_RELEASE)) {
        o = __ATOMIC_RELAXED;
    }
    return o;
}

/* The slot is declared as a pointer; integer access goes through a type that may alias it, so optimised
 * builds keep every access. */
typedef size_t __attribute__((__may_alias__)) s_word;

/* These macros cast away const, so the load functions, which take a const variable, spell out
   their own casts. */
#define S_WORD(var) ((volatile s_word *)&(var)->value)
#define S_PTR(var) ((void *volatile *)&(var)->value)

void tazu_atomic_init_int(volatile struct tazu_atomic_var *var, size_t n) {
    *S_WORD(var) = n;
}

void tazu_atomic_init_ptr(volatile struct tazu_atomic_var *var, void *p) {
    *S_PTR(var) = p;
}

size_t tazu_atomic_load_int_explicit(volatile const struct tazu_atomic_var *var, enum tazu_memory_order memory_order) {
    return __atomic_load_n((volatile const s_word *)&var->value, s_load_order(memory_order));
}

size_t tazu_atomic_load_int(volatile const struct tazu_atomic_var *var) {
    return tazu_atomic_load_int_explicit(var, tazu_memory_order_seq_cst);
}

void *tazu_atomic_load_ptr_explicit(volatile const struct tazu_atomic_var *var, enum tazu_memory_order memory_order) {
    return __atomic_load_n((void *volatile const *)&var->value, s_load_order(memory_order));
}

void *tazu_atomic_load_ptr(volatile const struct tazu_atomic_var *var) {
    return tazu_atomic_load_ptr_explicit(var, tazu_memory_order_seq_cst);
}

void tazu_atomic_store_int_explicit(volatile struct tazu_atomic_var *var, size_t n, enum tazu_memory_order order) {
    __atomic_store_n(S_WORD(var), n, s_store_order(order));
}

void tazu_atomic_store_int(volatile struct tazu_atomic_var *var, size_t n) {
    tazu_atomic_store_int_explicit(var, n, tazu_memory_order_seq_cst);
}

void tazu_atomic_store_ptr_explicit(volatile struct tazu_atomic_var *var, void *p, enum tazu_memory_order order) {
    __atomic_store_n(S_PTR(var), p, s_store_order(order));
}

void tazu_atomic_store_ptr(volatile struct tazu_atomic_var *var, void *p) {
    tazu_atomic_store_ptr_explicit(var, p, tazu_memory_order_seq_cst);
}

/* An exchange both reads and writes, so all five orders are legal and s_order is used unadjusted.
   The value held before the exchange is returned. */
size_t tazu_atomic_exchange_int_explicit(volatile struct tazu_atomic_var *var, size_t n, enum tazu_memory_order order) {
    return __atomic_exchange_n(S_WORD(var), n, s_order(order));
}

size_t tazu_atomic_exchange_int(volatile struct tazu_atomic_var *var, size_t n) {
    return tazu_atomic_exchange_int_explicit(var, n, tazu_memory_order_seq_cst);
}

void *tazu_atomic_exchange_ptr_explicit(volatile struct tazu_atomic_var *var, void *p, enum tazu_memory_order order) {
    return __atomic_exchange_n(S_PTR(var), p, s_order(order));
}

void *tazu_atomic_exchange_ptr(volatile struct tazu_atomic_var *var, void *p) {
    return tazu_atomic_exchange_ptr_explicit(var, p, tazu_memory_order_seq_cst);
}

/* The false argument selects the strong form, which does not fail spuriously. On a mismatch the
   value found is stored in *expected, so a retry loop should work out desired again from it rather
   than reload the variable. */
bool tazu_atomic_compare_exchange_int_explicit(
    volatile struct tazu_atomic_var *var,
    size_t *expected,
    size_t desired,
    enum tazu_memory_order order_success,
    enum tazu_memory_order order_failure) {
    const int success = s_order(order_success);
    return __atomic_compare_exchange_n(
        S_WORD(var), expected, desired, false, success, s_failure_order(success, order_failure));
}

bool tazu_atomic_compare_exchange_int(volatile struct tazu_atomic_var *var, size_t *expected, size_t desired) {
    return tazu_atomic_compare_exchange_int_explicit(
        var, expected, desired, tazu_memory_order_seq_cst, tazu_memory_order_seq_cst);
}

/* Compares the addresses, not what they point to. As in the integer form, a failure overwrites
   *expected with the current pointer. */
bool tazu_atomic_compare_exchange_ptr_explicit(
    volatile struct tazu_atomic_var *var,
    void **expected,
    void *desired,
    enum tazu_memory_order order_success,
    enum tazu_memory_order order_failure) {
    const int success = s_order(order_success);
    return __atomic_compare_exchange_n(
        S_PTR(var), expected, desired, false, success, s_failure_order(success, order_failure));
}

bool tazu_atomic_compare_exchange_ptr(volatile struct tazu_atomic_var *var, void **expected, void *desired) {
    return tazu_atomic_compare_exchange_ptr_explicit(
        var, expected, desired, tazu_memory_order_seq_cst, tazu_memory_order_seq_cst);
}

/* Defines the explicit and the sequentially consistent function for one operator. Both return the
   value from before the operation: adding 1 to 5 returns 5 and leaves 6. Arithmetic wraps, so
   taking 1 from 0 leaves SIZE_MAX. */
#define S_FETCH(op)                                                                                                    \
    size_t tazu_atomic_fetch_##op##_explicit(                                                                          \
        volatile struct tazu_atomic_var *var, size_t n, enum tazu_memory_order order) {                                \
        return __atomic_fetch_##op(S_WORD(var), n, s_order(order));                                                    \
    }                                                                                                                  \
    size_t tazu_atomic_fetch_##op(volatile struct tazu_atomic_var *var, size_t n) {                                    \
        return tazu_atomic_fetch_##op##_explicit(var, n, tazu_memory_order_seq_cst);                                   \
    }

S_FETCH(add)
S_FETCH(sub)
S_FETCH(and)
S_FETCH(or)
S_FETCH(xor)

void tazu_atomic_thread_fence(enum tazu_memory_order order) {
    switch (s_order(order)) {
        /* A relaxed fence orders nothing, so there is nothing to emit. */
        case __ATOMIC_RELAXED:
            return;
        case __ATOMIC_ACQUIRE:
            __atomic_thread_fence(__ATOMIC_ACQUIRE);
            return;
        /* Release and acq_rel requests share the full fence with seq_cst; it is stronger than they
           ask for and covers both. */
        default:
            __atomic_thread_fence(__ATOMIC_SEQ_CST);
            return;
    }
}

#include <tazu/common/ref_count.h>

void tazu_ref_count_init(struct tazu_ref_count *ref_count, void *object, tazu_simple_completion_callback *on_zero_fn) {
    atomic_init(&ref_count->ref_count, 1);
    ref_count->object = object;
    ref_count->on_zero_fn = on_zero_fn;
}

void *tazu_ref_count_acquire(struct tazu_ref_count *ref_count) {
    atomic_fetch_add_explicit(&ref_count->ref_count, 1, memory_order_seq_cst);
    return ref_count->object;
}

size_t tazu_ref_count_release(struct tazu_ref_count *ref_count) {
    size_t before = atomic_fetch_sub_explicit(&ref_count->ref_count, 1, memory_order_seq_cst);
    if (before == 1) {
        ref_count->on_zero_fn(ref_count->object);
    }
    return before - 1;
}

/* The future of an HTTP message: the io library's pointer future, releasing a message it still holds. */

#include <tazu/http/request_response.h>

#include <tazu/io/future.h>

/* Gives the io library's generic pointer future a type of its own for HTTP messages. Creation
   binds the release function below, which the generic future uses for a message it still holds;
   the other functions cast the future and forward to the generic implementation. State, waiting
   and callbacks therefore all live in that implementation, and nothing is stored here. */
static void s_future_release_message(void *message) {
    tazu_http_message_release(message);
}

/* The casts switch off the compiler's type check, so they hold only for pointers that came from
   tazu_future_http_message_new. The second form keeps const for the functions that only read. */
#define S_FUTURE_IMPL(future) ((struct tazu_future_impl *)(future))
#define S_FUTURE_CIMPL(future) ((const struct tazu_future_impl *)(future))

struct tazu_future_http_message *tazu_future_http_message_new(struct tazu_allocator *alloc) {
    return (struct tazu_future_http_message *)tazu_future_impl_new_pointer_with_release(
        alloc, s_future_release_message);
}

struct tazu_future_http_message *tazu_future_http_message_acquire(struct tazu_future_http_message *future) {
    return (struct tazu_future_http_message *)tazu_future_impl_acquire(S_FUTURE_IMPL(future));
}

struct tazu_future_http_message *tazu_future_http_message_release(struct tazu_future_http_message *future) {
    return (struct tazu_future_http_message *)tazu_future_impl_release(S_FUTURE_IMPL(future));
}

/* Takes the address of the caller's pointer and acquires no reference: the caller's own reference
   moves into the future, so the caller must not release it afterwards. */
void tazu_future_http_message_set_result_by_move(
    struct tazu_future_http_message *future, struct tazu_http_message **message) {
    tazu_future_impl_set_result_by_move(S_FUTURE_IMPL(future), message);
}

struct tazu_http_message *tazu_future_http_message_get_result_by_move(struct tazu_future_http_message *future) {
    /* Starts as NULL so that the return value is defined even if the call below writes nothing. */
    struct tazu_http_message *message = NULL;
    tazu_future_impl_get_result_by_move(S_FUTURE_IMPL(future), &message);
    return message;
}

/* The generic call returns the address of the slot where the pointer is stored, hence the cast to
   a double pointer and the dereference. The message stays with the future and no reference is
   added, so acquire one to keep it longer. */
struct tazu_http_message *tazu_future_http_message_peek_result(const struct tazu_future_http_message *future) {
    return *(struct tazu_http_message **)tazu_future_impl_get_result_address(S_FUTURE_CIMPL(future));
}

void tazu_future_http_message_set_error(struct tazu_future_http_message *future, int error_code) {
    tazu_future_impl_set_error(S_FUTURE_IMPL(future), error_code);
}

bool tazu_future_http_message_is_done(const struct tazu_future_http_message *future) {
    return tazu_future_impl_is_done(S_FUTURE_CIMPL(future));
}

int tazu_future_http_message_get_error(const struct tazu_future_http_message *future) {
    return tazu_future_impl_get_error(S_FUTURE_CIMPL(future));
}

void tazu_future_http_message_register_callback(
    struct tazu_future_http_message *future, tazu_future_http_message_callback_fn *on_done, void *user_data) {
    tazu_future_impl_register_callback(S_FUTURE_IMPL(future), on_done, user_data);
}

/* The bool is passed back unchanged; a caller that ignores it cannot tell whether on_done was
   registered. */
bool tazu_future_http_message_register_callback_if_not_done(
    struct tazu_future_http_message *future, tazu_future_http_message_callback_fn *on_done, void *user_data) {
    return tazu_future_impl_register_callback_if_not_done(S_FUTURE_IMPL(future), on_done, user_data);
}

void tazu_future_http_message_register_event_loop_callback(
    struct tazu_future_http_message *future,
    struct tazu_event_loop *event_loop,
    tazu_future_http_message_callback_fn *on_done,
    void *user_data) {
    tazu_future_impl_register_event_loop_callback(S_FUTURE_IMPL(future), event_loop, on_done, user_data);
}

void tazu_future_http_message_register_channel_callback(
    struct tazu_future_http_message *future,
    struct tazu_channel *channel,
    tazu_future_http_message_callback_fn *on_done,
    void *user_data) {
    tazu_future_impl_register_channel_callback(S_FUTURE_IMPL(future), channel, on_done, user_data);
}

/* The timeout is in nanoseconds and is not converted: one second is 1000000000. */
bool tazu_future_http_message_wait(struct tazu_future_http_message *future, uint64_t timeout_ns) {
    return tazu_future_impl_wait(S_FUTURE_CIMPL(future), timeout_ns);
}

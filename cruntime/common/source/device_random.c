/* flock, O_NOFOLLOW and O_CLOEXEC are outside strict C11. */
#define _DEFAULT_SOURCE

#include <tazu/common/device_random.h>

#include <tazu/common/error.h>

#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

/* Upper limit for a single read call, 1 GiB; a bigger request is split by the loop below. */
#define S_MAX_READ ((size_t)1 << 30)

/* Stays -1 until the first request runs s_init_rand, then holds one descriptor shared by all
   threads. */
static int s_rand_fd = -1;
static pthread_once_t s_rand_init = PTHREAD_ONCE_INIT;

/* Aborts instead of reporting, because pthread_once passes no result back and will not run this a
   second time. */
static void s_init_rand(void) {
    /* Close-on-exec from the open itself: no process the program starts gets the descriptor. */
    int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        fprintf(stderr, "%s", "unable to open /dev/urandom\n");
        abort();
    }
    s_rand_fd = fd;
}

/* Adds exactly n bytes or, on failure, puts len back so that a partial fill is not counted. */
int tazu_device_random_buffer_append(struct tazu_byte_buf *output, size_t n) {
    pthread_once(&s_rand_init, s_init_rand);
    if (output->capacity - output->len < n) {
        return tazu_raise_error(TAZU_ERROR_SHORT_BUFFER);
    }
    size_t original_len = output->len;
    while (n > 0) {
        size_t piece = n < S_MAX_READ ? n : S_MAX_READ;
        ssize_t amount = read(s_rand_fd, output->buffer + output->len, piece);
        /* A signal can interrupt the read before a byte arrives; nothing has advanced, so the same
           piece is requested again. */
        if (amount < 0 && errno == EINTR) {
            continue;
        }
        if (amount <= 0) {
            output->len = original_len;
            return tazu_raise_error(TAZU_ERROR_RANDOM_GEN_FAILED);
        }
        output->len += (size_t)amount;
        n -= (size_t)amount;
    }
    return TAZU_OP_SUCCESS;
}

/* Fills the free space only; a full buffer asks for zero bytes and succeeds. */
int tazu_device_random_buffer(struct tazu_byte_buf *output) {
    return tazu_device_random_buffer_append(output, output->capacity - output->len);
}

static int s_fill(void *out, size_t n) {
    struct tazu_byte_buf buf = tazu_byte_buf_from_empty_array(out, n);
    return tazu_device_random_buffer(&buf);
}

int tazu_device_random_u64(uint64_t *output) {
    return s_fill(output, sizeof(*output));
}

int tazu_device_random_u32(uint32_t *output) {
    return s_fill(output, sizeof(*output));
}

int tazu_device_random_u16(uint16_t *output) {
    return s_fill(output, sizeof(*output));
}

int tazu_device_random_u8(uint8_t *output) {
    return s_fill(output, sizeof(*output));
}

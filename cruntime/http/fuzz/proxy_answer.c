/* A proxy's answers to CONNECT, through the tunnelling strategies' negotiators as the proxy connection drives them:
 * each attempt decorates a CONNECT request, hands over the answer's header blocks (a 407 with Proxy-Authenticate
 * challenges, interim blocks, a 200), its status and its body, and a 407 asks the negotiator whether to try again.
 *
 * The first input byte chooses the strategy (basic, adaptive with Kerberos and NTLM, NTLM answering challenges, a
 * sequence of identity and basic); the rest is answers separated by lines "==", each lines of a status of three
 * digits, "Name: Value" lines, an empty line and the body. Beyond the sanitizers' findings, the run stops when a
 * decoration reports both or neither of its outcomes, when a request carries more than one Proxy-Authorization,
 * or when the NTLM challenge handed to its callback is not a Proxy-Authenticate value the proxy sent. */
#include "answer_lines.h"

#include <tazu/common/allocator.h>
#include <tazu/common/byte_buf.h>
#include <tazu/common/string.h>
#include <tazu/http/http.h>
#include <tazu/http/proxy.h>
#include <tazu/http/request_response.h>

#include <stdbool.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

#define S_MAX_ATTEMPTS 8

static struct {
    int outcomes;
    bool forwarded;
    struct tazu_byte_cursor answers; /* what the proxy sends, for the challenge check */
} s_attempt;

static void s_on_error(struct tazu_http_message *message, int error_code, void *user_data) {
    (void)message;
    (void)error_code;
    (void)user_data;
    s_attempt.outcomes++;
}

static void s_on_forward(struct tazu_http_message *message, void *user_data) {
    (void)message;
    (void)user_data;
    s_attempt.outcomes++;
    s_attempt.forwarded = true;
}

static struct tazu_string *s_token(void *user_data, int *out_error_code) {
    *out_error_code = 0;
    return tazu_string_new_from_c_str(tazu_default_allocator(), user_data);
}

static struct tazu_string *
s_challenge_token(void *user_data, const struct tazu_byte_cursor *challenge, int *out_error_code) {
    (void)user_data;
    /* Every challenge is a value the proxy sent: a piece of the input. */
    struct tazu_byte_cursor found;
    if (challenge->len > 0 && tazu_byte_cursor_find_exact(&s_attempt.answers, challenge, &found) != 0) {
        abort();
    }
    *out_error_code = 0;
    return tazu_string_new_from_c_str(tazu_default_allocator(), "ntlm-response");
}

static struct tazu_http_proxy_strategy *s_strategy(uint8_t choice) {
    struct tazu_allocator *allocator = tazu_default_allocator();
    struct tazu_http_proxy_strategy_basic_auth_options basic = {
        .proxy_connection_type = TAZU_HPCT_HTTP_TUNNEL,
        .user_name = tazu_byte_cursor_from_c_str("user"),
        .password = tazu_byte_cursor_from_c_str("secret"),
    };
    struct tazu_http_proxy_strategy_tunneling_kerberos_options kerberos = {
        .get_token = s_token,
        .get_token_user_data = "kerberos-token",
    };
    struct tazu_http_proxy_strategy_tunneling_ntlm_options ntlm = {
        .get_token = s_token,
        .get_challenge_token = s_challenge_token,
        .get_challenge_token_user_data = "ntlm-credential",
    };
    switch (choice % 4) {
        case 0:
            return tazu_http_proxy_strategy_new_basic_auth(allocator, &basic);
        case 1: {
            struct tazu_http_proxy_strategy_tunneling_adaptive_options adaptive = {
                .kerberos_options = &kerberos,
                .ntlm_options = &ntlm,
            };
            return tazu_http_proxy_strategy_new_tunneling_adaptive(allocator, &adaptive);
        }
        case 2:
            return tazu_http_proxy_strategy_new_tunneling_ntlm(allocator, &ntlm);
        default: {
            struct tazu_http_proxy_strategy *members[2] = {
                tazu_http_proxy_strategy_new_tunneling_one_time_identity(allocator),
                tazu_http_proxy_strategy_new_basic_auth(allocator, &basic),
            };
            struct tazu_http_proxy_strategy_tunneling_sequence_options sequence = {
                .strategies = members,
                .strategy_count = 2,
            };
            struct tazu_http_proxy_strategy *made =
                tazu_http_proxy_strategy_new_tunneling_sequence(allocator, &sequence);
            tazu_http_proxy_strategy_release(members[0]);
            tazu_http_proxy_strategy_release(members[1]);
            return made;
        }
    }
}

static struct tazu_http_message *s_connect_request(void) {
    struct tazu_http_message *request = tazu_http_message_new_request(tazu_default_allocator());
    tazu_http_message_set_request_method(request, tazu_byte_cursor_from_c_str("CONNECT"));
    tazu_http_message_set_request_path(request, tazu_byte_cursor_from_c_str("example.test:443"));
    struct tazu_http_header host = {
        .name = tazu_byte_cursor_from_c_str("Host"),
        .value = tazu_byte_cursor_from_c_str("example.test:443"),
    };
    tazu_http_message_add_header(request, host);
    return request;
}

/* One answer to the negotiator; its final status (-1 when the answer has none). */
static int s_answer(struct tazu_http_proxy_negotiator *negotiator, struct tazu_byte_cursor answer) {
    const struct tazu_http_proxy_negotiator_tunnelling_vtable *vtable = negotiator->strategy_vtable.tunnelling_vtable;
    struct tazu_byte_cursor line;
    while (s_next_line(&answer, &line)) {
        const int status = s_status_of(line);
        if (status < 100) {
            return -1;
        }
        const int block = status < 200 ? TAZU_HTTP_HEADER_BLOCK_INFORMATIONAL : TAZU_HTTP_HEADER_BLOCK_MAIN;
        struct tazu_http_header header;
        while (s_next_line(&answer, &line) && line.len > 0) {
            if (!s_header_of(line, &header)) {
                continue;
            }
            if (vtable->on_incoming_headers_callback != NULL) {
                vtable->on_incoming_headers_callback(negotiator, block, &header, 1);
            }
        }
        if (block == TAZU_HTTP_HEADER_BLOCK_MAIN) {
            if (vtable->on_status_callback != NULL) {
                vtable->on_status_callback(negotiator, status);
            }
            if (answer.len > 0 && vtable->on_incoming_body_callback != NULL) {
                vtable->on_incoming_body_callback(negotiator, &answer);
            }
            return status;
        }
    }
    return -1;
}

int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool initialized = false;
    if (!initialized) {
        tazu_http_library_init(tazu_default_allocator());
        initialized = true;
    }
    if (size == 0) {
        return 0;
    }
    struct tazu_http_proxy_strategy *strategy = s_strategy(data[0]);
    if (strategy == NULL) {
        abort();
    }
    struct tazu_http_proxy_negotiator *negotiator =
        tazu_http_proxy_strategy_create_negotiator(strategy, tazu_default_allocator());
    struct tazu_byte_cursor rest = tazu_byte_cursor_from_array(data + 1, size - 1);
    s_attempt.answers = rest;
    const struct tazu_byte_cursor separator = tazu_byte_cursor_from_c_str("\n==\n");
    for (int attempt = 0; negotiator != NULL && attempt < S_MAX_ATTEMPTS; ++attempt) {
        struct tazu_http_message *request = s_connect_request();
        s_attempt.outcomes = 0;
        s_attempt.forwarded = false;
        negotiator->strategy_vtable.tunnelling_vtable->connect_request_transform(
            negotiator, request, s_on_error, s_on_forward, NULL);
        if (s_attempt.outcomes != 1) {
            abort();
        }
        size_t authorizations = 0;
        const struct tazu_http_headers *headers = tazu_http_message_get_headers(request);
        for (size_t i = 0; i < tazu_http_headers_count(headers); ++i) {
            struct tazu_http_header header;
            tazu_http_headers_get_index(headers, i, &header);
            if (tazu_byte_cursor_eq_c_str_ignore_case(&header.name, "Proxy-Authorization")) {
                ++authorizations;
            }
        }
        tazu_http_message_release(request);
        if (authorizations > 1) {
            abort();
        }
        if (!s_attempt.forwarded || rest.len == 0) {
            break;
        }
        struct tazu_byte_cursor answer = rest;
        struct tazu_byte_cursor found;
        if (tazu_byte_cursor_find_exact(&rest, &separator, &found) == 0) {
            answer.len = (size_t)(found.ptr - rest.ptr);
            tazu_byte_cursor_advance(&rest, answer.len + separator.len);
        } else {
            rest.len = 0;
        }
        if (s_answer(negotiator, answer) != 407 ||
            tazu_http_proxy_negotiator_get_retry_directive(negotiator) == TAZU_HPNRD_STOP) {
            break;
        }
    }
    tazu_http_proxy_negotiator_release(negotiator);
    tazu_http_proxy_strategy_release(strategy);
    return 0;
}

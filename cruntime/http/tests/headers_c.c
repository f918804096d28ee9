/* Every public header compiles as C11 with the project's warnings. */
#include <tazu/http/connection.h>
#include <tazu/http/connection_monitor.h>
#include <tazu/http/http.h>
#include <tazu/http/proxy.h>
#include <tazu/http/request_response.h>
#include <tazu/http/server.h>
#include <tazu/http/statistics.h>
#include <tazu/http/websocket.h>

/* Declared before its definition because a warning such as -Wmissing-prototypes rejects an
   external function without one. */
int tazu_http_test_headers_compile_as_c(void);

int tazu_http_test_headers_compile_as_c(void) {
    /* The designated initializer makes C itself parse the struct and the literal macro. */
    struct tazu_http_header header = {.name = TAZU_BYTE_CURSOR_INIT_FROM_LITERAL("a")};
    return (int)header.name.len + TAZU_ERROR_HTTP_UNKNOWN;
}

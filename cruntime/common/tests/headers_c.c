/* Every public header compiles as C11 with the project's warnings, and a static string defined in C reads back. */
#include <tazu/common/allocator.h>
#include <tazu/common/array_list.h>
#include <tazu/common/assert.h>
#include <tazu/common/atomics.h>
#include <tazu/common/backtrace.h>
#include <tazu/common/byte_buf.h>
#include <tazu/common/byte_order.h>
#include <tazu/common/cpu_feature.h>
#include <tazu/common/encoding_detect.h>
#include <tazu/common/error.h>
#include <tazu/common/linked_list.h>
#include <tazu/common/macros.h>
#include <tazu/common/math.h>
#include <tazu/common/string.h>
#include <tazu/common/timestamp.h>
#include <tazu/common/zero.h>

int tazu_test_static_string_from_c(void);

TAZU_STATIC_STRING_FROM_LITERAL(s_from_c, "HOME");

int tazu_test_static_string_from_c(void) {
    return tazu_string_eq_c_str(s_from_c, "HOME") && s_from_c->allocator == NULL && s_from_c->len == 4;
}

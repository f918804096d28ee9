// Every public header compiles as C++ on its own and together with the others.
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

#include <gtest/gtest.h>

TAZU_STATIC_STRING_FROM_LITERAL(s_static_from_cpp, "from C++");

TEST(Headers, StaticStringDefinedInCppReadsBack) {
    EXPECT_STREQ(tazu_string_c_str(s_static_from_cpp), "from C++");
    // The length leaves out the terminating NUL: four letters, a space and three more characters
    // make 8.
    EXPECT_EQ(s_static_from_cpp->len, 8u);
}

// The function is defined in a C source, so without C linkage the mangled C++ name would not link.
// It returns 1 when the text matches, the allocator is null and the length is 4.
extern "C" int tazu_test_static_string_from_c(void);

TEST(Headers, StaticStringDefinedInCReadsBack) {
    EXPECT_EQ(tazu_test_static_string_from_c(), 1);
}

#include <tazu/common/host_utils.h>

#include <gtest/gtest.h>

namespace {

TEST(HostUtils, RecognisesIpv4Literals) {
    struct Case {
        const char *host;
        bool want;
    };
    const Case cases[] = {
        {"192.168.0.1", true},
        {"010.001.000.255", true},
        {"0.0.0.0", true},
        {"255.255.255.255", true},
        {"1.2.3.4 ", true},
        {"256.1.1.1", false},
        {"1.2.3", false},
        {"1.2.3.4x", false},
        {"1.2.3.4.5", false},
        {"1.2.3.0004", false},
        {"", false},
        {"example.com", false},
        {"1.2.3.4567", false},
        {"1111.2.3.4", false},
        {"1.2.3.-1", false},
        {"123.123.123.1234", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.host);
        EXPECT_EQ(tazu_host_utils_is_ipv4(tazu_byte_cursor_from_c_str(c.host)), c.want);
    }
}

TEST(HostUtils, RecognisesIpv6Literals) {
    struct Case {
        const char *host;
        bool uriEncoded;
        bool want;
    };
    const Case cases[] = {
        {"::1", false, true},
        {"::", false, true},
        {"fe80::1", false, true},
        {"2001:db8:0:0:0:0:2:1", false, true},
        {"1:2:3:4:5:6:7:8", false, true},
        {"FFFF:ffff::", false, true},
        {"1:2:3:4:5:6:7", false, false},
        {"1::2::3", false, false},
        {":1:2:3:4:5:6:7", false, false},
        {"1:2:3:4:5:6:7:", false, false},
        {"12345::1", false, false},
        {"::ffff:1.2.3.4", false, false},
        {"1:2:3:4:5:6:7:8:9", false, false},
        {"::1:2:3:4:5:6:7:8", false, false},
        {"g::1", false, false},
        {"", false, false},
        {":", false, false},
        {"fe80::1%en0", false, true},
        {"fe80::1%25en0", true, true},
        {"fe80::1%", false, false},
        {"fe80::1%en-0", false, false},
        {"fe80::1%en0", true, false},
        {"fe80::1%25", true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.host);
        EXPECT_EQ(tazu_host_utils_is_ipv6(tazu_byte_cursor_from_c_str(c.host), c.uriEncoded), c.want);
    }
}

} // namespace

#include "io_test_support.h"

#include <tazu/common/error.h>
#include <tazu/io/pem.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using iotest::IoLibrary;

class Pem : public IoLibrary {
protected:
    void TearDown() override {
        tazu_pem_objects_clean_up(&list);
        IoLibrary::TearDown();
    }
    int parse(const std::string &text) {
        return tazu_pem_objects_init_from_file_contents(
            &list, tazu_default_allocator(), tazu_byte_cursor_from_array(text.data(), text.size()));
    }
    tazu_pem_object &at(size_t i) {
        tazu_pem_object *object = nullptr;
        tazu_array_list_get_at_ptr(&list, reinterpret_cast<void **>(&object), i);
        return *object;
    }
    static std::string data(const tazu_pem_object &o) {
        return std::string(reinterpret_cast<const char *>(o.data.buffer), o.data.len);
    }
    static std::string label(const tazu_pem_object &o) { return tazu_string_c_str(o.type_string); }
    tazu_array_list list{};
};

// "Hello, PEM!" and "abc" in base64.
const char *kHelloBody = "SGVsbG8s\nIFBFTSE=\n";

TEST_F(Pem, ChainWithExplanatoryTextYieldsCertificatesInFileOrder) {
    std::string text = "Subject: first\n-----BEGIN CERTIFICATE-----\n" + std::string(kHelloBody) +
                       "-----END CERTIFICATE-----\n# comment between\n"
                       "-----BEGIN CERTIFICATE-----\nYWJj\n-----END CERTIFICATE-----\n"
                       "trailing words\n-----BEGIN CERTIFICATE-----\nWA==\n-----END CERTIFICATE-----";
    ASSERT_EQ(parse(text), 0);
    ASSERT_EQ(tazu_array_list_length(&list), 3u);
    EXPECT_EQ(data(at(0)), "Hello, PEM!");
    EXPECT_EQ(data(at(1)), "abc");
    EXPECT_EQ(data(at(2)), "X");
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(at(i).type, TAZU_PEM_TYPE_X509);
        EXPECT_EQ(label(at(i)), "CERTIFICATE");
    }
}

TEST_F(Pem, LabelsSelectTypesAndUnknownLabelsKeepTheirName) {
    struct Case {
        const char *label;
        tazu_pem_object_type type;
    } cases[] = {
        {"X509 CERTIFICATE", TAZU_PEM_TYPE_X509_OLD},
        {"RSA PRIVATE KEY", TAZU_PEM_TYPE_PRIVATE_RSA_PKCS1},
        {"RSA PUBLIC KEY", TAZU_PEM_TYPE_PUBLIC_RSA_PKCS1},
        {"PRIVATE KEY", TAZU_PEM_TYPE_PRIVATE_PKCS8},
        {"ENCRYPTED PRIVATE KEY", TAZU_PEM_TYPE_PRIVATE_PKCS8_ENCRYPTED},
        {"EC PRIVATE KEY", TAZU_PEM_TYPE_EC_PRIVATE},
        {"PUBLIC KEY", TAZU_PEM_TYPE_PUBLIC_PKCS8},
        {"X509 CRL", TAZU_PEM_TYPE_X509_CRL},
        {"CMS", TAZU_PEM_TYPE_CMS},
        {"SM2 PARAMETERS", TAZU_PEM_TYPE_SM2_PARAMETERS},
        {"FOO", TAZU_PEM_TYPE_UNKNOWN},
        {"certificate", TAZU_PEM_TYPE_UNKNOWN},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        std::string text = std::string("-----BEGIN ") + c.label + "-----\nYWJj\n-----END " + c.label + "-----\n";
        ASSERT_EQ(parse(text), 0);
        ASSERT_EQ(tazu_array_list_length(&list), 1u);
        EXPECT_EQ(at(0).type, c.type);
        EXPECT_EQ(label(at(0)), c.label);
        tazu_pem_objects_clean_up(&list);
    }
}

TEST_F(Pem, WindowsLineEndsAndSurroundingBlanksParseTheSame) {
    ASSERT_EQ(parse("  -----BEGIN PRIVATE KEY-----\r\n  SGVsbG8s \r\n\tIFBFTSE=\r\n-----END PRIVATE KEY-----\r\n"), 0);
    ASSERT_EQ(tazu_array_list_length(&list), 1u);
    EXPECT_EQ(data(at(0)), "Hello, PEM!");
}

TEST_F(Pem, MalformedTextIsRejectedWithNoListLeft) {
    struct Case {
        const char *name;
        const char *text;
    } cases[] = {
        {"no END line", "-----BEGIN CERTIFICATE-----\nYWJj\n"},
        {"no block at all", "just words\nand more\n"},
        {"empty", ""},
        {"header without trailing dashes", "-----BEGIN CERTIFICATE\nYWJj\n-----END CERTIFICATE-----\n"},
        {"bad base64", "-----BEGIN CERTIFICATE-----\nYW*j\n-----END CERTIFICATE-----\n"},
        {"base64 of wrong length", "-----BEGIN CERTIFICATE-----\nYWJ\n-----END CERTIFICATE-----\n"},
        {"second block unterminated",
         "-----BEGIN CERTIFICATE-----\nYWJj\n-----END CERTIFICATE-----\n-----BEGIN CERTIFICATE-----\nYWJj\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        tazu_reset_error();
        EXPECT_EQ(parse(c.text), -1);
        EXPECT_EQ(tazu_last_error(), TAZU_ERROR_PEM_MALFORMED);
        EXPECT_EQ(list.data, nullptr);
        EXPECT_EQ(tazu_array_list_length(&list), 0u);
    }
}

TEST_F(Pem, HeaderWithoutTrailingDashesAfterAGoodBlockKeepsThatBlock) {
    ASSERT_EQ(
        parse("-----BEGIN CERTIFICATE-----\nYWJj\n-----END CERTIFICATE-----\n"
              "-----BEGIN CERTIFICATE\nWA==\n-----END CERTIFICATE-----\n"),
        0);
    ASSERT_EQ(tazu_array_list_length(&list), 1u);
    EXPECT_EQ(data(at(0)), "abc");
}

TEST_F(Pem, CertificateFromOpensslDecodesToItsDer) {
    std::string tmpl = (std::filesystem::temp_directory_path() / "tazu-pem-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    std::filesystem::path dir = tmpl;
    std::string key = (dir / "k.pem").string(), cert = (dir / "c.pem").string(), der = (dir / "c.der").string();
    std::string cmd = "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -subj /CN=pem.test "
                      "-days 1 -keyout " +
                      key + " -out " + cert + " >/dev/null 2>&1 && openssl x509 -in " + cert + " -outform DER -out " +
                      der;
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::ifstream in(der, std::ios::binary);
    std::string expected((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

    ASSERT_EQ(tazu_pem_objects_init_from_file_path(&list, tazu_default_allocator(), cert.c_str()), 0);
    ASSERT_EQ(tazu_array_list_length(&list), 1u);
    EXPECT_EQ(at(0).type, TAZU_PEM_TYPE_X509);
    EXPECT_EQ(data(at(0)), expected);
    tazu_pem_objects_clean_up(&list);

    ASSERT_EQ(tazu_pem_objects_init_from_file_path(&list, tazu_default_allocator(), key.c_str()), 0);
    EXPECT_EQ(at(0).type, TAZU_PEM_TYPE_PRIVATE_PKCS8);
    tazu_pem_objects_clean_up(&list);

    tazu_reset_error();
    EXPECT_EQ(tazu_pem_objects_init_from_file_path(&list, tazu_default_allocator(), (dir / "missing").c_str()), -1);
    EXPECT_NE(tazu_last_error(), 0);
    std::filesystem::remove_all(dir);
}

struct Sanitized {
    int rc;
    std::string text;
};

Sanitized sanitize(const std::string &input) {
    tazu_byte_buf buf;
    tazu_byte_buf_init(&buf, tazu_default_allocator(), input.size() + 1);
    tazu_byte_cursor cur = tazu_byte_cursor_from_array(input.data(), input.size());
    tazu_byte_buf_append(&buf, &cur);
    int rc = tazu_sanitize_pem(&buf, tazu_default_allocator());
    Sanitized out{rc, std::string(reinterpret_cast<const char *>(buf.buffer), buf.len)};
    tazu_byte_buf_clean_up(&buf);
    return out;
}

TEST_F(Pem, SanitizingKeepsBlocksOnlyEachEndedByOneLineBreak) {
    struct Case {
        const char *name;
        std::string input;
        std::string expected;
    } cases[] = {
        {"junk around",
         "junk-----BEGIN CERTIFICATE-----\nYWJj\n-----END CERTIFICATE-----tail",
         "-----BEGIN CERTIFICATE-----\nYWJj\n-----END CERTIFICATE-----\n"},
        {"two blocks with text between",
         "a\n-----BEGIN X-----\nWA==\n-----END X-----\nbetween\n-----BEGIN Y-----\nYWJj\n-----END Y-----",
         "-----BEGIN X-----\nWA==\n-----END X-----\n-----BEGIN Y-----\nYWJj\n-----END Y-----\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto out = sanitize(c.input);
        ASSERT_EQ(out.rc, 0);
        EXPECT_EQ(out.text, c.expected);
    }
    // A buffer filled to capacity whose block lacks a final line break: the added one is not lost.
    std::string tight = "-----BEGIN X-----\nWA==\n-----END X-----";
    tazu_byte_buf full;
    tazu_byte_buf_init_copy_from_cursor(
        &full, tazu_default_allocator(), tazu_byte_cursor_from_array(tight.data(), tight.size()));
    ASSERT_EQ(full.len, full.capacity);
    ASSERT_EQ(tazu_sanitize_pem(&full, tazu_default_allocator()), 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(full.buffer), full.len), tight + "\n");
    tazu_byte_buf_clean_up(&full);

    tazu_reset_error();
    EXPECT_EQ(sanitize("no markers at all").rc, -1);
    EXPECT_EQ(tazu_last_error(), TAZU_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(sanitize("").rc, -1);
}

} // namespace

#include "io_test_support.h"

#include <tazu/common/encoding.h>
#include <tazu/common/error.h>
#include <tazu/io/pkcs11.h>

#include <p11-kit/pkcs11.h>

#include <openssl/evp.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using iotest::IoLibrary;

std::string hex(const tazu_byte_buf &b) {
    std::string s;
    for (size_t i = 0; i < b.len; ++i) {
        s += tazu_hex_digit(b.buffer[i] >> 4, false);
        s += tazu_hex_digit(b.buffer[i], false);
    }
    return s;
}

TEST(Pkcs11Der, UnsignedIntegersEncodeMinimallyWithASignPad) {
    struct Case {
        std::vector<uint8_t> in;
        size_t capacity;
        const char *expected; // nullptr: fails
    } cases[] = {
        {{}, 8, "020100"},
        {{0, 0, 0}, 8, "020100"},
        {{0x7f}, 8, "02017f"},
        {{0x80}, 8, "02020080"},
        {{0, 0, 0x01, 0x02}, 8, "02020102"},
        {{0xff, 0xee}, 4, nullptr}, // needs 5 bytes
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.expected ? c.expected : "too small");
        tazu_byte_buf buf;
        tazu_byte_buf_init(&buf, tazu_default_allocator(), c.capacity);
        tazu_reset_error();
        int rc = tazu_pkcs11_asn1_enc_ubigint(&buf, tazu_byte_cursor_from_array(c.in.data(), c.in.size()));
        if (c.expected) {
            ASSERT_EQ(rc, 0);
            EXPECT_EQ(hex(buf), c.expected);
        } else {
            EXPECT_EQ(rc, -1);
            EXPECT_EQ(tazu_last_error(), TAZU_ERROR_PKCS11_ENCODING_ERROR);
        }
        tazu_byte_buf_clean_up(&buf);
    }
    tazu_byte_cursor prefix;
    ASSERT_EQ(tazu_get_prefix_to_rsa_sig(TAZU_TLS_HASH_SHA1, &prefix), 0);
    EXPECT_EQ(prefix.len, 15u);
    ASSERT_EQ(tazu_get_prefix_to_rsa_sig(TAZU_TLS_HASH_SHA224, &prefix), 0);
    EXPECT_EQ(prefix.len, 19u);
    EXPECT_EQ(tazu_get_prefix_to_rsa_sig(TAZU_TLS_HASH_UNKNOWN, &prefix), -1);
    EXPECT_STREQ(tazu_pkcs11_ckr_str(CKR_PIN_INCORRECT), "CKR_PIN_INCORRECT");
    EXPECT_STREQ(tazu_pkcs11_ckr_str(0x7fffffffUL), "<UNKNOWN RETURN VALUE>");
}

const char *kModule = "/usr/lib/softhsm/libsofthsm2.so";

// A softhsm2 token made in the test's folder, with an RSA and an EC key made by pkcs11-tool.
class Pkcs11Token : public IoLibrary {
protected:
    static bool run(const std::string &cmd) { return std::system((cmd + " >/dev/null 2>&1").c_str()) == 0; }

    void SetUp() override {
        IoLibrary::SetUp();
        ASSERT_EQ(access(kModule, R_OK), 0) << "softhsm2 is not installed";
        std::string tmpl = (std::filesystem::temp_directory_path() / "tazu-p11-XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        dir = tmpl;
        std::filesystem::create_directories(dir / "tokens");
        std::ofstream(dir / "softhsm2.conf")
            << "directories.tokendir = " << (dir / "tokens").string() << "\nobjectstore.backend = file\n";
        setenv("SOFTHSM2_CONF", (dir / "softhsm2.conf").c_str(), 1);
        std::string tool = std::string("pkcs11-tool --module ") + kModule + " --token-label tok1 --login --pin 1234 ";
        ASSERT_TRUE(run("softhsm2-util --init-token --free --label tok1 --pin 1234 --so-pin 5678"));
        ASSERT_TRUE(run(tool + "--keypairgen --key-type rsa:2048 --label rsa-key --id 01"));
        ASSERT_TRUE(run(tool + "--keypairgen --key-type EC:prime256v1 --label ec-key --id 02"));
        for (const char *key : {"rsa-key", "ec-key"}) {
            std::string der = (dir / (std::string(key) + ".der")).string();
            ASSERT_TRUE(run(tool + "--read-object --type pubkey --label " + key + " -o " + der));
            ASSERT_TRUE(run("openssl pkey -pubin -inform DER -in " + der + " -out " + pub(key)));
        }
        tazu_pkcs11_lib_options options{tazu_byte_cursor_from_c_str(kModule), TAZU_PKCS11_LIB_DEFAULT_BEHAVIOR};
        lib = tazu_pkcs11_lib_new(tazu_default_allocator(), &options);
        ASSERT_NE(lib, nullptr);
    }
    void TearDown() override {
        tazu_pkcs11_lib_release(lib);
        if (!dir.empty())
            std::filesystem::remove_all(dir);
        unsetenv("SOFTHSM2_CONF");
        IoLibrary::TearDown();
    }
    std::string pub(const char *key) { return (dir / (std::string(key) + ".pub.pem")).string(); }

    // Opens a session on the token, logged in with |pin|; 0 when the login failed (error left set).
    tazu_pkcs11_ulong session(const char *pin) {
        tazu_pkcs11_ulong slot = 0, s = 0;
        struct tazu_string *label = tazu_string_new_from_c_str(tazu_default_allocator(), "tok1");
        EXPECT_EQ(tazu_pkcs11_lib_find_slot_with_token(lib, nullptr, label, &slot), 0);
        tazu_string_destroy(label);
        EXPECT_EQ(tazu_pkcs11_lib_open_session(lib, slot, &s), 0);
        struct tazu_string *p = tazu_string_new_from_c_str(tazu_default_allocator(), pin);
        int rc = tazu_pkcs11_lib_login_user(lib, s, p);
        tazu_string_destroy(p);
        if (rc) {
            int err = tazu_last_error();
            tazu_pkcs11_lib_close_session(lib, s);
            tazu_raise_error(err);
            return 0;
        }
        return s;
    }
    // Verifies |signature| over the SHA-256 |digest| with openssl pkeyutl and the key's exported public half.
    bool verify(const char *key, const std::string &digest, const tazu_byte_buf &signature, bool rsa) {
        std::string d = (dir / "digest.bin").string(), sig = (dir / "sig.bin").string();
        std::ofstream(d, std::ios::binary) << digest;
        std::ofstream(sig, std::ios::binary)
            << std::string(reinterpret_cast<const char *>(signature.buffer), signature.len);
        return run(
            "openssl pkeyutl -verify -pubin -inkey " + pub(key) + " -in " + d + " -sigfile " + sig +
            (rsa ? " -pkeyopt digest:sha256" : ""));
    }

    std::filesystem::path dir;
    tazu_pkcs11_lib *lib = nullptr;
};

std::string sha256(const std::string &text) {
    unsigned char md[32];
    unsigned int len = 0;
    EVP_Digest(text.data(), text.size(), md, &len, EVP_sha256(), nullptr);
    return std::string(reinterpret_cast<char *>(md), len);
}

TEST_F(Pkcs11Token, SignsWithRsaAndEcKeysVerifiableByOpenssl) {
    tazu_pkcs11_ulong s = session("1234");
    ASSERT_NE(s, 0u);
    std::string digest = sha256("the message to sign");
    struct Case {
        const char *label;
        bool rsa;
    } cases[] = {{"rsa-key", true}, {"ec-key", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        struct tazu_string *label = tazu_string_new_from_c_str(tazu_default_allocator(), c.label);
        tazu_pkcs11_ulong key = 0, type = 0;
        ASSERT_EQ(tazu_pkcs11_lib_find_private_key(lib, s, label, &key, &type), 0);
        tazu_string_destroy(label);
        EXPECT_EQ(type, c.rsa ? CKK_RSA : CKK_EC);
        tazu_byte_buf sig{};
        ASSERT_EQ(
            tazu_pkcs11_lib_sign(
                lib,
                s,
                key,
                type,
                tazu_byte_cursor_from_array(digest.data(), digest.size()),
                tazu_default_allocator(),
                TAZU_TLS_HASH_SHA256,
                c.rsa ? TAZU_TLS_SIGNATURE_RSA : TAZU_TLS_SIGNATURE_ECDSA,
                &sig),
            0);
        if (!c.rsa) {
            EXPECT_LE(sig.len, 72u);
            EXPECT_EQ(sig.buffer[0], 0x30);
        }
        EXPECT_TRUE(verify(c.label, digest, sig, c.rsa));
        tazu_byte_buf_clean_up(&sig);

        // The other family's signature algorithm is refused.
        tazu_reset_error();
        EXPECT_EQ(
            tazu_pkcs11_lib_sign(
                lib,
                s,
                key,
                type,
                tazu_byte_cursor_from_array(digest.data(), digest.size()),
                tazu_default_allocator(),
                TAZU_TLS_HASH_SHA256,
                c.rsa ? TAZU_TLS_SIGNATURE_ECDSA : TAZU_TLS_SIGNATURE_RSA,
                &sig),
            -1);
        EXPECT_EQ(tazu_last_error(), TAZU_IO_TLS_SIGNATURE_ALGORITHM_UNSUPPORTED);
    }
    // Two private keys and no label: no choice is made.
    tazu_pkcs11_ulong key = 0, type = 0;
    tazu_reset_error();
    EXPECT_EQ(tazu_pkcs11_lib_find_private_key(lib, s, nullptr, &key, &type), -1);
    EXPECT_EQ(tazu_last_error(), TAZU_ERROR_PKCS11_KEY_NOT_FOUND);
    tazu_pkcs11_lib_close_session(lib, s);
}

TEST_F(Pkcs11Token, DecryptsWhatOpensslEncryptedToTheRsaKey) {
    const std::string plain = "a premaster secret";
    const std::string plain_path = (dir / "plain.bin").string(), cipher_path = (dir / "cipher.bin").string();
    std::ofstream(plain_path, std::ios::binary) << plain;
    ASSERT_TRUE(
        run("openssl pkeyutl -encrypt -pubin -inkey " + pub("rsa-key") + " -pkeyopt rsa_padding_mode:pkcs1 -in " +
            plain_path + " -out " + cipher_path));
    std::ifstream in(cipher_path, std::ios::binary);
    std::string cipher((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(cipher.size(), 256u);
    std::string corrupt = cipher;
    corrupt[0] = static_cast<char>(corrupt[0] ^ 0x40);

    tazu_pkcs11_ulong s = session("1234");
    ASSERT_NE(s, 0u);
    struct Case {
        const char *name;
        const char *label;
        const std::string *input;
        int error; // 0: decrypts to |plain|
    } cases[] = {
        {"what openssl encrypted", "rsa-key", &cipher, 0},
        {"a corrupted block", "rsa-key", &corrupt, -1},
        {"an EC key", "ec-key", &cipher, TAZU_ERROR_PKCS11_KEY_TYPE_UNSUPPORTED},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        struct tazu_string *label = tazu_string_new_from_c_str(tazu_default_allocator(), c.label);
        tazu_pkcs11_ulong key = 0, type = 0;
        ASSERT_EQ(tazu_pkcs11_lib_find_private_key(lib, s, label, &key, &type), 0);
        tazu_string_destroy(label);
        tazu_byte_buf out{};
        tazu_reset_error();
        int rc = tazu_pkcs11_lib_decrypt(
            lib,
            s,
            key,
            type,
            tazu_byte_cursor_from_array(c.input->data(), c.input->size()),
            tazu_default_allocator(),
            &out);
        if (c.error == 0) {
            ASSERT_EQ(rc, 0);
            EXPECT_EQ(std::string(reinterpret_cast<const char *>(out.buffer), out.len), plain);
        } else {
            EXPECT_EQ(rc, -1);
            EXPECT_EQ(out.buffer, nullptr);
            if (c.error > 0) {
                EXPECT_EQ(tazu_last_error(), c.error);
            } else {
                // The module's own refusal, told apart by its return value.
                EXPECT_GT(tazu_last_error(), TAZU_ERROR_PKCS11_UNKNOWN_CRYPTOKI_RETURN_VALUE);
                EXPECT_LE(tazu_last_error(), TAZU_ERROR_PKCS11_CKR_FUNCTION_REJECTED);
            }
        }
        tazu_byte_buf_clean_up_secure(&out);
    }
    tazu_pkcs11_lib_close_session(lib, s);
}

TEST_F(Pkcs11Token, WrongPinAndUnknownTokenFail) {
    tazu_reset_error();
    EXPECT_EQ(session("0000"), 0u);
    EXPECT_EQ(tazu_last_error(), TAZU_ERROR_PKCS11_CKR_PIN_INCORRECT);

    tazu_pkcs11_ulong slot = 0;
    struct tazu_string *label = tazu_string_new_from_c_str(tazu_default_allocator(), "no-such-token");
    tazu_reset_error();
    EXPECT_EQ(tazu_pkcs11_lib_find_slot_with_token(lib, nullptr, label, &slot), -1);
    EXPECT_EQ(tazu_last_error(), TAZU_ERROR_PKCS11_TOKEN_NOT_FOUND);
    tazu_string_destroy(label);

    // Strict behaviour refuses a module someone (our first load) already initialised.
    tazu_pkcs11_lib_options strict{tazu_byte_cursor_from_c_str(kModule), TAZU_PKCS11_LIB_STRICT_INITIALIZE_FINALIZE};
    tazu_reset_error();
    EXPECT_EQ(tazu_pkcs11_lib_new(tazu_default_allocator(), &strict), nullptr);
    EXPECT_EQ(tazu_last_error(), TAZU_ERROR_PKCS11_CKR_CRYPTOKI_ALREADY_INITIALIZED);
    tazu_pkcs11_lib_options bad{tazu_byte_cursor_from_c_str(kModule), static_cast<tazu_pkcs11_lib_behavior>(3)};
    EXPECT_EQ(tazu_pkcs11_lib_new(tazu_default_allocator(), &bad), nullptr);
    EXPECT_EQ(tazu_last_error(), TAZU_ERROR_INVALID_ARGUMENT);
}

TEST_F(Pkcs11Token, KeyOperationHandlerNeedsTheRightPinAndOneKey) {
    struct Case {
        const char *name;
        const char *pin;
        const char *keyLabel;
        int error; // 0: a handler is made
    } cases[] = {
        {"right PIN, RSA key", "1234", "rsa-key", 0},
        {"right PIN, EC key", "1234", "ec-key", 0},
        {"wrong PIN", "9999", "rsa-key", TAZU_ERROR_PKCS11_CKR_PIN_INCORRECT},
        {"no such key", "1234", "missing", TAZU_ERROR_PKCS11_KEY_NOT_FOUND},
        {"two keys, no label", "1234", "", TAZU_ERROR_PKCS11_KEY_NOT_FOUND},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        tazu_byte_cursor pin = tazu_byte_cursor_from_c_str(c.pin);
        tazu_byte_cursor token = tazu_byte_cursor_from_c_str("tok1");
        tazu_byte_cursor key = tazu_byte_cursor_from_c_str(c.keyLabel);
        tazu_reset_error();
        tazu_custom_key_op_handler *handler =
            tazu_pkcs11_tls_op_handler_new(tazu_default_allocator(), lib, &pin, &token, &key, nullptr);
        if (c.error) {
            EXPECT_EQ(handler, nullptr);
            EXPECT_EQ(tazu_last_error(), c.error);
        } else {
            EXPECT_NE(handler, nullptr);
        }
        tazu_custom_key_op_handler_release(handler);
    }
    tazu_reset_error();
    EXPECT_EQ(
        tazu_pkcs11_tls_op_handler_new(tazu_default_allocator(), nullptr, nullptr, nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(tazu_last_error(), TAZU_ERROR_INVALID_ARGUMENT);
}

} // namespace

/*
 * Checks the AES-256 CBC, CTR, GCM and key wrap ciphers against published vectors, and checks how
 * they fail. Most tests build a cipher, push data through EncryptAll or DecryptAll in pieces of a
 * chosen size, and compare the result as hex. A cipher accepts data until it is finalized or hits
 * an error, and a reset makes it ready again with the same key and IV. The failure tests look at
 * the return value together with the library's last error and often the cipher state.
 */
#include <tazu/cal/symmetric_cipher.h>

#include "support/cal_test_support.h"

#include <memory>
#include <random>
#include <string>

using namespace caltest;

namespace {

// Gives the tests their suite name while keeping the library set-up and clean-up of CalTest.
class SymmetricCipher : public CalTest {};

// Lets unique_ptr destroy a cipher even when an ASSERT leaves the test early. Ciphers are locals
// of the test body, so they are gone before TearDown cleans up the library.
struct CipherDeleter {
    void operator()(tazu_symmetric_cipher *cipher) const { tazu_symmetric_cipher_destroy(cipher); }
};
using CipherPtr = std::unique_ptr<tazu_symmetric_cipher, CipherDeleter>;

// A 32-byte key and 64 bytes of plaintext, four AES blocks, shared by the CBC and CTR vectors.
const Bytes kNistKey = FromHex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4");
const Bytes kNistPlaintext = FromHex("6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
                                     "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710");

/* Encrypts |input| in pieces of |chunk| bytes and finalizes. */
Bytes EncryptAll(tazu_symmetric_cipher *cipher, const Bytes &input, size_t chunk) {
    // Starting with no capacity means the cipher has to grow the buffer itself. For empty input
    // the loop below is skipped and finalizing does all the work.
    Buf out(0);
    for (size_t offset = 0; offset < input.size(); offset += chunk) {
        // The last piece may be shorter: 64 bytes in pieces of 7 make nine full pieces and one of
        // 1 byte. A chunk of 0 would never advance the offset.
        size_t len = std::min(chunk, input.size() - offset);
        EXPECT_EQ(
            0,
            tazu_symmetric_cipher_encrypt(cipher, tazu_byte_cursor_from_array(input.data() + offset, len), out.get()));
    }
    EXPECT_EQ(0, tazu_symmetric_cipher_finalize_encryption(cipher, out.get()));
    return out.bytes();
}

// Uses no gtest checks, so callers can expect a failure. If a piece is refused it returns -1 at
// once and leaves *plaintext as it was. Once finalizing has been tried, *plaintext is set whatever
// the result, so its content counts only when 0 is returned.
int DecryptAll(tazu_symmetric_cipher *cipher, const Bytes &input, size_t chunk, Bytes *plaintext) {
    Buf out(0);
    for (size_t offset = 0; offset < input.size(); offset += chunk) {
        size_t len = std::min(chunk, input.size() - offset);
        if (tazu_symmetric_cipher_decrypt(cipher, tazu_byte_cursor_from_array(input.data() + offset, len), out.get())) {
            return -1;
        }
    }
    int result = tazu_symmetric_cipher_finalize_decryption(cipher, out.get());
    *plaintext = out.bytes();
    return result;
}

TEST_F(SymmetricCipher, CbcMatchesSp80038aVector) {
    const Bytes iv = FromHex("000102030405060708090a0b0c0d0e0f");
    const std::string want = "f58c4c04d6e5f1ba779eabfb5f7bfbd69cfc4e967edb808d679f777bc6702c7d"
                             "39f23369a9d9bacfa530e26304231461b2eb05e2c39be9fcda6c19078c6a9d1b";
    // The sizes cover all data at once, exact blocks, pieces that straddle block borders, and
    // single bytes. The ciphertext must not depend on how the input was split.
    for (size_t chunk : {64u, 16u, 7u, 1u}) {
        SCOPED_TRACE("chunk " + std::to_string(chunk));
        tazu_byte_cursor key = Cursor(kNistKey);
        tazu_byte_cursor iv_cur = Cursor(iv);
        CipherPtr cipher(tazu_aes_cbc_256_new(allocator(), &key, &iv_cur));
        ASSERT_NE(nullptr, cipher);
        EXPECT_STREQ("AES-CBC 256", cipher->vtable->alg_name);
        Bytes ciphertext = EncryptAll(cipher.get(), kNistPlaintext, chunk);
        /* The vector has no padding; ours adds one full block of PKCS#7 padding after it. */
        ASSERT_EQ(80u, ciphertext.size());
        // 64 bytes of data plus 16 of padding make 80, and the published vector covers just the
        // first 64.
        EXPECT_EQ(want, ToHex(ciphertext.data(), 64));

        // Decryption reuses the same object, so the reset must bring back the original IV and not
        // the chaining value left by encryption.
        ASSERT_EQ(0, tazu_symmetric_cipher_reset(cipher.get()));
        Bytes plaintext;
        ASSERT_EQ(0, DecryptAll(cipher.get(), ciphertext, chunk, &plaintext));
        EXPECT_EQ(ToHex(kNistPlaintext), ToHex(plaintext));
    }
}

// A null key and IV make the cipher generate its own, so this test checks sizes and round trips
// and not fixed ciphertext.
TEST_F(SymmetricCipher, CbcPadsOneBlockAndRejectsBadPadding) {
    Bytes sixteen(16, 0x42);
    CipherPtr cipher(tazu_aes_cbc_256_new(allocator(), nullptr, nullptr));
    ASSERT_NE(nullptr, cipher);
    EXPECT_EQ(32u, tazu_symmetric_cipher_get_key(cipher.get()).len);
    EXPECT_EQ(16u, tazu_symmetric_cipher_get_initialization_vector(cipher.get()).len);
    Bytes ciphertext = EncryptAll(cipher.get(), sixteen, 16);
    // Input that already fills a block still gains a whole block of padding: 16 + 16 = 32.
    EXPECT_EQ(32u, ciphertext.size());

    ASSERT_EQ(0, tazu_symmetric_cipher_reset(cipher.get()));
    Bytes plaintext;
    ASSERT_EQ(0, DecryptAll(cipher.get(), ciphertext, 32, &plaintext));
    EXPECT_EQ(sixteen, plaintext);

    ciphertext.back() ^= 0x01;
    ASSERT_EQ(0, tazu_symmetric_cipher_reset(cipher.get()));
    EXPECT_EQ(-1, DecryptAll(cipher.get(), ciphertext, 32, &plaintext));
    EXPECT_EQ(TAZU_ERROR_INVALID_ARGUMENT, tazu_last_error());
    EXPECT_EQ(TAZU_SYMMETRIC_CIPHER_ERROR, tazu_symmetric_cipher_get_state(cipher.get()));
    EXPECT_FALSE(tazu_symmetric_cipher_is_good(cipher.get()));
    // The error state is not final: a reset makes the cipher usable again.
    EXPECT_EQ(0, tazu_symmetric_cipher_reset(cipher.get()));
    EXPECT_TRUE(tazu_symmetric_cipher_is_good(cipher.get()));
}

// CTR XORs the data with a key stream, so the ciphertext is as long as the input and the whole
// 64-byte vector is compared. The starting counter ends in fcfdfeff, so the second block uses
// fcfdff00, which also tests the carry between bytes.
TEST_F(SymmetricCipher, CtrMatchesSp80038aVector) {
    const Bytes counter = FromHex("f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff");
    const std::string want = "601ec313775789a5b7a7f504bbf3d228f443e3ca4d62b59aca84e990cacaf5c5"
                             "2b0930daa23de94ce87017ba2d84988ddfc9c58db67aada613c2dd08457941a6";
    // Pieces of 5 bytes stop inside a block (64 is twelve pieces and 4 bytes), so the unused part
    // of the key stream block must carry over to the next call.
    for (size_t chunk : {64u, 16u, 5u, 1u}) {
        SCOPED_TRACE("chunk " + std::to_string(chunk));
        tazu_byte_cursor key = Cursor(kNistKey);
        tazu_byte_cursor iv = Cursor(counter);
        CipherPtr cipher(tazu_aes_ctr_256_new(allocator(), &key, &iv));
        ASSERT_NE(nullptr, cipher);
        Bytes ciphertext = EncryptAll(cipher.get(), kNistPlaintext, chunk);
        EXPECT_EQ(want, ToHex(ciphertext));

        /* After a reset the stream starts again from the same counter. */
        ASSERT_EQ(0, tazu_symmetric_cipher_reset(cipher.get()));
        EXPECT_EQ(want, ToHex(EncryptAll(cipher.get(), kNistPlaintext, chunk)));

        ASSERT_EQ(0, tazu_symmetric_cipher_reset(cipher.get()));
        Bytes plaintext;
        ASSERT_EQ(0, DecryptAll(cipher.get(), ciphertext, chunk, &plaintext));
        EXPECT_EQ(ToHex(kNistPlaintext), ToHex(plaintext));
    }
}

TEST_F(SymmetricCipher, GeneratesCounterModeIv) {
    CipherPtr cipher(tazu_aes_ctr_256_new(allocator(), nullptr, nullptr));
    ASSERT_NE(nullptr, cipher);
    tazu_byte_cursor iv = tazu_symmetric_cipher_get_initialization_vector(cipher.get());
    ASSERT_EQ(16u, iv.len);
    // In the 16-byte IV, bytes 12 to 15 hold a big-endian block counter that starts at 1.
    EXPECT_EQ("00000001", ToHex(iv.ptr + 12, 4));

    Buf out(16);
    // The flag asks for the counter layout, so a directly generated IV must end like the one the
    // cipher made for itself.
    tazu_symmetric_cipher_generate_initialization_vector(16, true, out.get());
    ASSERT_EQ(16u, out->len);
    EXPECT_EQ("00000001", ToHex(out->buffer + 12, 4));

    Buf a(32);
    Buf b(32);
    tazu_symmetric_cipher_generate_key(32, a.get());
    tazu_symmetric_cipher_generate_key(32, b.get());
    // Two random 32-byte keys will practically never match, so equality would point to a generator
    // with fixed output.
    EXPECT_NE(ToHex(*a), ToHex(*b));
}

// One GCM vector with its fields as hex text. An empty string stands for zero bytes.
struct GcmCase {
    const char *name;
    const char *key;
    const char *iv;
    const char *aad;
    const char *plaintext;
    const char *ciphertext;
    const char *tag;
};

// The cases cover no data at all, a single block, and 60 bytes of plaintext with 20 bytes of
// additional data. The tampering and tag length tests pick the last one by its index 2, so a new
// case belongs at the end.
const GcmCase kGcmCases[] = {
    {"test case 13",
     "0000000000000000000000000000000000000000000000000000000000000000",
     "000000000000000000000000",
     "",
     "",
     "",
     "530f8afbc74536b9a963b4f1c4cb738b"},
    {"test case 14",
     "0000000000000000000000000000000000000000000000000000000000000000",
     "000000000000000000000000",
     "",
     "00000000000000000000000000000000",
     "cea7403d4d606b6e074ec5d3baf39d18",
     "d0d1c8a799996bf0265b98b5d48ab919"},
    {"test case 16",
     "feffe9928665731c6d6a8f9467308308feffe9928665731c6d6a8f9467308308",
     "cafebabefacedbaddecaf888",
     "feedfacedeadbeeffeedfacedeadbeefabaddad2",
     "d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a721c3c0c95956809532fcf0e2449a6b525b16aedf5aa0de657"
     "ba637b39",
     "522dc1f099567d07f47f37a32a84427d643a8cdcbfe5c0c97598a2bd2555d1aa8cb08e48590dbb3da7b08b1056828838c5f61e6393ba7a0a"
     "bcc9f662",
     "76fc6ece0f4e1768cddf8853bb2d551b"},
};

// Builds a cipher from the key, IV and additional data of a case. The tag is left out, so
// decrypting callers must set it themselves.
CipherPtr MakeGcm(tazu_allocator *allocator, const GcmCase &c) {
    Bytes key = FromHex(c.key);
    Bytes iv = FromHex(c.iv);
    Bytes aad = FromHex(c.aad);
    tazu_byte_cursor key_cur = Cursor(key);
    tazu_byte_cursor iv_cur = Cursor(iv);
    tazu_byte_cursor aad_cur = Cursor(aad);
    // A case without additional data passes null and not a cursor of length zero.
    return CipherPtr(tazu_aes_gcm_256_new(allocator, &key_cur, &iv_cur, aad.empty() ? nullptr : &aad_cur));
}

TEST_F(SymmetricCipher, GcmMatchesSp80038dVectors) {
    for (const auto &c : kGcmCases) {
        // 60 bytes in pieces of 13 end with a piece of 8, so both block borders and a partial last
        // block are crossed. For the case without plaintext the chunk size makes no difference.
        for (size_t chunk : {64u, 13u, 1u}) {
            SCOPED_TRACE(std::string(c.name) + " chunk " + std::to_string(chunk));
            CipherPtr cipher = MakeGcm(allocator(), c);
            ASSERT_NE(nullptr, cipher);
            EXPECT_STREQ("AES-GCM 256", cipher->vtable->alg_name);
            EXPECT_EQ(c.ciphertext, ToHex(EncryptAll(cipher.get(), FromHex(c.plaintext), chunk)));
            // The tag covers all the data, so it is read after EncryptAll has finalized.
            EXPECT_EQ(c.tag, ToHex(tazu_symmetric_cipher_get_tag(cipher.get())));

            // A second cipher decrypts, so the expected tag comes from the vector and not from
            // state left by encryption.
            CipherPtr decryptor = MakeGcm(allocator(), c);
            Bytes tag = FromHex(c.tag);
            tazu_symmetric_cipher_set_tag(decryptor.get(), Cursor(tag));
            Bytes plaintext;
            ASSERT_EQ(0, DecryptAll(decryptor.get(), FromHex(c.ciphertext), chunk, &plaintext));
            EXPECT_EQ(c.plaintext, ToHex(plaintext));
        }
    }
}

// Changes one thing at a time in a valid message and expects the tag check to fail in each case.
// The flips at index 0 and at the end (15 for the tag, 59 for the 60-byte ciphertext) show that
// the check spans the full length.
TEST_F(SymmetricCipher, GcmRejectsTamperedInput) {
    const GcmCase &base = kGcmCases[2];
    struct Case {
        const char *name;
        size_t tag_flip;
        size_t ciphertext_flip;
        bool change_aad;
        size_t tag_len;
    };
    // Marks a flip that is not wanted; no index into the data can reach this value.
    const size_t kNone = SIZE_MAX;
    const Case kCases[] = {
        {"tag bit", 0, kNone, false, 16},
        {"last tag byte", 15, kNone, false, 16},
        {"ciphertext byte", kNone, 0, false, 16},
        {"last ciphertext byte", kNone, 59, false, 16},
        {"other aad", kNone, kNone, true, 16},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.name);
        // This copies the pointers and not the text, so the aad string below has to live until
        // MakeGcm has read it.
        GcmCase modified = base;
        // Same length as the original additional data, with the last byte d3 in place of d2, so a
        // single bit differs.
        std::string aad = "feedfacedeadbeeffeedfacedeadbeefabaddad3";
        if (c.change_aad) {
            modified.aad = aad.c_str();
        }
        CipherPtr cipher = MakeGcm(allocator(), modified);
        ASSERT_NE(nullptr, cipher);
        Bytes tag = FromHex(base.tag);
        Bytes ciphertext = FromHex(base.ciphertext);
        if (c.tag_flip != kNone) {
            tag[c.tag_flip] ^= 0x01;
        }
        if (c.ciphertext_flip != kNone) {
            ciphertext[c.ciphertext_flip] ^= 0x80;
        }
        tazu_symmetric_cipher_set_tag(cipher.get(), Cursor(tag));
        Bytes plaintext;
        EXPECT_EQ(-1, DecryptAll(cipher.get(), ciphertext, 16, &plaintext));
        // The error for a mismatch differs from the one for a tag of the wrong length, which the
        // next test expects.
        EXPECT_EQ(TAZU_ERROR_CAL_SIGNATURE_VALIDATION_FAILED, tazu_last_error());
        EXPECT_EQ(TAZU_SYMMETRIC_CIPHER_ERROR, tazu_symmetric_cipher_get_state(cipher.get()));
    }
}

// Short tags are refused for their size, even though GCM as a standard allows some of them, such
// as 12 bytes.
TEST_F(SymmetricCipher, GcmDecryptionNeedsFullTag) {
    const GcmCase &base = kGcmCases[2];
    for (size_t tag_len : {0u, 12u, 15u}) {
        SCOPED_TRACE("tag of " + std::to_string(tag_len));
        CipherPtr cipher = MakeGcm(allocator(), base);
        Bytes tag = FromHex(base.tag);
        // Cutting from the end keeps the remaining bytes correct, so the length is the one reason
        // left to fail.
        tag.resize(tag_len);
        tazu_symmetric_cipher_set_tag(cipher.get(), Cursor(tag));
        Bytes plaintext;
        EXPECT_EQ(-1, DecryptAll(cipher.get(), FromHex(base.ciphertext), 16, &plaintext));
        EXPECT_EQ(TAZU_ERROR_CAL_INVALID_CIPHER_MATERIAL_SIZE_FOR_ALGORITHM, tazu_last_error());
    }
}

// Offers each constructor a key or IV of the wrong size and expects null together with a matching
// error. Keys must be 32 bytes, CBC and CTR IVs 16, and GCM IVs 12.
TEST_F(SymmetricCipher, RejectsWrongMaterialSizes) {
    Bytes key31(31, 1);
    Bytes key32(32, 1);
    Bytes iv11(11, 2);
    Bytes iv12(12, 2);
    Bytes iv15(15, 2);
    tazu_byte_cursor k31 = Cursor(key31);
    tazu_byte_cursor k32 = Cursor(key32);
    tazu_byte_cursor v11 = Cursor(iv11);
    tazu_byte_cursor v12 = Cursor(iv12);
    tazu_byte_cursor v15 = Cursor(iv15);
    struct Case {
        const char *name;
        tazu_symmetric_cipher *(*make)(tazu_allocator *, const tazu_byte_cursor *, const tazu_byte_cursor *);
        const tazu_byte_cursor *key;
        const tazu_byte_cursor *iv;
        int want;
    };
    // The GCM constructor takes a fourth argument for additional data. This wrapper fixes it to
    // null, and having no captures it converts to the function pointer type in Case.
    auto gcm = [](tazu_allocator *a, const tazu_byte_cursor *k, const tazu_byte_cursor *v) {
        return tazu_aes_gcm_256_new(a, k, v, nullptr);
    };
    // Each row has one bad value. The other is valid or null, which asks the cipher to generate
    // it, so the error can come from just one cause.
    const Case kCases[] = {
        {"cbc key", tazu_aes_cbc_256_new, &k31, nullptr, TAZU_ERROR_CAL_INVALID_KEY_LENGTH_FOR_ALGORITHM},
        {"cbc iv", tazu_aes_cbc_256_new, &k32, &v15, TAZU_ERROR_CAL_INVALID_CIPHER_MATERIAL_SIZE_FOR_ALGORITHM},
        {"ctr key", tazu_aes_ctr_256_new, &k31, nullptr, TAZU_ERROR_CAL_INVALID_KEY_LENGTH_FOR_ALGORITHM},
        {"ctr iv", tazu_aes_ctr_256_new, nullptr, &v12, TAZU_ERROR_CAL_INVALID_CIPHER_MATERIAL_SIZE_FOR_ALGORITHM},
        {"gcm key", gcm, &k31, nullptr, TAZU_ERROR_CAL_INVALID_KEY_LENGTH_FOR_ALGORITHM},
        {"gcm iv", gcm, &k32, &v11, TAZU_ERROR_CAL_INVALID_CIPHER_MATERIAL_SIZE_FOR_ALGORITHM},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.name);
        // Clears the last error so that a code left by an earlier row cannot satisfy the check.
        tazu_reset_error();
        EXPECT_EQ(nullptr, c.make(allocator(), c.key, c.iv));
        EXPECT_EQ(c.want, tazu_last_error());
    }
    // The length is right but the pointer is null, so this must fail as an invalid argument and
    // not as a wrong key length.
    tazu_byte_cursor no_bytes = {32, nullptr};
    tazu_reset_error();
    EXPECT_EQ(nullptr, tazu_aes_cbc_256_new(allocator(), &no_bytes, nullptr));
    EXPECT_EQ(TAZU_ERROR_INVALID_ARGUMENT, tazu_last_error());
    tazu_reset_error();
    EXPECT_EQ(nullptr, tazu_aes_gcm_256_new(allocator(), nullptr, nullptr, &no_bytes));
    EXPECT_EQ(TAZU_ERROR_INVALID_ARGUMENT, tazu_last_error());
    tazu_reset_error();
    // Key wrap takes a key but no IV, so it does not fit the table above.
    EXPECT_EQ(nullptr, tazu_aes_keywrap_256_new(allocator(), &k31));
    EXPECT_EQ(TAZU_ERROR_CAL_INVALID_KEY_LENGTH_FOR_ALGORITHM, tazu_last_error());
}

// After finalizing, further encryption, decryption and finalizing must all be refused until a
// reset.
TEST_F(SymmetricCipher, RefusesWorkOutsideReadyState) {
    CipherPtr cipher(tazu_aes_ctr_256_new(allocator(), nullptr, nullptr));
    ASSERT_NE(nullptr, cipher);
    Bytes input(10, 7);
    Buf out(0);
    // CTR may be finalized without any data; key wrap refuses this, as the last test shows.
    ASSERT_EQ(0, tazu_symmetric_cipher_finalize_encryption(cipher.get(), out.get()));
    EXPECT_EQ(TAZU_SYMMETRIC_CIPHER_FINALIZED, tazu_symmetric_cipher_get_state(cipher.get()));
    EXPECT_EQ(-1, tazu_symmetric_cipher_encrypt(cipher.get(), Cursor(input), out.get()));
    EXPECT_EQ(TAZU_ERROR_INVALID_STATE, tazu_last_error());
    EXPECT_EQ(-1, tazu_symmetric_cipher_decrypt(cipher.get(), Cursor(input), out.get()));
    EXPECT_EQ(-1, tazu_symmetric_cipher_finalize_decryption(cipher.get(), out.get()));
    EXPECT_EQ(TAZU_ERROR_INVALID_STATE, tazu_last_error());

    ASSERT_EQ(0, tazu_symmetric_cipher_reset(cipher.get()));
    EXPECT_EQ(0, tazu_symmetric_cipher_encrypt(cipher.get(), Cursor(input), out.get()));
    // Exactly 10 bytes shows that neither the early finalize nor the refused calls wrote anything
    // to the buffer.
    EXPECT_EQ(10u, out->len);
}

TEST_F(SymmetricCipher, ReportsShortBufferWhenOutputCannotGrow) {
    CipherPtr cipher(tazu_aes_cbc_256_new(allocator(), nullptr, nullptr));
    ASSERT_NE(nullptr, cipher);
    uint8_t storage[16];
    // A view over a fixed array cannot be enlarged, unlike the growing buffers in the other tests.
    tazu_byte_buf view = tazu_byte_buf_from_empty_array(storage, sizeof(storage));
    Bytes input(32, 1);
    EXPECT_EQ(-1, tazu_symmetric_cipher_encrypt(cipher.get(), Cursor(input), &view));
    EXPECT_EQ(TAZU_ERROR_SHORT_BUFFER, tazu_last_error());
    // 32 bytes of input need more than the 16 available. The call must write nothing at all, not
    // even the first block that would have fitted.
    EXPECT_EQ(0u, view.len);
}

// Wrapping adds an 8-byte integrity block, so 32 bytes of key data become 40. Each output byte
// depends on all the input, so feeding pieces of 8 checks that the cipher gathers them before
// wrapping.
TEST_F(SymmetricCipher, KeyWrapMatchesRfc3394Vector) {
    const Bytes kek = FromHex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
    const Bytes key_data = FromHex("00112233445566778899aabbccddeeff000102030405060708090a0b0c0d0e0f");
    const std::string want = "28c9f404c4b810f4cbccb35cfb87f8263f5786e2d80ed326cbc7f0e71a99f43bfb988b9b7a02dd21";
    tazu_byte_cursor kek_cur = Cursor(kek);
    CipherPtr cipher(tazu_aes_keywrap_256_new(allocator(), &kek_cur));
    ASSERT_NE(nullptr, cipher);
    EXPECT_STREQ("AES-KEYWRAP 256", cipher->vtable->alg_name);
    Bytes wrapped = EncryptAll(cipher.get(), key_data, 8);
    EXPECT_EQ(want, ToHex(wrapped));

    ASSERT_EQ(0, tazu_symmetric_cipher_reset(cipher.get()));
    Bytes unwrapped;
    ASSERT_EQ(0, DecryptAll(cipher.get(), wrapped, 40, &unwrapped));
    EXPECT_EQ(ToHex(key_data), ToHex(unwrapped));

    // One flipped bit breaks the integrity value recovered by unwrapping. Key wrap reports this as
    // an invalid state, where GCM has its own validation error.
    wrapped[3] ^= 0x10;
    ASSERT_EQ(0, tazu_symmetric_cipher_reset(cipher.get()));
    EXPECT_EQ(-1, DecryptAll(cipher.get(), wrapped, 40, &unwrapped));
    EXPECT_EQ(TAZU_ERROR_INVALID_STATE, tazu_last_error());
    EXPECT_EQ(TAZU_SYMMETRIC_CIPHER_ERROR, tazu_symmetric_cipher_get_state(cipher.get()));
}

// With nothing gathered there is no key to wrap, so finalizing fails and leaves the cipher in the
// error state.
TEST_F(SymmetricCipher, KeyWrapRefusesEmptyInput) {
    CipherPtr cipher(tazu_aes_keywrap_256_new(allocator(), nullptr));
    ASSERT_NE(nullptr, cipher);
    Buf out(0);
    EXPECT_EQ(-1, tazu_symmetric_cipher_finalize_encryption(cipher.get(), out.get()));
    EXPECT_EQ(TAZU_ERROR_INVALID_STATE, tazu_last_error());
    EXPECT_EQ(TAZU_SYMMETRIC_CIPHER_ERROR, tazu_symmetric_cipher_get_state(cipher.get()));
}

} // namespace

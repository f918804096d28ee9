/*
 * Replaces libcrypto's allocator with one that can fail a chosen request, and runs digest, HMAC,
 * cipher, ECC and RSA operations under it. Each operation is a lambda that returns true only if
 * its calls succeeded and its result passed the checks. Sweep arms g_countdown, the allocation
 * hooks count it down, and Sweep then reads it to learn whether the failure was reached. The hooks
 * must be in place before libcrypto first allocates in the process, so each test needs a process
 * to itself.
 */
#include <tazu/cal/ecc.h>
#include <tazu/cal/hash.h>
#include <tazu/cal/hmac.h>
#include <tazu/cal/rsa.h>
#include <tazu/cal/symmetric_cipher.h>

#include "support/cal_test_support.h"

#include <openssl/crypto.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <string>

using namespace caltest;

/* Every libcrypto allocation an operation makes is failed in turn: the operation must then report failure
 * with an error raised, or succeed with the right answer, and (under the sanitizer build) leak nothing. */

namespace {

// Number of allocations still to be let through before the one that fails; a negative value means
// that nothing fails.
std::atomic<long> g_countdown{-1};

// Takes one number from the countdown for each allocation and fails the one that draws 0. Armed
// with 2, the first two draws are 2 and 1 and pass, the third is 0 and fails, and the counter
// rests at -1, so later allocations pass again.
bool ShouldFail() {
    long left = g_countdown.load();
    while (left >= 0) {
        // When another thread changes the counter first, the exchange reloads left and the loop
        // tests it again. Thus no two allocations draw the same number and the counter never falls
        // below -1.
        if (g_countdown.compare_exchange_weak(left, left - 1)) {
            return left == 0;
        }
    }
    return false;
}

void *FailingMalloc(size_t size, const char *, int) {
    return ShouldFail() ? nullptr : std::malloc(size);
}

// On a forced failure ptr is left alone, as with std::realloc, so the caller still owns the old
// block and has to free it.
void *FailingRealloc(void *ptr, size_t size, const char *, int) {
    return ShouldFail() ? nullptr : std::realloc(ptr, size);
}

// Counterpart of the std::malloc and std::realloc used above; the three hooks must stay in the
// same family.
void Free(void *ptr, const char *, int) {
    std::free(ptr);
}

class LibcryptoFailure : public CalTest {
protected:
    void SetUp() override {
        // libcrypto accepts new memory functions only until its first allocation; after that this
        // returns something other than 1 and the test is skipped. For the same reason it comes
        // before CalTest::SetUp.
        if (CRYPTO_set_mem_functions(FailingMalloc, FailingRealloc, Free) != 1) {
            GTEST_SKIP() << "libcrypto allocated before this test; run it in a process of its own";
        }
        CalTest::SetUp();
    }

    /* Runs |operation| once to settle libcrypto's process-wide state, then with allocation N failed for
     * every N until it no longer reaches the failure. */
    void Sweep(const char *name, const std::function<bool()> &operation) {
        SCOPED_TRACE(name);
        g_countdown = -1;
        // A run without failures has to work first; otherwise the results below would mean
        // nothing.
        ASSERT_TRUE(operation());
        // The bound ends the sweep for an operation whose allocations grow without limit.
        for (long n = 0; n < 5000; ++n) {
            SCOPED_TRACE("failing allocation " + std::to_string(n));
            // Clears what the previous run left behind, so an error seen below was raised by this
            // run.
            tazu_reset_error();
            g_countdown = n;
            bool succeeded = operation();
            // Must be read before the counter is disarmed. For an operation with three
            // allocations, n = 0, 1 and 2 drive it to -1, while n = 3 leaves it at 0: not reached,
            // so the sweep is complete.
            bool reached = g_countdown.load() < 0;
            g_countdown = -1;
            // Success despite a failed allocation is acceptable, as the lambda has checked the
            // answer. A wrong answer with no error raised also returns false and is caught here.
            if (!succeeded) {
                EXPECT_NE(0, tazu_last_error());
            }
            if (!reached) {
                EXPECT_TRUE(succeeded);
                /* Otherwise nothing was failed and the sweep proved nothing. */
                EXPECT_GT(n, 0);
                return;
            }
        }
        ADD_FAILURE() << "the operation kept allocating";
    }
};

TEST_F(LibcryptoFailure, DigestsReportFailureWithoutLeaking) {
    Sweep("sha256", [this] {
        Buf out(32);
        tazu_byte_cursor input = Cursor("abc");
        if (tazu_sha256_compute(allocator(), &input, out.get(), 0) != 0) {
            return false;
        }
        return ToHex(*out) == "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
    });
    Sweep("hmac", [this] {
        Buf out(32);
        // Key, message and expected code match case 2 of the HMAC vectors in the hash tests.
        Bytes key = FromHex("4a656665");
        tazu_byte_cursor key_cur = Cursor(key);
        tazu_byte_cursor input = Cursor("what do ya want for nothing?");
        if (tazu_sha256_hmac_compute(allocator(), &key_cur, &input, out.get(), 0) != 0) {
            return false;
        }
        return ToHex(*out) == "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843";
    });
}

TEST_F(LibcryptoFailure, CiphersReportFailureWithoutLeaking) {
    Sweep("gcm", [this] {
        tazu_symmetric_cipher *cipher = tazu_aes_gcm_256_new(allocator(), nullptr, nullptr, nullptr);
        if (cipher == nullptr) {
            return false;
        }
        Bytes input(40, 0x11);
        // Starts with no capacity, so the buffer has to grow during encryption. Success is judged
        // by lengths: GCM keeps 40 bytes at 40 and adds a 16-byte tag.
        Buf out(0);
        bool ok = tazu_symmetric_cipher_encrypt(cipher, Cursor(input), out.get()) == 0 &&
                  tazu_symmetric_cipher_finalize_encryption(cipher, out.get()) == 0 && out->len == 40 &&
                  tazu_symmetric_cipher_get_tag(cipher).len == 16;
        // Runs whether or not the steps above succeeded, so a leak seen after a failure belongs to
        // the library.
        tazu_symmetric_cipher_destroy(cipher);
        return ok;
    });
    Sweep("cbc", [this] {
        tazu_symmetric_cipher *cipher = tazu_aes_cbc_256_new(allocator(), nullptr, nullptr);
        if (cipher == nullptr) {
            return false;
        }
        Bytes input(40, 0x11);
        Buf out(0);
        // CBC padding rounds 40 bytes up to the next multiple of 16, which is 48.
        bool ok = tazu_symmetric_cipher_encrypt(cipher, Cursor(input), out.get()) == 0 &&
                  tazu_symmetric_cipher_finalize_encryption(cipher, out.get()) == 0 && out->len == 48;
        tazu_symmetric_cipher_destroy(cipher);
        return ok;
    });
    Sweep("key wrap", [this] {
        tazu_symmetric_cipher *cipher = tazu_aes_keywrap_256_new(allocator(), nullptr);
        if (cipher == nullptr) {
            return false;
        }
        Bytes input(32, 0x11);
        Buf out(0);
        // Key wrap adds one 8-byte block, turning 32 bytes into 40.
        bool ok = tazu_symmetric_cipher_encrypt(cipher, Cursor(input), out.get()) == 0 &&
                  tazu_symmetric_cipher_finalize_encryption(cipher, out.get()) == 0 && out->len == 40;
        tazu_symmetric_cipher_destroy(cipher);
        return ok;
    });
}

TEST_F(LibcryptoFailure, EccReportsFailureWithoutLeaking) {
    Sweep("generate, sign, verify", [this] {
        tazu_ecc_key_pair *pair = tazu_ecc_key_pair_new_generate_random(allocator(), TAZU_CAL_ECDSA_P256);
        if (pair == nullptr) {
            return false;
        }
        Bytes digest(32, 0x22);
        tazu_byte_cursor digest_cur = Cursor(digest);
        // 72 bytes is the longest DER signature for P-256: two integers of up to 33 bytes with
        // 2-byte headers make 70, and the outer header adds 2.
        Buf signature(72);
        bool ok = tazu_ecc_key_pair_sign_message(pair, &digest_cur, signature.get()) == 0;
        tazu_byte_cursor signature_cur = signature.cursor();
        ok = ok && tazu_ecc_key_pair_verify_signature(pair, &digest_cur, &signature_cur) == 0;
        tazu_ecc_key_pair_release(pair);
        return ok;
    });
    Sweep("scalar, derive", [this] {
        Bytes scalar = FromHex("c9afa9d845ba75166b5c215767b1d6934e50c3db36e89b127b8a622b120f6721");
        tazu_byte_cursor scalar_cur = Cursor(scalar);
        tazu_ecc_key_pair *pair = tazu_ecc_key_pair_new_from_private_key(allocator(), TAZU_CAL_ECDSA_P256, &scalar_cur);
        if (pair == nullptr) {
            return false;
        }
        bool ok = tazu_ecc_key_pair_derive_public_key(pair) == 0;
        tazu_byte_cursor x{};
        tazu_byte_cursor y{};
        // Called even if the derivation failed; the comparison below looks at ok first, so the
        // coordinates count only after a success.
        tazu_ecc_key_pair_get_public_key(pair, &x, &y);
        /* RFC 6979 A.2.5 gives this key's public point. */
        ok = ok && ToHex(x) == "60fed4ba255a9d31c961eb74c6356d68c049b8923b61fa6ce669622e60f29fb6" &&
             ToHex(y) == "7903fe1008b8bc99a41ae9e95628bc64f2f1b20c2d7e9f5177a3c294d4462299";
        tazu_ecc_key_pair_release(pair);
        return ok;
    });
}

TEST_F(LibcryptoFailure, RsaReportsFailureWithoutLeaking) {
    TempDir dir;
    g_countdown = -1;
    ASSERT_EQ(
        0,
        RunOpenssl({"genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:1024", "-out", "key.pem"}, dir.path())
            .exit_code);
    ASSERT_EQ(
        0,
        RunOpenssl({"rsa", "-in", "key.pem", "-traditional", "-outform", "DER", "-out", "key.der"}, dir.path())
            .exit_code);
    // The key is generated and read once, outside the sweep, so that just the library calls on it
    // are subjected to failures.
    Bytes der = ReadFile(dir.file("key.der"));
    Sweep("import, sign, verify, encrypt, decrypt", [this, &der] {
        tazu_rsa_key_pair *pair = tazu_rsa_key_pair_new_from_private_key_pkcs1(allocator(), Cursor(der));
        if (pair == nullptr) {
            return false;
        }
        Bytes digest(32, 0x33);
        // A 1024-bit key has a 128-byte modulus, which is the size of its signatures and
        // ciphertexts.
        Buf signature(128);
        Buf ciphertext(128);
        Buf plaintext(128);
        // The chain stops at the first failing step, so verify and decrypt never see output that
        // was not produced.
        bool ok =
            tazu_rsa_key_pair_sign_message(pair, TAZU_CAL_RSA_SIGNATURE_PSS_SHA256, Cursor(digest), signature.get()) ==
                0 &&
            tazu_rsa_key_pair_verify_signature(
                pair, TAZU_CAL_RSA_SIGNATURE_PSS_SHA256, Cursor(digest), signature.cursor()) == 0 &&
            tazu_rsa_key_pair_encrypt(pair, TAZU_CAL_RSA_ENCRYPTION_OAEP_SHA256, Cursor(digest), ciphertext.get()) ==
                0 &&
            tazu_rsa_key_pair_decrypt(
                pair, TAZU_CAL_RSA_ENCRYPTION_OAEP_SHA256, ciphertext.cursor(), plaintext.get()) == 0 &&
            plaintext.bytes() == digest;
        tazu_rsa_key_pair_release(pair);
        return ok;
    });
}

} // namespace

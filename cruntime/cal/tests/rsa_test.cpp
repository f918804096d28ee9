/*
 * Tests RSA key pairs by exchanging files with the openssl command line: what one side encrypts or
 * signs, the other must decrypt or verify. The fixture makes one key and loads it twice, as a
 * private pair and as a public pair, and the table-driven tests run over both for each padding
 * mode. Further tests cover size limits, operations that need the missing private half, unknown
 * algorithm values, malformed or unsupported key encodings, DER export, log output and the PKCS#1
 * decoder. The files live in a directory owned by the fixture, and the pairs are released before
 * the base fixture is torn down.
 */
#include <tazu/cal/der.h>
#include <tazu/cal/hash.h>
#include <tazu/cal/rsa.h>

#include "support/cal_test_support.h"

#include <tazu/common/logging.h>

#include <cstdarg>
#include <cstdio>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace caltest::rsa {

// unique_ptr calls this only for a non-null pointer, so a pair that failed to load needs no
// special handling.
struct PairDeleter {
    void operator()(tazu_rsa_key_pair *pair) const { tazu_rsa_key_pair_release(pair); }
};
using PairPtr = std::unique_ptr<tazu_rsa_key_pair, PairDeleter>;

/* One 2048-bit key made by openssl, as PEM for its command line and as PKCS#1 DER for us. */
class Rsa : public CalTest {
protected:
    void SetUp() override {
        // Comes first because the key imports below use allocator().
        CalTest::SetUp();
        Run({"genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048", "-out", "key.pem"});
        // This form, SubjectPublicKeyInfo in PEM, is what the openssl commands read with -pubin;
        // the library gets the bare PKCS#1 form written below.
        Run({"rsa", "-in", "key.pem", "-pubout", "-out", "pub.pem"});
        // The -traditional option asks for a bare PKCS#1 key and not the PKCS#8 wrapping, which
        // the pkcs1 import does not take.
        Run({"rsa", "-in", "key.pem", "-traditional", "-outform", "DER", "-out", "priv.der"});
        Run({"rsa", "-in", "key.pem", "-RSAPublicKey_out", "-outform", "DER", "-out", "pub.der"});
        private_der_ = ReadFile(dir_.file("priv.der"));
        public_der_ = ReadFile(dir_.file("pub.der"));
        private_pair_.reset(tazu_rsa_key_pair_new_from_private_key_pkcs1(allocator(), Cursor(private_der_)));
        // Built from the public DER alone, so this pair has no private half. The tests for missing
        // key components depend on that.
        public_pair_.reset(tazu_rsa_key_pair_new_from_public_key_pkcs1(allocator(), Cursor(public_der_)));
        ASSERT_NE(nullptr, private_pair_);
        ASSERT_NE(nullptr, public_pair_);
    }

    void TearDown() override {
        // Members are destroyed only after TearDown has returned, too late for objects made with
        // the base fixture's allocator, so the pairs are released here by hand.
        private_pair_.reset();
        public_pair_.reset();
        CalTest::TearDown();
    }

    // Runs openssl inside the fixture's directory, which is why the file names in the arguments
    // are relative. A non-zero exit is recorded as a fatal failure together with the command's
    // output, and control then returns to the caller; if this happens in SetUp, the test body does
    // not run.
    void Run(const std::vector<std::string> &args) {
        CommandResult result = RunOpenssl(args, dir_.path());
        ASSERT_EQ(0, result.exit_code) << result.output;
    }

    TempDir dir_;
    Bytes private_der_;
    Bytes public_der_;
    PairPtr private_pair_;
    PairPtr public_pair_;
};

// Ties a library algorithm to the openssl options that select the same padding, and to the longest
// plaintext that padding allows with the 2048-bit key.
struct EncryptionCase {
    const char *name;
    tazu_rsa_encryption_algorithm algorithm;
    std::vector<std::string> openssl_options;
    size_t max_plaintext;
};

// The limits follow from the 256-byte block. PKCS#1 v1.5 takes 11 bytes, leaving 245. OAEP takes
// two hash lengths plus 2: 256 - 64 - 2 = 190 for SHA-256 and 256 - 128 - 2 = 126 for SHA-512. The
// OAEP rows set the mask generation hash as well, since both sides must agree on it.
const EncryptionCase kEncryptionCases[] = {
    {"pkcs1 v1.5", TAZU_CAL_RSA_ENCRYPTION_PKCS1_5, {"-pkeyopt", "rsa_padding_mode:pkcs1"}, 245},
    {"oaep sha256",
     TAZU_CAL_RSA_ENCRYPTION_OAEP_SHA256,
     {"-pkeyopt", "rsa_padding_mode:oaep", "-pkeyopt", "rsa_oaep_md:sha256", "-pkeyopt", "rsa_mgf1_md:sha256"},
     190},
    {"oaep sha512",
     TAZU_CAL_RSA_ENCRYPTION_OAEP_SHA512,
     {"-pkeyopt", "rsa_padding_mode:oaep", "-pkeyopt", "rsa_oaep_md:sha512", "-pkeyopt", "rsa_mgf1_md:sha512"},
     126},
};

// Takes the first list by value and appends to that copy, so the option lists in the shared tables
// stay unchanged.
std::vector<std::string> Concat(std::vector<std::string> a, const std::vector<std::string> &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST_F(Rsa, ReportsSizes) {
    // 2048 bits are 256 bytes, the length of a ciphertext block and of a signature alike.
    EXPECT_EQ(256u, tazu_rsa_key_pair_block_length(private_pair_.get()));
    EXPECT_EQ(256u, tazu_rsa_key_pair_signature_length(public_pair_.get()));
    for (const auto &c : kEncryptionCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.max_plaintext, tazu_rsa_key_pair_max_encrypt_plaintext_size(public_pair_.get(), c.algorithm));
    }
    // An algorithm value outside the enumeration gives 0 and not a guessed limit.
    EXPECT_EQ(
        0u,
        tazu_rsa_key_pair_max_encrypt_plaintext_size(
            public_pair_.get(), static_cast<tazu_rsa_encryption_algorithm>(3)));
}

TEST_F(Rsa, OpensslDecryptsOurCiphertext) {
    for (const auto &c : kEncryptionCases) {
        SCOPED_TRACE(c.name);
        // Uses the longest plaintext allowed, so the limits in the table are proved usable and not
        // just reported.
        Bytes plaintext = RandomBytes(c.max_plaintext, 7);
        Buf ciphertext(256);
        ASSERT_EQ(0, tazu_rsa_key_pair_encrypt(public_pair_.get(), c.algorithm, Cursor(plaintext), ciphertext.get()));
        // An RSA ciphertext fills the whole block, however short the plaintext.
        ASSERT_EQ(256u, ciphertext->len);
        WriteFile(dir_.file("ct.bin"), ciphertext.bytes());
        Run(Concat({"pkeyutl", "-decrypt", "-inkey", "key.pem", "-in", "ct.bin", "-out", "pt.bin"}, c.openssl_options));
        EXPECT_EQ(ToHex(plaintext), ToHex(ReadFile(dir_.file("pt.bin"))));
    }
}

TEST_F(Rsa, DecryptsOpensslCiphertext) {
    for (const auto &c : kEncryptionCases) {
        SCOPED_TRACE(c.name);
        // 100 bytes fit every mode in the table, the tightest of which allows 126.
        Bytes plaintext = RandomBytes(100, 11);
        WriteFile(dir_.file("pt.bin"), plaintext);
        Run(Concat(
            {"pkeyutl", "-encrypt", "-pubin", "-inkey", "pub.pem", "-in", "pt.bin", "-out", "ct.bin"},
            c.openssl_options));
        Bytes ciphertext = ReadFile(dir_.file("ct.bin"));
        Buf decrypted(256);
        ASSERT_EQ(0, tazu_rsa_key_pair_decrypt(private_pair_.get(), c.algorithm, Cursor(ciphertext), decrypted.get()));
        EXPECT_EQ(ToHex(plaintext), ToHex(*decrypted));

        // Changes a single bit of the ciphertext and expects each mode to report a failed
        // operation and not hand back a plaintext.
        ciphertext[100] ^= 0x01;
        Buf garbled(256);
        EXPECT_EQ(-1, tazu_rsa_key_pair_decrypt(private_pair_.get(), c.algorithm, Cursor(ciphertext), garbled.get()));
        EXPECT_EQ(TAZU_ERROR_CAL_CRYPTO_OPERATION_FAILED, tazu_last_error());
    }
}

// Signing works on a finished digest, so digest_len has to match the hash named by the algorithm.
struct SignatureCase {
    const char *name;
    tazu_rsa_signature_algorithm algorithm;
    size_t digest_len;
    std::vector<std::string> openssl_options;
};

// The PSS row fixes the salt at the digest length, 32 bytes here. A verifier told to expect
// another salt length would reject the signature.
const SignatureCase kSignatureCases[] = {
    {"pkcs1 sha256", TAZU_CAL_RSA_SIGNATURE_PKCS1_5_SHA256, 32, {"-pkeyopt", "digest:sha256"}},
    {"pkcs1 sha1", TAZU_CAL_RSA_SIGNATURE_PKCS1_5_SHA1, 20, {"-pkeyopt", "digest:sha1"}},
    {"pss sha256",
     TAZU_CAL_RSA_SIGNATURE_PSS_SHA256,
     32,
     {"-pkeyopt", "digest:sha256", "-pkeyopt", "rsa_padding_mode:pss", "-pkeyopt", "rsa_pss_saltlen:digest"}},
};

TEST_F(Rsa, OpensslVerifiesOurSignatures) {
    for (const auto &c : kSignatureCases) {
        SCOPED_TRACE(c.name);
        Bytes digest = RandomBytes(c.digest_len, 3);
        Buf signature(256);
        ASSERT_EQ(0, tazu_rsa_key_pair_sign_message(private_pair_.get(), c.algorithm, Cursor(digest), signature.get()));
        ASSERT_EQ(256u, signature->len);
        WriteFile(dir_.file("digest.bin"), digest);
        WriteFile(dir_.file("sig.bin"), signature.bytes());
        // Kept in a variable because the same command runs twice: once on the true digest and once
        // after digest.bin has been overwritten with the altered one.
        std::vector<std::string> verify = Concat(
            {"pkeyutl", "-verify", "-pubin", "-inkey", "pub.pem", "-in", "digest.bin", "-sigfile", "sig.bin"},
            c.openssl_options);
        CommandResult verified = RunOpenssl(verify, dir_.path());
        EXPECT_EQ(0, verified.exit_code) << verified.output;
        // The library must accept its own signature too, through a pair that holds just the public
        // key.
        EXPECT_EQ(
            0, tazu_rsa_key_pair_verify_signature(public_pair_.get(), c.algorithm, Cursor(digest), signature.cursor()));

        Bytes altered = digest;
        altered[0] ^= 0x01;
        WriteFile(dir_.file("digest.bin"), altered);
        // Both verifiers have to reject the altered digest with the signature unchanged. Without
        // this, a verifier that accepted everything would pass.
        CommandResult rejected = RunOpenssl(verify, dir_.path());
        EXPECT_NE(0, rejected.exit_code) << rejected.output;
        EXPECT_EQ(
            -1,
            tazu_rsa_key_pair_verify_signature(public_pair_.get(), c.algorithm, Cursor(altered), signature.cursor()));
        EXPECT_EQ(TAZU_ERROR_CAL_SIGNATURE_VALIDATION_FAILED, tazu_last_error());
    }
}

TEST_F(Rsa, VerifiesOpensslSignatures) {
    for (const auto &c : kSignatureCases) {
        SCOPED_TRACE(c.name);
        Bytes digest = RandomBytes(c.digest_len, 5);
        WriteFile(dir_.file("digest.bin"), digest);
        Run(Concat(
            {"pkeyutl", "-sign", "-inkey", "key.pem", "-in", "digest.bin", "-out", "sig.bin"}, c.openssl_options));
        Bytes signature = ReadFile(dir_.file("sig.bin"));
        EXPECT_EQ(
            0, tazu_rsa_key_pair_verify_signature(public_pair_.get(), c.algorithm, Cursor(digest), Cursor(signature)));
        // Verification needs the public numbers alone, and a private key contains them, so the
        // private pair must reach the same verdict.
        EXPECT_EQ(
            0, tazu_rsa_key_pair_verify_signature(private_pair_.get(), c.algorithm, Cursor(digest), Cursor(signature)));
        Bytes altered = digest;
        // Alters the last byte, whereas the test for the other direction alters the first; between
        // them, both ends of the digest are shown to count.
        altered.back() ^= 0x40;
        EXPECT_EQ(
            -1,
            tazu_rsa_key_pair_verify_signature(public_pair_.get(), c.algorithm, Cursor(altered), Cursor(signature)));
        EXPECT_EQ(TAZU_ERROR_CAL_SIGNATURE_VALIDATION_FAILED, tazu_last_error());
    }
}

TEST_F(Rsa, RejectsWrongSizes) {
    // One byte over the PKCS#1 v1.5 limit of 245.
    Bytes too_long(246, 0x01);
    Buf out(256);
    EXPECT_EQ(
        -1,
        tazu_rsa_key_pair_encrypt(public_pair_.get(), TAZU_CAL_RSA_ENCRYPTION_PKCS1_5, Cursor(too_long), out.get()));
    EXPECT_EQ(TAZU_ERROR_CAL_BUFFER_TOO_LARGE_FOR_ALGORITHM, tazu_last_error());

    // A ciphertext must be as long as the block, so 255 bytes are refused before any decryption,
    // and with a different error than a failed decryption gives.
    Bytes short_ciphertext(255, 0x01);
    EXPECT_EQ(
        -1,
        tazu_rsa_key_pair_decrypt(
            private_pair_.get(), TAZU_CAL_RSA_ENCRYPTION_PKCS1_5, Cursor(short_ciphertext), out.get()));
    EXPECT_EQ(TAZU_ERROR_INVALID_ARGUMENT, tazu_last_error());

    // SHA-256 digests are 32 bytes; 33 is one too many, and the 20 bytes tried next are the length
    // of a SHA-1 digest. The length has to match exactly, in both directions.
    Bytes long_digest(33, 0x01);
    EXPECT_EQ(
        -1,
        tazu_rsa_key_pair_sign_message(
            private_pair_.get(), TAZU_CAL_RSA_SIGNATURE_PKCS1_5_SHA256, Cursor(long_digest), out.get()));
    EXPECT_EQ(TAZU_ERROR_INVALID_ARGUMENT, tazu_last_error());
    Bytes sha1_sized(20, 0x01);
    EXPECT_EQ(
        -1,
        tazu_rsa_key_pair_sign_message(
            private_pair_.get(), TAZU_CAL_RSA_SIGNATURE_PKCS1_5_SHA256, Cursor(sha1_sized), out.get()));
    EXPECT_EQ(TAZU_ERROR_INVALID_ARGUMENT, tazu_last_error());

    // The digest is valid this time, so the output buffer, one byte short of the block, is the
    // sole reason for the refusal.
    Buf small(255);
    Bytes digest(32, 0x01);
    EXPECT_EQ(
        -1,
        tazu_rsa_key_pair_sign_message(
            private_pair_.get(), TAZU_CAL_RSA_SIGNATURE_PKCS1_5_SHA256, Cursor(digest), small.get()));
    EXPECT_EQ(TAZU_ERROR_SHORT_BUFFER, tazu_last_error());
    EXPECT_EQ(
        -1,
        tazu_rsa_key_pair_encrypt(public_pair_.get(), TAZU_CAL_RSA_ENCRYPTION_PKCS1_5, Cursor(digest), small.get()));
    EXPECT_EQ(TAZU_ERROR_SHORT_BUFFER, tazu_last_error());
}

TEST_F(Rsa, PublicPairCannotDecryptOrSign) {
    Buf ciphertext(256);
    Bytes plaintext(16, 0x01);
    // A genuine ciphertext is made first, so the decryption below can fail for no reason but the
    // missing private key.
    ASSERT_EQ(
        0,
        tazu_rsa_key_pair_encrypt(
            public_pair_.get(), TAZU_CAL_RSA_ENCRYPTION_OAEP_SHA256, Cursor(plaintext), ciphertext.get()));
    Buf out(256);
    EXPECT_EQ(
        -1,
        tazu_rsa_key_pair_decrypt(
            public_pair_.get(), TAZU_CAL_RSA_ENCRYPTION_OAEP_SHA256, ciphertext.cursor(), out.get()));
    EXPECT_EQ(TAZU_ERROR_CAL_MISSING_REQUIRED_KEY_COMPONENT, tazu_last_error());
    Bytes digest(32, 0x01);
    EXPECT_EQ(
        -1,
        tazu_rsa_key_pair_sign_message(
            public_pair_.get(), TAZU_CAL_RSA_SIGNATURE_PSS_SHA256, Cursor(digest), out.get()));
    EXPECT_EQ(TAZU_ERROR_CAL_MISSING_REQUIRED_KEY_COMPONENT, tazu_last_error());
}

TEST_F(Rsa, OperationsRefuseAnAlgorithmPastTheirOwnEnumeration) {
    // Each operation bounds the algorithm by its own enumeration; 3 is one past the end of both.
    const auto encryption = static_cast<tazu_rsa_encryption_algorithm>(3);
    const auto signature = static_cast<tazu_rsa_signature_algorithm>(3);
    Buf block(256);
    // Sets the length by hand so that the cursor covers a block of the right size. The contents
    // play no part, because the algorithm value is to be refused before they are used.
    block.get()->len = 256;
    Buf out(256);
    Bytes digest(32, 0x01);
    struct Case {
        const char *name;
        std::function<int()> call;
    };
    const Case cases[] = {
        {"encrypt",
         [&] { return tazu_rsa_key_pair_encrypt(public_pair_.get(), encryption, Cursor(Bytes{}), out.get()); }},
        {"decrypt",
         [&] { return tazu_rsa_key_pair_decrypt(private_pair_.get(), encryption, block.cursor(), out.get()); }},
        {"verify",
         [&] {
             return tazu_rsa_key_pair_verify_signature(public_pair_.get(), signature, Cursor(digest), block.cursor());
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The same error code is expected from all the cases, so a value left over from the
        // previous one would hide a call that raised nothing.
        tazu_reset_error();
        EXPECT_EQ(-1, c.call());
        EXPECT_EQ(TAZU_ERROR_CAL_UNSUPPORTED_ALGORITHM, tazu_last_error());
        // A refused operation must leave the output empty.
        EXPECT_EQ(0u, out.get()->len);
    }
}

// A pair exports the key in the form it was imported from, byte for byte, and refuses the other
// form with TAZU_ERROR_PLATFORM_NOT_SUPPORTED. Even the private pair, whose key contains the
// public numbers, does not export a public key.
TEST_F(Rsa, ExportsTheDerItWasMadeFrom) {
    tazu_byte_buf copy{};
    ASSERT_EQ(0, tazu_rsa_key_pair_get_private_key(private_pair_.get(), TAZU_CAL_RSA_KEY_EXPORT_PKCS1, &copy));
    EXPECT_EQ(ToHex(private_der_), ToHex(copy));
    // Private key bytes are wiped before the memory is given back; the public export below needs
    // the plain clean-up only. Either one leaves the variable ready for the next export.
    tazu_byte_buf_clean_up_secure(&copy);
    EXPECT_EQ(-1, tazu_rsa_key_pair_get_public_key(private_pair_.get(), TAZU_CAL_RSA_KEY_EXPORT_PKCS1, &copy));
    EXPECT_EQ(TAZU_ERROR_PLATFORM_NOT_SUPPORTED, tazu_last_error());
    ASSERT_EQ(0, tazu_rsa_key_pair_get_public_key(public_pair_.get(), TAZU_CAL_RSA_KEY_EXPORT_PKCS1, &copy));
    EXPECT_EQ(ToHex(public_der_), ToHex(copy));
    tazu_byte_buf_clean_up(&copy);
    EXPECT_EQ(-1, tazu_rsa_key_pair_get_private_key(public_pair_.get(), TAZU_CAL_RSA_KEY_EXPORT_PKCS1, &copy));
    EXPECT_EQ(TAZU_ERROR_PLATFORM_NOT_SUPPORTED, tazu_last_error());
}

TEST_F(Rsa, RejectsUnusableKeys) {
    /* SEQUENCE, length in two bytes, then the version INTEGER: its value is the seventh byte. */
    ASSERT_EQ(0x30, private_der_[0]);
    // 0x82 says that two length bytes follow, so the INTEGER tag stands at index 4, its length at
    // 5 and its value at 6.
    ASSERT_EQ(0x82, private_der_[1]);
    ASSERT_EQ(0x00, private_der_[6]);
    Bytes version_one = private_der_;
    // The structure stays well formed and only the version differs, so the error must name the key
    // format and not the encoding.
    version_one[6] = 0x01;
    tazu_reset_error();
    EXPECT_EQ(nullptr, tazu_rsa_key_pair_new_from_private_key_pkcs1(allocator(), Cursor(version_one)));
    EXPECT_EQ(TAZU_ERROR_CAL_UNSUPPORTED_KEY_FORMAT, tazu_last_error());

    // With one byte gone, the length in the outer SEQUENCE runs past the end of the input.
    Bytes truncated(private_der_.begin(), private_der_.end() - 1);
    EXPECT_EQ(nullptr, tazu_rsa_key_pair_new_from_private_key_pkcs1(allocator(), Cursor(truncated)));
    EXPECT_EQ(TAZU_ERROR_CAL_MALFORMED_ASN1_ENCOUNTERED, tazu_last_error());

    Bytes trailing = public_der_;
    // The opposite fault: the SEQUENCE is complete, but a byte follows it.
    trailing.push_back(0x00);
    EXPECT_EQ(nullptr, tazu_rsa_key_pair_new_from_public_key_pkcs1(allocator(), Cursor(trailing)));
    EXPECT_EQ(TAZU_ERROR_CAL_MALFORMED_ASN1_ENCOUNTERED, tazu_last_error());

    /* A public key handed in as a private one: its modulus stands where the version should. */
    EXPECT_EQ(nullptr, tazu_rsa_key_pair_new_from_private_key_pkcs1(allocator(), Cursor(public_der_)));
    EXPECT_EQ(TAZU_ERROR_CAL_UNSUPPORTED_KEY_FORMAT, tazu_last_error());
    // The reverse mix-up is reported as malformed: a private key holds more integers than the two
    // a public key consists of.
    EXPECT_EQ(nullptr, tazu_rsa_key_pair_new_from_public_key_pkcs1(allocator(), Cursor(private_der_)));
    EXPECT_EQ(TAZU_ERROR_CAL_MALFORMED_ASN1_ENCOUNTERED, tazu_last_error());

    // A 512-bit key in perfectly good DER. It is refused for its size, which is why the error is
    // TAZU_ERROR_INVALID_ARGUMENT and not one of the encoding errors.
    Run({"genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:512", "-out", "small.pem"});
    Run({"rsa", "-in", "small.pem", "-traditional", "-outform", "DER", "-out", "small.der"});
    Bytes small = ReadFile(dir_.file("small.der"));
    tazu_reset_error();
    EXPECT_EQ(nullptr, tazu_rsa_key_pair_new_from_private_key_pkcs1(allocator(), Cursor(small)));
    EXPECT_EQ(TAZU_ERROR_INVALID_ARGUMENT, tazu_last_error());
}

// Filled by CaptureLog and searched by Logged; the test clears it before installing its logger.
std::vector<std::string> g_log_lines;

// Renders the message and stores it as level, subject name and text with a space between them, for
// example "2 rsa id=...". Messages longer than 511 characters are cut, which vsnprintf does
// without overrunning the buffer.
int CaptureLog(tazu_logger *, tazu_log_level level, tazu_log_subject_t subject, const char *format, ...) {
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    g_log_lines.push_back(std::to_string(level) + " " + tazu_log_subject_name(subject) + " " + line);
    return 0;
}

// Reports the trace level for each subject, so that no message is filtered out before it reaches
// CaptureLog.
tazu_log_level AdmitAll(tazu_logger *, tazu_log_subject_t) {
    return TAZU_LL_TRACE;
}

// The logger is a local variable of the test and owns nothing, so there is nothing to release.
void NoCleanUp(tazu_logger *) {}

// Searches for a substring because the messages contain parts that change from run to run, such as
// the id of a key pair.
bool Logged(const std::string &needle) {
    for (const auto &line : g_log_lines) {
        if (line.find(needle) != std::string::npos) {
            return true;
        }
    }
    return false;
}

TEST_F(Rsa, LogsFailuresUnderItsSubject) {
    tazu_logger_vtable vtable = {CaptureLog, AdmitAll, NoCleanUp, nullptr};
    tazu_logger logger = {&vtable, allocator(), nullptr};
    g_log_lines.clear();
    // From here to the reset below, log output goes to an object on this stack frame. The checks
    // in between are EXPECT, so the test body always reaches the reset.
    tazu_logger_set(&logger);

    Bytes digest(32, 0x01);
    // The signature has the right length but arbitrary contents, so it passes the size checks and
    // fails inside EVP_PKEY_verify, the call whose message is looked for below.
    Bytes signature(256, 0x02);
    EXPECT_EQ(
        -1,
        tazu_rsa_key_pair_verify_signature(
            public_pair_.get(), TAZU_CAL_RSA_SIGNATURE_PKCS1_5_SHA256, Cursor(digest), Cursor(signature)));
    Bytes too_long(246, 0x01);
    Buf out(256);
    EXPECT_EQ(
        -1,
        tazu_rsa_key_pair_encrypt(public_pair_.get(), TAZU_CAL_RSA_ENCRYPTION_PKCS1_5, Cursor(too_long), out.get()));
    EXPECT_EQ(
        -1,
        tazu_rsa_key_pair_sign_message(
            public_pair_.get(), TAZU_CAL_RSA_SIGNATURE_PKCS1_5_SHA256, Cursor(digest), out.get()));
    Run({"genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:512", "-out", "small.pem"});
    Run({"rsa", "-in", "small.pem", "-traditional", "-outform", "DER", "-out", "small.der"});
    Bytes small = ReadFile(dir_.file("small.der"));
    EXPECT_EQ(nullptr, tazu_rsa_key_pair_new_from_private_key_pkcs1(allocator(), Cursor(small)));
    // Must happen before the function returns, as the installed logger and its vtable cease to
    // exist with it.
    tazu_logger_set(nullptr);

    // On failure the captured lines are printed, which shows whether the message was missing or
    // merely worded differently.
    EXPECT_TRUE(Logged("2 rsa id=")) << testing::PrintToString(g_log_lines);
    EXPECT_TRUE(Logged("EVP_PKEY_verify() failed. OpenSSL error:"));
    EXPECT_TRUE(Logged("tazu_error:TAZU_ERROR_CAL_SIGNATURE_VALIDATION_FAILED"));
    EXPECT_TRUE(Logged("Unexpected buffer size. For RSA, ciphertext must not exceed block size"));
    EXPECT_TRUE(Logged("RSA Key Pair is missing Private Key required for sign operation."));
    // The size is given in bytes: 512 / 8 = 64. No key pair exists yet at this stage, so the
    // message says "static" where the others carry an id.
    EXPECT_TRUE(Logged("static: Unsupported key size: 64"));
}

TEST_F(Rsa, LoadsPkcs1Fields) {
    tazu_der_decoder *decoder = tazu_der_decoder_new(allocator(), Cursor(public_der_));
    ASSERT_NE(nullptr, decoder);
    tazu_rsa_public_key_pkcs1 key{};
    ASSERT_EQ(0, tazu_der_decoder_load_public_rsa_pkcs1(decoder, &key));
    // A 2048-bit modulus has its top bit set, so DER stores it in 257 bytes with a leading zero to
    // keep it positive. The decoder must drop that zero to give 256.
    EXPECT_EQ(256u, key.modulus.len);
    // 65537, the public exponent openssl uses by default.
    EXPECT_EQ("010001", ToHex(key.publicExponent));
    // Destroyed only after the fields have been read: they are cursors, which refer to bytes held
    // elsewhere.
    tazu_der_decoder_destroy(decoder);

    decoder = tazu_der_decoder_new(allocator(), Cursor(private_der_));
    ASSERT_NE(nullptr, decoder);
    tazu_rsa_private_key_pkcs1 priv{};
    ASSERT_EQ(0, tazu_der_decoder_load_private_rsa_pkcs1(decoder, &priv));
    EXPECT_EQ(0u, priv.version);
    EXPECT_EQ(256u, priv.modulus.len);
    // Each of the two primes is half as long as the modulus: 1024 bits, or 128 bytes.
    EXPECT_EQ(128u, priv.prime1.len);
    tazu_der_decoder_destroy(decoder);

    EXPECT_TRUE(is_valid_rsa_key_size(2048));
    // 1020 lies just under 1024, and 2049 is not a whole number of bytes. 8192 is a multiple of 8,
    // so its refusal shows that there is an upper limit as well.
    EXPECT_FALSE(is_valid_rsa_key_size(1020));
    EXPECT_EQ(TAZU_ERROR_INVALID_ARGUMENT, tazu_last_error());
    EXPECT_FALSE(is_valid_rsa_key_size(2049));
    EXPECT_FALSE(is_valid_rsa_key_size(8192));
}

} // namespace caltest::rsa

/*
 * Cross-checks ECDSA and Ed25519 keys and signatures with the openssl command line, so that an
 * error shared by our own signing and verifying would still show. The curve table drives the loops
 * over P-256 and P-384, and small helpers turn the cursor-based library calls into byte vectors.
 * Keys, digests and signatures pass to and from openssl as files in a temporary directory, so the
 * key file has to be there before a signature is checked. Expected failures are confirmed through
 * tazu_last_error straight after the call.
 */
#include <tazu/cal/ecc.h>
#include <tazu/cal/ed25519.h>
#include <tazu/cal/hash.h>

#include "support/cal_test_support.h"

#include <memory>
#include <string>

namespace caltest::ecc {

class Ecc : public CalTest {};

// Gives up one reference when a test ends, also when an ASSERT leaves it early. Pairs held this
// way must not be released by hand as well.
struct PairDeleter {
    void operator()(tazu_ecc_key_pair *pair) const { tazu_ecc_key_pair_release(pair); }
};
using PairPtr = std::unique_ptr<tazu_ecc_key_pair, PairDeleter>;

// Ties a library curve to openssl's name for it. The coordinate size in bytes also applies to the
// private scalar and to the digests used here.
struct Curve {
    const char *name;
    tazu_ecc_curve_name curve;
    const char *openssl_name;
    size_t coordinate_size;
    const char *spki_prefix;
};

// Each prefix is the DER header of a SubjectPublicKeyInfo up to and including the zero unused-bits
// byte. For P-256 the bit string length 0x42 is 66: that zero byte, the point marker and two
// 32-byte coordinates. For P-384 it is 0x62, or 98. The P-256 row has to stay first, as some tests
// use kCurves[0] for it.
const Curve kCurves[] = {
    {"P-256", TAZU_CAL_ECDSA_P256, "prime256v1", 32, "3059301306072a8648ce3d020106082a8648ce3d030107034200"},
    {"P-384", TAZU_CAL_ECDSA_P384, "secp384r1", 48, "3076301006072a8648ce3d020106052b81040022036200"},
};

/* A SubjectPublicKeyInfo holding the pair's public point. */
Bytes PublicKeyInfo(const Curve &curve, tazu_ecc_key_pair *pair) {
    tazu_byte_cursor x{};
    tazu_byte_cursor y{};
    // The pair needs its public point by now. A pair made from a bare scalar has empty
    // coordinates, and the lengths fixed in the prefix would then be wrong.
    tazu_ecc_key_pair_get_public_key(pair, &x, &y);
    Bytes out = FromHex(curve.spki_prefix);
    // 0x04 marks an uncompressed point, meaning that X and Y follow in full.
    out.push_back(0x04);
    out.insert(out.end(), x.ptr, x.ptr + x.len);
    out.insert(out.end(), y.ptr, y.ptr + y.len);
    return out;
}

Bytes Digest(const Curve &curve, std::string_view message) {
    /* A digest of the curve's size, as request signing hands in. */
    Buf out(64);
    tazu_byte_cursor input = Cursor(message);
    EXPECT_EQ(0, tazu_sha256_compute(tazu_default_allocator(), &input, out.get(), 0));
    Bytes digest = out.bytes();
    // SHA-256 yields 32 bytes, which is already enough for P-256. For P-384 the loop appends 16
    // more, each equal to its own index: 0x20, 0x21 and so on up to 0x2f.
    while (digest.size() < curve.coordinate_size) {
        digest.push_back(static_cast<uint8_t>(digest.size()));
    }
    return digest;
}

// Signs with a buffer of the largest possible size and returns what was written. The DER form of a
// signature varies in length, so the result can be shorter than the buffer.
Bytes Sign(tazu_ecc_key_pair *pair, const Bytes &digest) {
    Buf signature(tazu_ecc_key_pair_signature_length(pair));
    tazu_byte_cursor digest_cur = Cursor(digest);
    EXPECT_EQ(0, tazu_ecc_key_pair_sign_message(pair, &digest_cur, signature.get()));
    return signature.bytes();
}

// Hands back the library's own result, 0 or -1, instead of asserting on it, because callers use it
// for signatures that must fail too.
int Verify(tazu_ecc_key_pair *pair, const Bytes &digest, const Bytes &signature) {
    tazu_byte_cursor digest_cur = Cursor(digest);
    tazu_byte_cursor signature_cur = Cursor(signature);
    return tazu_ecc_key_pair_verify_signature(pair, &digest_cur, &signature_cur);
}

// Has openssl check a signature over a finished digest; pkeyutl does not hash its input here. The
// key file is named relative to the directory and has to exist there already. Files called
// digest.bin and sig.der are overwritten, so a caller that still needs an earlier sig.der must
// read it first.
CommandResult OpensslVerify(const TempDir &dir, const char *key_file, const Bytes &digest, const Bytes &signature) {
    WriteFile(dir.file("digest.bin"), digest);
    WriteFile(dir.file("sig.der"), signature);
    return RunOpenssl(
        {"pkeyutl",
         "-verify",
         "-pubin",
         "-inkey",
         key_file,
         "-keyform",
         "DER",
         "-in",
         "digest.bin",
         "-sigfile",
         "sig.der"},
        dir.path());
}

TEST_F(Ecc, OpensslVerifiesOurSignatures) {
    for (const auto &curve : kCurves) {
        SCOPED_TRACE(curve.name);
        TempDir dir;
        PairPtr pair(tazu_ecc_key_pair_new_generate_random(allocator(), curve.curve));
        ASSERT_NE(nullptr, pair);
        WriteFile(dir.file("pub.der"), PublicKeyInfo(curve, pair.get()));

        Bytes digest = Digest(curve, "GET /stream HTTP/1.1");
        Bytes signature = Sign(pair.get(), digest);
        // The reported length is an upper bound, not the exact size.
        EXPECT_LE(signature.size(), tazu_ecc_key_pair_signature_length(pair.get()));
        CommandResult verified = OpensslVerify(dir, "pub.der", digest, signature);
        EXPECT_EQ(0, verified.exit_code) << verified.output;
        EXPECT_EQ(0, Verify(pair.get(), digest, signature));

        // One flipped bit has to make both verifiers refuse. This shows that the successes above
        // depend on the digest.
        Bytes altered = digest;
        altered[5] ^= 0x01;
        CommandResult rejected = OpensslVerify(dir, "pub.der", altered, signature);
        EXPECT_NE(0, rejected.exit_code) << rejected.output;
        EXPECT_EQ(-1, Verify(pair.get(), altered, signature));
        EXPECT_EQ(TAZU_ERROR_CAL_SIGNATURE_VALIDATION_FAILED, tazu_last_error());
    }
}

TEST_F(Ecc, UsesKeysAndSignaturesMadeByOpenssl) {
    for (const auto &curve : kCurves) {
        SCOPED_TRACE(curve.name);
        TempDir dir;
        // openssl makes one key and exports it twice, as a private and as a public DER file, so
        // that both loaded pairs belong together.
        ASSERT_EQ(
            0,
            RunOpenssl({"ecparam", "-name", curve.openssl_name, "-genkey", "-noout", "-out", "key.pem"}, dir.path())
                .exit_code);
        ASSERT_EQ(0, RunOpenssl({"ec", "-in", "key.pem", "-outform", "DER", "-out", "key.der"}, dir.path()).exit_code);
        ASSERT_EQ(
            0,
            RunOpenssl({"ec", "-in", "key.pem", "-pubout", "-outform", "DER", "-out", "pub.der"}, dir.path())
                .exit_code);
        Bytes private_der = ReadFile(dir.file("key.der"));
        Bytes public_der = ReadFile(dir.file("pub.der"));
        tazu_byte_cursor private_cur = Cursor(private_der);
        tazu_byte_cursor public_cur = Cursor(public_der);
        // The same loader takes both forms and tells them apart by their content.
        PairPtr private_pair(tazu_ecc_key_pair_new_from_asn1(allocator(), &private_cur));
        PairPtr public_pair(tazu_ecc_key_pair_new_from_asn1(allocator(), &public_cur));
        ASSERT_NE(nullptr, private_pair);
        ASSERT_NE(nullptr, public_pair);

        tazu_byte_cursor x{};
        tazu_byte_cursor y{};
        tazu_byte_cursor d{};
        tazu_ecc_key_pair_get_public_key(private_pair.get(), &x, &y);
        tazu_ecc_key_pair_get_private_key(private_pair.get(), &d);
        EXPECT_EQ(curve.coordinate_size, d.len);
        // Shows that the private file also supplied the public point, and that the hand-built
        // encoding matches openssl's byte for byte.
        EXPECT_EQ(ToHex(public_der), ToHex(PublicKeyInfo(curve, private_pair.get())));

        Bytes digest = Digest(curve, "signed by openssl");
        WriteFile(dir.file("digest.bin"), digest);
        CommandResult signed_by_openssl =
            RunOpenssl({"pkeyutl", "-sign", "-inkey", "key.pem", "-in", "digest.bin", "-out", "sig.der"}, dir.path());
        ASSERT_EQ(0, signed_by_openssl.exit_code) << signed_by_openssl.output;
        // Read now, because OpensslVerify below writes our own signature to the same file name.
        Bytes signature = ReadFile(dir.file("sig.der"));
        EXPECT_EQ(0, Verify(public_pair.get(), digest, signature));
        EXPECT_EQ(0, Verify(private_pair.get(), digest, signature));
        Bytes altered = digest;
        // Changes the last byte, which for P-384 lies in the appended part of the digest. The
        // signature has to cover that part as well.
        altered.back() ^= 0x80;
        EXPECT_EQ(-1, Verify(public_pair.get(), altered, signature));
        EXPECT_EQ(TAZU_ERROR_CAL_SIGNATURE_VALIDATION_FAILED, tazu_last_error());

        Bytes ours = Sign(private_pair.get(), digest);
        CommandResult verified = OpensslVerify(dir, "pub.der", digest, ours);
        EXPECT_EQ(0, verified.exit_code) << verified.output;

        // The failed check above left an error code behind; clearing it ties the next one to the
        // signing call.
        tazu_reset_error();
        // 128 bytes is more than the 104 that P-384 can need, so the refusal comes from the
        // missing private key and not from lack of space.
        Buf none(128);
        tazu_byte_cursor digest_cur = Cursor(digest);
        EXPECT_EQ(-1, tazu_ecc_key_pair_sign_message(public_pair.get(), &digest_cur, none.get()));
        EXPECT_EQ(TAZU_ERROR_CAL_MISSING_REQUIRED_KEY_COMPONENT, tazu_last_error());
    }
}

TEST_F(Ecc, SignsFromBarePrivateScalar) {
    for (const auto &curve : kCurves) {
        SCOPED_TRACE(curve.name);
        TempDir dir;
        PairPtr generated(tazu_ecc_key_pair_new_generate_random(allocator(), curve.curve));
        ASSERT_NE(nullptr, generated);
        tazu_byte_cursor d{};
        tazu_ecc_key_pair_get_private_key(generated.get(), &d);
        // Only the scalar is passed on. The generated pair stays around as the source of the
        // matching public point.
        PairPtr signer(tazu_ecc_key_pair_new_from_private_key(allocator(), curve.curve, &d));
        ASSERT_NE(nullptr, signer);

        tazu_byte_cursor x{};
        tazu_byte_cursor y{};
        tazu_ecc_key_pair_get_public_key(signer.get(), &x, &y);
        // Creating a pair from a scalar does not compute the public point; its coordinates stay
        // empty until they are derived.
        EXPECT_EQ(0u, x.len);
        EXPECT_EQ(0u, y.len);

        Bytes digest = Digest(curve, "scalar only");
        Bytes signature = Sign(signer.get(), digest);
        // Signing works with the scalar alone, but verifying needs the public point. The signature
        // itself is good, as openssl and the separate verifier confirm below.
        EXPECT_EQ(-1, Verify(signer.get(), digest, signature));
        EXPECT_EQ(TAZU_ERROR_CAL_MISSING_REQUIRED_KEY_COMPONENT, tazu_last_error());

        WriteFile(dir.file("pub.der"), PublicKeyInfo(curve, generated.get()));
        CommandResult verified = OpensslVerify(dir, "pub.der", digest, signature);
        EXPECT_EQ(0, verified.exit_code) << verified.output;

        tazu_byte_cursor gx{};
        tazu_byte_cursor gy{};
        tazu_ecc_key_pair_get_public_key(generated.get(), &gx, &gy);
        PairPtr verifier(tazu_ecc_key_pair_new_from_public_key(allocator(), curve.curve, &gx, &gy));
        ASSERT_NE(nullptr, verifier);
        EXPECT_EQ(0, Verify(verifier.get(), digest, signature));

        // Deriving fills in the point on the existing pair. The coordinates are fetched again
        // because the earlier cursors were empty, and the same signature now verifies.
        ASSERT_EQ(0, tazu_ecc_key_pair_derive_public_key(signer.get()));
        tazu_ecc_key_pair_get_public_key(signer.get(), &x, &y);
        EXPECT_EQ(ToHex(gx), ToHex(x));
        EXPECT_EQ(ToHex(gy), ToHex(y));
        EXPECT_EQ(0, Verify(signer.get(), digest, signature));
    }
}

TEST_F(Ecc, LoadsPrivateKeyWithoutPublicPoint) {
    TempDir dir;
    ASSERT_EQ(
        0,
        RunOpenssl({"ecparam", "-name", "prime256v1", "-genkey", "-noout", "-out", "key.pem"}, dir.path()).exit_code);
    // The -no_public option leaves the optional public point out of the private key file, so the
    // loader has to cope without it. The public file is exported separately, for comparison.
    ASSERT_EQ(
        0,
        RunOpenssl({"ec", "-in", "key.pem", "-no_public", "-outform", "DER", "-out", "key.der"}, dir.path()).exit_code);
    ASSERT_EQ(
        0, RunOpenssl({"ec", "-in", "key.pem", "-pubout", "-outform", "DER", "-out", "pub.der"}, dir.path()).exit_code);
    Bytes der = ReadFile(dir.file("key.der"));
    tazu_byte_cursor der_cur = Cursor(der);
    PairPtr pair(tazu_ecc_key_pair_new_from_asn1(allocator(), &der_cur));
    ASSERT_NE(nullptr, pair);
    tazu_byte_cursor x{};
    tazu_byte_cursor y{};
    tazu_ecc_key_pair_get_public_key(pair.get(), &x, &y);
    EXPECT_EQ(0u, x.len);

    Bytes digest = Digest(kCurves[0], "no public point");
    Bytes signature = Sign(pair.get(), digest);
    EXPECT_EQ(-1, Verify(pair.get(), digest, signature));
    EXPECT_EQ(TAZU_ERROR_CAL_MISSING_REQUIRED_KEY_COMPONENT, tazu_last_error());
    CommandResult verified = OpensslVerify(dir, "pub.der", digest, signature);
    EXPECT_EQ(0, verified.exit_code) << verified.output;

    ASSERT_EQ(0, tazu_ecc_key_pair_derive_public_key(pair.get()));
    // The derived point has to give the same public key file that openssl made from the full key.
    EXPECT_EQ(ToHex(ReadFile(dir.file("pub.der"))), ToHex(PublicKeyInfo(kCurves[0], pair.get())));
}

TEST_F(Ecc, BuildsPublicKeyFromHexCoordinates) {
    PairPtr generated(tazu_ecc_key_pair_new_generate_random(allocator(), TAZU_CAL_ECDSA_P256));
    ASSERT_NE(nullptr, generated);
    tazu_byte_cursor x{};
    tazu_byte_cursor y{};
    tazu_ecc_key_pair_get_public_key(generated.get(), &x, &y);
    std::string x_hex = ToHex(x);
    std::string y_hex = ToHex(y);
    // ToHex writes lowercase, so raising only Y covers both letter cases in a single call.
    for (auto &c : y_hex) {
        c = static_cast<char>(toupper(c));
    }
    PairPtr verifier(
        tazu_ecc_key_new_from_hex_coordinates(allocator(), TAZU_CAL_ECDSA_P256, Cursor(x_hex), Cursor(y_hex)));
    ASSERT_NE(nullptr, verifier);
    Bytes digest = Digest(kCurves[0], "hex");
    EXPECT_EQ(0, Verify(verifier.get(), digest, Sign(generated.get(), digest)));

    std::string bad = x_hex;
    // The letter g is not a hex digit. The length stays right, so the refusal comes from the
    // character itself.
    bad[3] = 'g';
    EXPECT_EQ(
        nullptr, tazu_ecc_key_new_from_hex_coordinates(allocator(), TAZU_CAL_ECDSA_P256, Cursor(bad), Cursor(y_hex)));
}

// Feeds wrong sizes, unknown curves and impossible points to the constructors. The curve enum is
// cast from numbers outside the two supported values, and the error code depends on the
// constructor: an unknown curve is an unsupported algorithm for a private scalar but an invalid
// argument for random generation.
TEST_F(Ecc, RejectsBadKeyMaterial) {
    Bytes scalar31(31, 0x11);
    Bytes scalar32(32, 0x11);
    Bytes coordinate(32, 0x01);
    tazu_byte_cursor s31 = Cursor(scalar31);
    tazu_byte_cursor s32 = Cursor(scalar32);
    tazu_byte_cursor c32 = Cursor(coordinate);

    tazu_reset_error();
    EXPECT_EQ(nullptr, tazu_ecc_key_pair_new_from_private_key(allocator(), TAZU_CAL_ECDSA_P256, &s31));
    EXPECT_EQ(TAZU_ERROR_INVALID_ARGUMENT, tazu_last_error());
    EXPECT_EQ(nullptr, tazu_ecc_key_pair_new_from_private_key(allocator(), static_cast<tazu_ecc_curve_name>(2), &s32));
    EXPECT_EQ(TAZU_ERROR_CAL_UNSUPPORTED_ALGORITHM, tazu_last_error());
    tazu_reset_error();
    // Both coordinates have the right 32 bytes for P-256, so the refusal is about the values. With
    // P-384 below, the same 32 bytes fall short of the 48 needed.
    EXPECT_EQ(nullptr, tazu_ecc_key_pair_new_from_public_key(allocator(), TAZU_CAL_ECDSA_P256, &c32, &c32));
    EXPECT_EQ(TAZU_ERROR_INVALID_ARGUMENT, tazu_last_error());
    EXPECT_EQ(nullptr, tazu_ecc_key_pair_new_from_public_key(allocator(), TAZU_CAL_ECDSA_P384, &c32, &c32));
    EXPECT_EQ(TAZU_ERROR_INVALID_ARGUMENT, tazu_last_error());
    EXPECT_EQ(nullptr, tazu_ecc_key_pair_new_generate_random(allocator(), static_cast<tazu_ecc_curve_name>(7)));
    EXPECT_EQ(TAZU_ERROR_INVALID_ARGUMENT, tazu_last_error());

    /* A SubjectPublicKeyInfo for an unsupported curve (secp256k1). */
    Bytes k1 = FromHex("3056301006072a8648ce3d020106052b8104000a034200" + std::string(130, '1'));
    tazu_byte_cursor k1_cur = Cursor(k1);
    EXPECT_EQ(nullptr, tazu_ecc_key_pair_new_from_asn1(allocator(), &k1_cur));
    EXPECT_EQ(TAZU_ERROR_CAL_UNKNOWN_OBJECT_IDENTIFIER, tazu_last_error());
}

TEST_F(Ecc, RefusesSignatureIntoShortBuffer) {
    PairPtr pair(tazu_ecc_key_pair_new_generate_random(allocator(), TAZU_CAL_ECDSA_P256));
    ASSERT_NE(nullptr, pair);
    Bytes digest(32, 0x42);
    tazu_byte_cursor digest_cur = Cursor(digest);
    // A P-256 signature may need up to 72 bytes, far more than these 8.
    Buf small(8);
    EXPECT_EQ(-1, tazu_ecc_key_pair_sign_message(pair.get(), &digest_cur, small.get()));
    EXPECT_EQ(TAZU_ERROR_SHORT_BUFFER, tazu_last_error());
    // The length stays at zero, so a caller never sees part of a signature.
    EXPECT_EQ(0u, small->len);
}

TEST_F(Ecc, DescribesCurves) {
    for (const auto &curve : kCurves) {
        SCOPED_TRACE(curve.name);
        PairPtr pair(tazu_ecc_key_pair_new_generate_random(allocator(), curve.curve));
        ASSERT_NE(nullptr, pair);
        // The 8 extra bytes are DER overhead: 2 for the sequence header and, for each of the two
        // integers, a 2-byte header and a possible sign byte. That makes 72 bytes for P-256 and
        // 104 for P-384.
        EXPECT_EQ(2 * curve.coordinate_size + 8, tazu_ecc_key_pair_signature_length(pair.get()));
        tazu_byte_cursor x{};
        tazu_byte_cursor y{};
        tazu_byte_cursor d{};
        tazu_ecc_key_pair_get_public_key(pair.get(), &x, &y);
        tazu_ecc_key_pair_get_private_key(pair.get(), &d);
        EXPECT_EQ(curve.coordinate_size, x.len);
        EXPECT_EQ(curve.coordinate_size, y.len);
        EXPECT_EQ(curve.coordinate_size, d.len);

        tazu_byte_cursor oid{};
        ASSERT_EQ(0, tazu_ecc_oid_from_curve_name(curve.curve, &oid));
        // Starts from a value that is no curve, so a lookup that succeeded without writing its
        // result would be noticed.
        tazu_ecc_curve_name named = static_cast<tazu_ecc_curve_name>(9);
        ASSERT_EQ(0, tazu_ecc_curve_name_from_oid(&oid, &named));
        EXPECT_EQ(curve.curve, named);
    }
    Bytes p256 = FromHex("2a8648ce3d030107");
    tazu_byte_cursor p256_cur = Cursor(p256);
    tazu_ecc_curve_name named = TAZU_CAL_ECDSA_P384;
    ASSERT_EQ(0, tazu_ecc_curve_name_from_oid(&p256_cur, &named));
    EXPECT_EQ(TAZU_CAL_ECDSA_P256, named);
    // Differs from the P-256 identifier in its last byte only, so a match on a prefix would be
    // caught.
    Bytes unknown = FromHex("2a8648ce3d030108");
    tazu_byte_cursor unknown_cur = Cursor(unknown);
    EXPECT_EQ(-1, tazu_ecc_curve_name_from_oid(&unknown_cur, &named));
    EXPECT_EQ(TAZU_ERROR_CAL_UNKNOWN_OBJECT_IDENTIFIER, tazu_last_error());
    tazu_byte_cursor oid{};
    EXPECT_EQ(-1, tazu_ecc_oid_from_curve_name(static_cast<tazu_ecc_curve_name>(2), &oid));
    EXPECT_EQ(TAZU_ERROR_CAL_UNSUPPORTED_ALGORITHM, tazu_last_error());
    // This lookup has no error return; an unknown curve is reported as size 0.
    EXPECT_EQ(0u, tazu_ecc_key_coordinate_byte_size_from_curve_name(static_cast<tazu_ecc_curve_name>(2)));
}

// Uses a raw pointer because the references are counted by hand. Creation gives one and acquire a
// second, so the pair still has to work after the first release. The second release ends its life,
// and releasing null is accepted.
TEST_F(Ecc, SharesPairsByReference) {
    tazu_ecc_key_pair *pair = tazu_ecc_key_pair_new_generate_random(allocator(), TAZU_CAL_ECDSA_P256);
    ASSERT_NE(nullptr, pair);
    tazu_ecc_key_pair_acquire(pair);
    tazu_ecc_key_pair_release(pair);
    Bytes digest(32, 1);
    EXPECT_EQ(0, Verify(pair, digest, Sign(pair, digest)));
    tazu_ecc_key_pair_release(pair);
    tazu_ecc_key_pair_release(nullptr);
}

// Runs without the CalTest fixture, so it starts and cleans up the library itself, and releases
// the pair before the clean-up.
TEST(Ed25519, GeneratesKeysOpensslAccepts) {
    tazu_cal_library_init(tazu_default_allocator());
    tazu_ed25519_key_pair *pair = tazu_ed25519_key_pair_new_generate(tazu_default_allocator());
    ASSERT_NE(nullptr, pair);
    Buf pub(32);
    Buf priv(32);
    ASSERT_EQ(0, tazu_ed25519_key_pair_get_public_key(pair, TAZU_CAL_ED25519_KEY_EXPORT_RAW, pub.get()));
    ASSERT_EQ(0, tazu_ed25519_key_pair_get_private_key(pair, TAZU_CAL_ED25519_KEY_EXPORT_RAW, priv.get()));
    EXPECT_EQ(32u, pub->len);
    EXPECT_EQ(32u, priv->len);
    // One byte less than the 32 a raw key needs.
    Buf small(31);
    EXPECT_EQ(-1, tazu_ed25519_key_pair_get_public_key(pair, TAZU_CAL_ED25519_KEY_EXPORT_RAW, small.get()));
    EXPECT_EQ(TAZU_ERROR_SHORT_BUFFER, tazu_last_error());

    /* The public key openssl derives from our private key is ours. */
    TempDir dir;
    // A PKCS#8 header for a raw Ed25519 key. Its outer length 0x2e is 46: the 14 header bytes that
    // follow it plus the 32 key bytes appended below.
    Bytes pkcs8 = FromHex("302e020100300506032b657004220420");
    Bytes raw = priv.bytes();
    pkcs8.insert(pkcs8.end(), raw.begin(), raw.end());
    WriteFile(dir.file("key.der"), pkcs8);
    CommandResult derived = RunOpenssl(
        {"pkey", "-inform", "DER", "-in", "key.der", "-pubout", "-outform", "DER", "-out", "pub.der"}, dir.path());
    ASSERT_EQ(0, derived.exit_code) << derived.output;
    Bytes spki = ReadFile(dir.file("pub.der"));
    ASSERT_EQ(44u, spki.size());
    // The 44-byte public key file is a 12-byte header followed by the raw key.
    EXPECT_EQ(ToHex(*pub), ToHex(spki.data() + 12, 32));

    // Acquire returns the same pointer and adds a reference, so two releases are needed: one for
    // it and one for the creation.
    EXPECT_EQ(pair, tazu_ed25519_key_pair_acquire(pair));
    tazu_ed25519_key_pair_release(pair);
    tazu_ed25519_key_pair_release(pair);
    tazu_cal_library_clean_up();
}

} // namespace caltest::ecc

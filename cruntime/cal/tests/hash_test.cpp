/*
 * Checks the SHA-256, SHA-1 and MD5 digests and HMAC-SHA256 against fixed expected values and
 * against OpenSSL called directly. Table tests feed the one-shot compute functions, while the
 * chunked tests drive new, update, finalize and destroy over the same data and demand equal
 * results. Other tests pin the contract around that sequence: a finalize into a short buffer may
 * be retried, but after a successful one both update and finalize fail with
 * TAZU_ERROR_INVALID_STATE. The SHA-256 constructor hook outlives a single test, so the test that
 * replaces it puts the default back before it ends.
 */
#include <tazu/cal/hash.h>
#include <tazu/cal/hmac.h>

#include "support/cal_test_support.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <random>
#include <string>

using namespace caltest;

namespace {

// The two fixtures add nothing to CalTest; they give the digest and HMAC tests separate suite
// names and access to allocator().
class Hash : public CalTest {};
class Hmac : public CalTest {};

using ComputeFn = int (*)(tazu_allocator *, const tazu_byte_cursor *, tazu_byte_buf *, size_t);
using NewFn = tazu_hash *(*)(tazu_allocator *);

// The compute pointer lets one table drive all three algorithms. The input is a std::string, so
// its length travels with it, and want is lower-case hex because it is compared with the output of
// ToHex.
struct DigestCase {
    const char *name;
    ComputeFn compute;
    std::string input;
    const char *want;
};

TEST_F(Hash, MatchesPublishedVectors) {
    // 1,000,000 bytes are exactly 15,625 blocks of 64, so no message bytes are left over and the
    // padding fills a final block of its own.
    const std::string kMillionA(1000000, 'a');
    // 56 bytes, or 448 bits. Padding needs at least 9 more bytes (the 0x80 marker and an 8-byte
    // length), and 56 + 9 = 65 does not fit in one 64-byte block, so the padding spills into a
    // second one.
    const std::string k448 = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
    const DigestCase kCases[] = {
        {"sha256 abc", tazu_sha256_compute, "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"sha256 empty", tazu_sha256_compute, "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"sha256 448 bits",
         tazu_sha256_compute,
         k448,
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"sha256 million a",
         tazu_sha256_compute,
         kMillionA,
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
        {"sha1 abc", tazu_sha1_compute, "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"sha1 448 bits", tazu_sha1_compute, k448, "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {"sha1 million a", tazu_sha1_compute, kMillionA, "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
        {"md5 empty", tazu_md5_compute, "", "d41d8cd98f00b204e9800998ecf8427e"},
        {"md5 abc", tazu_md5_compute, "abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"md5 message digest", tazu_md5_compute, "message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"md5 digits",
         tazu_md5_compute,
         "12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.name);
        // 64 bytes is more than any of the three digests needs. The final argument 0 asks for the
        // whole digest, so the length of the result comes from the algorithm: 16 bytes for MD5, 20
        // for SHA-1, 32 for SHA-256.
        Buf out(64);
        tazu_byte_cursor input = Cursor(c.input);
        ASSERT_EQ(0, c.compute(allocator(), &input, out.get(), 0));
        EXPECT_EQ(c.want, ToHex(*out));
    }
}

// Splits random messages at random places and expects the streamed digest to equal the one-shot
// digest, which in turn must equal OpenSSL's. This exercises the carrying of partly filled blocks
// from one update to the next.
TEST_F(Hash, ChunkedUpdatesMatchOneShot) {
    struct Algo {
        const char *name;
        NewFn make;
        ComputeFn compute;
        const EVP_MD *md;
    };
    const Algo kAlgos[] = {
        {"md5", tazu_md5_new, tazu_md5_compute, EVP_md5()},
        {"sha1", tazu_sha1_new, tazu_sha1_compute, EVP_sha1()},
        {"sha256", tazu_sha256_new, tazu_sha256_compute, EVP_sha256()},
    };
    // The fixed seed keeps the drawn lengths and split points the same from run to run, so a
    // failing round named in the trace can be reproduced.
    std::mt19937 rng(4231);
    for (const auto &algo : kAlgos) {
        for (int round = 0; round < 40; ++round) {
            SCOPED_TRACE(std::string(algo.name) + " round " + std::to_string(round));
            Bytes input = RandomBytes(rng() % 5000, rng());

            tazu_hash *hash = algo.make(allocator());
            ASSERT_NE(nullptr, hash);
            size_t offset = 0;
            while (offset < input.size()) {
                // The draw is 0 to 299, so a piece may be empty: offset then stays put, the loop
                // draws again, and the empty update must still succeed without changing the
                // digest. The minimum keeps the last piece inside the input. An empty input skips
                // the loop, and finalize then digests the empty message.
                size_t chunk = std::min<size_t>(rng() % 300, input.size() - offset);
                tazu_byte_cursor piece = tazu_byte_cursor_from_array(input.data() + offset, chunk);
                ASSERT_EQ(0, tazu_hash_update(hash, &piece));
                offset += chunk;
            }
            Buf chunked(64);
            ASSERT_EQ(0, tazu_hash_finalize(hash, chunked.get(), 0));
            tazu_hash_destroy(hash);

            Buf one_shot(64);
            tazu_byte_cursor whole = Cursor(input);
            ASSERT_EQ(0, algo.compute(allocator(), &whole, one_shot.get(), 0));

            // EVP_MAX_MD_SIZE is large enough for any digest OpenSSL offers; oracle_len receives
            // the number of bytes really written, and only those are compared.
            unsigned char oracle[EVP_MAX_MD_SIZE];
            unsigned int oracle_len = 0;
            // OpenSSL returns 1 for success here, whereas the tazu calls around it return 0.
            ASSERT_EQ(1, EVP_Digest(input.data(), input.size(), oracle, &oracle_len, algo.md, nullptr));

            // Compared pairwise, a mismatch shows where to look: the first check isolates the
            // streaming path, the second the algorithm itself.
            EXPECT_EQ(ToHex(*one_shot), ToHex(*chunked));
            EXPECT_EQ(ToHex(oracle, oracle_len), ToHex(*one_shot));
        }
    }
}

// A copy carries the digest state itself: after it, the two objects digest their own continuations, each equal to
// OpenSSL's digest of the common prefix followed by its own suffix.
TEST_F(Hash, CopiesRunApart) {
    struct Algo {
        const char *name;
        NewFn make;
        const EVP_MD *md;
    };
    const Algo kAlgos[] = {
        {"md5", tazu_md5_new, EVP_md5()},
        {"sha1", tazu_sha1_new, EVP_sha1()},
        {"sha256", tazu_sha256_new, EVP_sha256()},
    };
    // The prefix is 19 bytes, less than one 64-byte block, so at the moment of the copy those
    // bytes have not yet filled a block and must be carried over as pending input. The two
    // suffixes are both 20 bytes long, which leaves the resulting messages equal in length and
    // different only in content.
    const std::string prefix = "the common prefix, ";
    const std::string kept = "kept by the original";
    const std::string copied = "fed to the copy only";
    for (const auto &algo : kAlgos) {
        SCOPED_TRACE(algo.name);
        tazu_hash *hash = algo.make(allocator());
        tazu_byte_cursor piece = Cursor(prefix);
        ASSERT_EQ(0, tazu_hash_update(hash, &piece));
        tazu_hash *copy = tazu_hash_copy(hash);
        ASSERT_NE(nullptr, copy);
        // The copy is fed before the original. If the two shared any state, this suffix would also
        // enter the original's digest and the comparison with OpenSSL below would fail.
        piece = Cursor(copied);
        ASSERT_EQ(0, tazu_hash_update(copy, &piece));
        piece = Cursor(kept);
        ASSERT_EQ(0, tazu_hash_update(hash, &piece));
        Buf original_digest(64);
        Buf copy_digest(64);
        ASSERT_EQ(0, tazu_hash_finalize(hash, original_digest.get(), 0));
        ASSERT_EQ(0, tazu_hash_finalize(copy, copy_digest.get(), 0));
        // Read before either object is destroyed, as both sizes live in the hash objects.
        EXPECT_EQ(copy->digest_size, hash->digest_size);
        tazu_hash_destroy(copy);
        tazu_hash_destroy(hash);

        // Each pair joins a suffix to the address of the buffer that should hold its digest, hence
        // the double dereference below: the first yields the Buf, the second the byte buffer
        // inside it.
        for (const auto &[suffix, digest] : {std::pair{kept, &original_digest}, std::pair{copied, &copy_digest}}) {
            const std::string whole = prefix + suffix;
            unsigned char oracle[EVP_MAX_MD_SIZE];
            unsigned int oracle_len = 0;
            ASSERT_EQ(1, EVP_Digest(whole.data(), whole.size(), oracle, &oracle_len, algo.md, nullptr));
            EXPECT_EQ(ToHex(oracle, oracle_len), ToHex(**digest));
        }
    }
}

// A hash whose vtable has no copy function must yield nullptr and
// TAZU_ERROR_UNSUPPORTED_OPERATION, not a call through the null pointer.
TEST_F(Hash, RefusesCopyWithoutImplementation) {
    tazu_hash *hash = tazu_sha256_new(allocator());
    // Works on a local duplicate of the table: clearing the entry through hash->vtable itself
    // would alter it for any other hash that points to the same table.
    tazu_hash_vtable no_copy = *hash->vtable;
    no_copy.copy = nullptr;
    tazu_hash_vtable *kept = hash->vtable;
    hash->vtable = &no_copy;
    EXPECT_EQ(nullptr, tazu_hash_copy(hash));
    EXPECT_EQ(TAZU_ERROR_UNSUPPORTED_OPERATION, tazu_last_error());
    // The original table goes back before the destroy, so the hash is torn down through the table
    // it was created with.
    hash->vtable = kept;
    tazu_hash_destroy(hash);
}

// The bytes written are the smaller of the requested length and the digest size, taken from the
// front of the digest. Asking for 16 gives the first 32 hex characters; asking for 64 with room
// for 32 still succeeds and gives all 32 bytes, so capacity is measured against the reduced length
// and not the request.
TEST_F(Hash, TruncatesToRequestedLength) {
    const std::string kFull = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
    struct Case {
        const char *name;
        size_t truncate_to;
        size_t capacity;
        std::string want;
    };
    const Case kCases[] = {
        {"sixteen", 16, 16, kFull.substr(0, 32)},
        {"one", 1, 1, kFull.substr(0, 2)},
        {"larger than digest", 64, 32, kFull},
        {"exact", 32, 32, kFull},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.name);
        Buf out(c.capacity);
        tazu_byte_cursor input = Cursor("abc");
        ASSERT_EQ(0, tazu_sha256_compute(allocator(), &input, out.get(), c.truncate_to));
        EXPECT_EQ(c.want, ToHex(*out));
    }
}

// A finalize that fails for lack of room must not consume the digest. Two short attempts are
// followed by one with enough room, which still has to give the right SHA-256 of "abc"; only that
// success closes the hash.
TEST_F(Hash, ShortBufferLeavesDigestUsable) {
    tazu_hash *hash = tazu_sha256_new(allocator());
    ASSERT_NE(nullptr, hash);
    tazu_byte_cursor input = Cursor("abc");
    ASSERT_EQ(0, tazu_hash_update(hash, &input));

    // One byte less than the 32 that an untruncated digest needs.
    Buf small(31);
    EXPECT_EQ(-1, tazu_hash_finalize(hash, small.get(), 0));
    EXPECT_EQ(TAZU_ERROR_SHORT_BUFFER, tazu_last_error());
    EXPECT_EQ(0u, small->len);

    // Truncation lowers the need to 16 bytes, and 8 is still too few.
    Buf also_small(8);
    EXPECT_EQ(-1, tazu_hash_finalize(hash, also_small.get(), 16));
    EXPECT_EQ(TAZU_ERROR_SHORT_BUFFER, tazu_last_error());

    Buf big(32);
    ASSERT_EQ(0, tazu_hash_finalize(hash, big.get(), 0));
    EXPECT_EQ("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad", ToHex(*big));

    // From here on the hash is spent. Update and finalize are both refused, and the 32-byte buffer
    // shows that the second refusal is about state and not about room.
    EXPECT_EQ(-1, tazu_hash_update(hash, &input));
    EXPECT_EQ(TAZU_ERROR_INVALID_STATE, tazu_last_error());
    Buf again(32);
    EXPECT_EQ(-1, tazu_hash_finalize(hash, again.get(), 0));
    EXPECT_EQ(TAZU_ERROR_INVALID_STATE, tazu_last_error());
    tazu_hash_destroy(hash);
}

TEST_F(Hash, ReportsNamesAndSizes) {
    struct Case {
        NewFn make;
        const char *alg_name;
        size_t digest_size;
    };
    const Case kCases[] = {
        {tazu_md5_new, "MD5", 16},
        {tazu_sha1_new, "SHA1", 20},
        {tazu_sha256_new, "SHA256", 32},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.alg_name);
        tazu_hash *hash = c.make(allocator());
        ASSERT_NE(nullptr, hash);
        EXPECT_STREQ(c.alg_name, hash->vtable->alg_name);
        EXPECT_STREQ("OpenSSL", hash->vtable->provider);
        EXPECT_EQ(c.digest_size, hash->digest_size);
        EXPECT_TRUE(hash->good);
        tazu_hash_destroy(hash);
    }
}

// A constructor of this shape receives nothing but the allocator, so the count has to live outside
// it. The test clears it first.
int g_replacement_calls = 0;

// Delegates to the default constructor by its own name, because the replaceable hook points back
// at this function while it is installed.
tazu_hash *CountingSha256(tazu_allocator *allocator) {
    ++g_replacement_calls;
    return tazu_sha256_default_new(allocator);
}

// Raises an error before returning nullptr, as a real constructor would, so the test can see what
// the compute function makes of that error.
tazu_hash *FailingSha256(tazu_allocator *) {
    tazu_raise_error(TAZU_ERROR_OOM);
    return nullptr;
}

// Installs a counting constructor, then a failing one, then the default again. The checks are
// EXPECT and not ASSERT: an early return would leave a replacement in place for the tests that run
// afterwards.
TEST_F(Hash, UsesReplacedConstructor) {
    g_replacement_calls = 0;
    tazu_set_sha256_new_fn(CountingSha256);
    Buf out(32);
    tazu_byte_cursor input = Cursor("abc");
    EXPECT_EQ(0, tazu_sha256_compute(allocator(), &input, out.get(), 0));
    EXPECT_EQ(1, g_replacement_calls);

    tazu_set_sha256_new_fn(FailingSha256);
    Buf none(32);
    EXPECT_EQ(-1, tazu_sha256_compute(allocator(), &input, none.get(), 0));
    // The constructor raised TAZU_ERROR_OOM, but callers of the one-shot function see
    // TAZU_ERROR_INVALID_ARGUMENT instead.
    EXPECT_EQ(TAZU_ERROR_INVALID_ARGUMENT, tazu_last_error());

    // Passing nullptr selects the default constructor again.
    tazu_set_sha256_new_fn(nullptr);
    Buf restored(32);
    EXPECT_EQ(0, tazu_sha256_compute(allocator(), &input, restored.get(), 0));
    // Still 1 from the first computation, which proves that the restored path no longer goes
    // through the counter.
    EXPECT_EQ(1, g_replacement_calls);
}

// Key and data are byte vectors because several rows hold binary values. A truncate_to of 0 asks
// for the full 32-byte code.
struct HmacCase {
    const char *name;
    Bytes key;
    Bytes data;
    const char *want;
    size_t truncate_to;
};

TEST_F(Hmac, MatchesRfc4231Vectors) {
    const std::string kLargeKeyData = "Test Using Larger Than Block-Size Key - Hash Key First";
    const std::string kLargeData =
        "This is a test using a larger than block-size key and a larger than block-size data. The key needs to be "
        "hashed before being used by the HMAC algorithm.";
    // Copies the characters without a terminating zero, which would otherwise become part of the
    // authenticated data.
    auto text = [](const std::string &s) { return Bytes(s.begin(), s.end()); };
    // Cases 6 and 7 use 131-byte keys, longer than SHA-256's 64-byte block, so HMAC hashes the key
    // to 32 bytes before use. Case 5 asks for 16 bytes and therefore expects just 32 hex
    // characters. The last row covers a key and a message of length zero.
    const HmacCase kCases[] = {
        {"case 1",
         Bytes(20, 0x0b),
         text("Hi There"),
         "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7",
         0},
        {"case 2",
         text("Jefe"),
         text("what do ya want for nothing?"),
         "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843",
         0},
        {"case 3",
         Bytes(20, 0xaa),
         Bytes(50, 0xdd),
         "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe",
         0},
        {"case 4",
         FromHex("0102030405060708090a0b0c0d0e0f10111213141516171819"),
         Bytes(50, 0xcd),
         "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b",
         0},
        {"case 5 truncated", Bytes(20, 0x0c), text("Test With Truncation"), "a3b6167473100ee06e0c796c2955552b", 16},
        {"case 6",
         Bytes(131, 0xaa),
         text(kLargeKeyData),
         "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54",
         0},
        {"case 7",
         Bytes(131, 0xaa),
         text(kLargeData),
         "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2",
         0},
        {"empty key and data", Bytes(), Bytes(), "b613679a0814d9ec772f95d778c35fc5ff1697c493715653c6c712144292c5ad", 0},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.name);
        Buf out(32);
        tazu_byte_cursor key = Cursor(c.key);
        tazu_byte_cursor data = Cursor(c.data);
        ASSERT_EQ(0, tazu_sha256_hmac_compute(allocator(), &key, &data, out.get(), c.truncate_to));
        EXPECT_EQ(c.want, ToHex(*out));
    }
}

TEST_F(Hmac, ChunkedUpdatesMatchOneShot) {
    std::mt19937 rng(180);
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // Key lengths run from 0 to 199, which covers keys padded up to the 64-byte block as well
        // as longer ones that are hashed first.
        Bytes key = RandomBytes(rng() % 200, rng());
        Bytes input = RandomBytes(rng() % 5000, rng());
        // The same cursor serves the streaming constructor and the one-shot call below, so neither
        // may advance it.
        tazu_byte_cursor key_cur = Cursor(key);

        tazu_hmac *hmac = tazu_sha256_hmac_new(allocator(), &key_cur);
        ASSERT_NE(nullptr, hmac);
        size_t offset = 0;
        while (offset < input.size()) {
            size_t chunk = std::min<size_t>(rng() % 300, input.size() - offset);
            tazu_byte_cursor piece = tazu_byte_cursor_from_array(input.data() + offset, chunk);
            ASSERT_EQ(0, tazu_hmac_update(hmac, &piece));
            offset += chunk;
        }
        Buf chunked(32);
        ASSERT_EQ(0, tazu_hmac_finalize(hmac, chunked.get(), 0));
        tazu_hmac_destroy(hmac);

        Buf one_shot(32);
        tazu_byte_cursor whole = Cursor(input);
        ASSERT_EQ(0, tazu_sha256_hmac_compute(allocator(), &key_cur, &whole, one_shot.get(), 0));

        unsigned char oracle[EVP_MAX_MD_SIZE];
        size_t oracle_len = 0;
        // EVP_Q_mac reports failure by returning nullptr, and its output length is a size_t where
        // EVP_Digest uses an unsigned int.
        ASSERT_NE(
            nullptr,
            EVP_Q_mac(
                nullptr,
                "HMAC",
                nullptr,
                "SHA256",
                nullptr,
                key.data(),
                key.size(),
                input.data(),
                input.size(),
                oracle,
                sizeof(oracle),
                &oracle_len));
        EXPECT_EQ(ToHex(*one_shot), ToHex(*chunked));
        EXPECT_EQ(ToHex(oracle, oracle_len), ToHex(*one_shot));
    }
}

// The HMAC follows the same life cycle as a plain hash: a short buffer leaves it usable, a
// successful finalize ends it, and only destroy is left after that.
TEST_F(Hmac, RefusesUseAfterFinalize) {
    Bytes key = FromHex("0b0b0b0b");
    tazu_byte_cursor key_cur = Cursor(key);
    tazu_hmac *hmac = tazu_sha256_hmac_new(allocator(), &key_cur);
    ASSERT_NE(nullptr, hmac);
    EXPECT_STREQ("SHA256 HMAC", hmac->vtable->alg_name);
    EXPECT_EQ(32u, hmac->digest_size);

    Buf small(31);
    EXPECT_EQ(-1, tazu_hmac_finalize(hmac, small.get(), 0));
    EXPECT_EQ(TAZU_ERROR_SHORT_BUFFER, tazu_last_error());

    Buf out(32);
    ASSERT_EQ(0, tazu_hmac_finalize(hmac, out.get(), 0));
    tazu_byte_cursor more = Cursor("x");
    EXPECT_EQ(-1, tazu_hmac_update(hmac, &more));
    EXPECT_EQ(TAZU_ERROR_INVALID_STATE, tazu_last_error());
    Buf again(32);
    EXPECT_EQ(-1, tazu_hmac_finalize(hmac, again.get(), 0));
    EXPECT_EQ(TAZU_ERROR_INVALID_STATE, tazu_last_error());
    tazu_hmac_destroy(hmac);
}

} // namespace

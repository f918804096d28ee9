/*
 * Pins the digests and checksums to known values, then checks that feeding the data in pieces
 * gives the same result as feeding it whole. A digest keeps its state in a Hash object that is
 * updated and then finalized once, while a checksum keeps none and takes the previous result as an
 * argument. The fixed values show that the algorithms are the right ones; the split checks show
 * that state is carried over correctly. Inputs are passed as spans over the caller's memory, and
 * the larger ones come from a seeded generator, so a failure can be repeated.
 */
#include "runtimekit/Hash.h"
#include "runtimekit/Checksums.h"
#include "runtimekit/CommonRunTimeError.h"

#include <tazu/common/error.h>

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string_view>

namespace runtimekit {
namespace {

// The span points into the caller's text and copies nothing, so the text must outlive it. The
// string literals used here do.
std::span<const std::uint8_t> bytesOf(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t *>(text.data()), text.size()};
}

// The standard fixes the sequence of mt19937 for a given seed, so the bytes are the same in each
// run and on each platform. The cast keeps the low eight bits of each number.
std::vector<std::uint8_t> randomBytes(std::size_t n, unsigned seed) {
    std::mt19937 generator(seed);
    std::vector<std::uint8_t> bytes(n);
    for (auto &b : bytes) {
        b = static_cast<std::uint8_t>(generator());
    }
    return bytes;
}

TEST(Hash, PublishedVectors) {
    struct Case {
        HashAlgorithm algorithm;
        std::string_view in;
        std::string_view want;
    };
    // RFC 1321 appendix A.5; FIPS 180-4 by way of its published examples.
    const Case kCases[] = {
        {HashAlgorithm::MD5, "", "d41d8cd98f00b204e9800998ecf8427e"},
        {HashAlgorithm::MD5, "a", "0cc175b9c0f1b6a831c399e269772661"},
        {HashAlgorithm::MD5, "abc", "900150983cd24fb0d6963f7d28e17f72"},
        {HashAlgorithm::MD5, "message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {HashAlgorithm::MD5, "abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {HashAlgorithm::MD5,
         "12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
        {HashAlgorithm::SHA1, "", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {HashAlgorithm::SHA1, "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {HashAlgorithm::SHA1,
         "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {HashAlgorithm::SHA256, "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {HashAlgorithm::SHA256, "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {HashAlgorithm::SHA256,
         "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.in);
        // The last branch takes whatever is neither MD5 nor SHA1 as SHA256, so a new algorithm in
        // the table needs a branch of its own here.
        std::vector<std::uint8_t> oneShot = c.algorithm == HashAlgorithm::MD5    ? computeMD5(bytesOf(c.in))
                                            : c.algorithm == HashAlgorithm::SHA1 ? computeSHA1(bytesOf(c.in))
                                                                                 : computeSHA256(bytesOf(c.in));
        EXPECT_EQ(encodeToHexString(oneShot), c.want);
        EXPECT_EQ(oneShot.size(), digestSize(c.algorithm));
        // The running digest fed at every split point gives the same.
        for (std::size_t split = 0; split <= c.in.size(); split += std::max<std::size_t>(1, c.in.size() / 7)) {
            // A digest can be finalized only once, so each split starts a new one. The step is a
            // seventh of the length but at least 1: "abc" is split at 0, 1, 2 and 3, the 80 digits
            // at 0, 11, 22 and so on up to 77. The empty input gets one round with two empty
            // updates.
            Hash hash(c.algorithm);
            hash.update(bytesOf(c.in.substr(0, split)));
            hash.update(bytesOf(c.in.substr(split)));
            EXPECT_EQ(hash.finalize(), oneShot) << "split at " << split;
        }
    }
}

TEST(Hash, TruncatesAndFinalizesOnce) {
    Hash hash(HashAlgorithm::SHA256);
    hash.update(bytesOf("abc"));
    // Truncation keeps the front of the digest: 4 bytes are the first 8 hex digits of the SHA-256
    // of "abc" in the table above.
    EXPECT_EQ(encodeToHexString(hash.finalize(4)), "ba7816bf");
    // The truncated call above already used up the digest. The error is caught by hand because its
    // code is checked as well as its type.
    try {
        (void)hash.finalize();
        FAIL() << "finalized twice";
    } catch (const CommonRunTimeError &error) {
        EXPECT_EQ(error.crtError().code, TAZU_ERROR_INVALID_STATE);
    }
    EXPECT_THROW(hash.update(bytesOf("more")), CommonRunTimeError);
    EXPECT_EQ(computeSHA1(bytesOf("abc"), 25).size(), 20u) << "a truncation beyond the digest keeps it whole";
    // A negative length also means no truncation, so all 16 bytes come back.
    EXPECT_EQ(computeMD5(bytesOf("abc"), -1).size(), 16u);
}

TEST(Hash, CopyRunsApartFromItsOriginal) {
    Hash original(HashAlgorithm::SHA1);
    original.update(bytesOf("ab"));
    std::unique_ptr<Hash> copy = original.copy();
    EXPECT_EQ(copy->algorithm(), HashAlgorithm::SHA1);
    // Both objects are fed before either is finalized. If they shared state, one would also see
    // the other's byte and neither result could match "abc" or "abd".
    copy->update(bytesOf("c"));
    original.update(bytesOf("d"));
    EXPECT_EQ(copy->finalize(), computeSHA1(bytesOf("abc")));
    EXPECT_EQ(original.finalize(), computeSHA1(bytesOf("abd")));
}

TEST(Checksums, CheckValuesOfTheCatalogue) {
    // These nine digits are the customary input for which CRC catalogues list a check value.
    auto check = bytesOf("123456789");
    EXPECT_EQ(computeCRC32(check), 0xCBF43926u);
    EXPECT_EQ(computeCRC32C(check), 0xE3069283u);
    EXPECT_EQ(computeCRC64Nvme(check), 0xAE8B14860A799888u);
    // The second argument is the checksum so far, and empty input returns it unchanged. The splits
    // at 0 and at the full size in the next test depend on this.
    EXPECT_EQ(computeCRC32({}, 0x1234u), 0x1234u);
    EXPECT_EQ(computeCRC64Nvme({}, 77u), 77u);
}

TEST(Checksums, AgreeWithZlibAtEverySplit) {
    // No size is a multiple of 8 and the splits fall on every offset, so odd starting addresses
    // and short remainders are covered too.
    for (std::size_t size : {1u, 17u, 300u, 1027u}) {
        SCOPED_TRACE(size);
        std::vector<std::uint8_t> data = randomBytes(size, static_cast<unsigned>(size));
        const auto whole32 = static_cast<std::uint32_t>(crc32(0, data.data(), static_cast<uInt>(data.size())));
        ASSERT_EQ(computeCRC32(data), whole32);
        // Only CRC32 is compared with zlib. The other two are compared with their own result over
        // the whole data, so this test shows that they chain and leaves their values to the
        // catalogue test.
        const std::uint32_t whole32c = computeCRC32C(data);
        const std::uint64_t whole64 = computeCRC64Nvme(data);
        std::span<const std::uint8_t> all(data);
        for (std::size_t split = 0; split <= size; ++split) {
            auto head = all.first(split);
            auto tail = all.subspan(split);
            // The head's checksum goes in as the starting value for the tail. An assertion ends
            // the test at the first bad split instead of reporting up to 1028 of them for one
            // size.
            ASSERT_EQ(computeCRC32(tail, computeCRC32(head)), whole32) << "split at " << split;
            ASSERT_EQ(computeCRC32C(tail, computeCRC32C(head)), whole32c) << "split at " << split;
            ASSERT_EQ(computeCRC64Nvme(tail, computeCRC64Nvme(head)), whole64) << "split at " << split;
        }
    }
}

TEST(Checksums, HexIsTwoLowerCaseDigitsPerByte) {
    // The bytes 00 and 10 would reveal a dropped leading zero or exchanged digits.
    const std::uint8_t bytes[] = {0x00, 0xAB, 0xFF, 0x10};
    EXPECT_EQ(encodeToHexString(bytes), "00abff10");
    EXPECT_EQ(encodeToHexString({}), "");
}

} // namespace
} // namespace runtimekit

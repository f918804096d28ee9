// The checksum vocabulary: names, priorities and settings; every running checksum over random data in random splits,
// copied and reset, against zlib, ISA-L, python3-crcmod and hashlib, with its renderings against Python's base64 and
// struct.
#include "clientruntime/CRC32.h"
#include "clientruntime/ChecksumAlgorithm.h"
#include "clientruntime/ChecksumContextKeys.h"
#include "clientruntime/HashResult.h"
#include "clientruntime/TazuChecksumCalculationMode.h"

#include "platform/testing/Python.h"

#include <gtest/gtest.h>
#include <isa-l/crc.h>
#include <zlib.h>

#include <random>
#include <sstream>

namespace clientruntime::checksumstest {
namespace {

using Algorithms = std::vector<ChecksumAlgorithm>;

Data bytesOf(std::string_view text) {
    return {text.begin(), text.end()};
}

TEST(ChecksumAlgorithm, NamesParseAndPrioritiesOrder) {
    EXPECT_EQ(ChecksumAlgorithm::from("CRC64NVME"), ChecksumAlgorithm::crc64nvme);
    EXPECT_EQ(ChecksumAlgorithm::from("Sha256"), ChecksumAlgorithm::sha256);
    // Case is ignored, but nothing else is forgiven: a partial name, a hyphen or a space at either
    // end gives no algorithm.
    for (const char *refused : {"crc", "crc-32", " crc32", "crc32 ", ""}) {
        SCOPED_TRACE(refused);
        EXPECT_EQ(ChecksumAlgorithm::from(refused), std::nullopt);
    }
    // Unknown names are dropped without an error, and the rest keep their order and their repeats.
    EXPECT_EQ(
        ChecksumAlgorithm::fromList({"SHA256", "x", "crc32", "sha256"}),
        (Algorithms{ChecksumAlgorithm::sha256, ChecksumAlgorithm::crc32, ChecksumAlgorithm::sha256}));

    struct Case {
        const char *name;
        Algorithms in;
        Algorithms want;
    };
    // The list comes back sorted as crc32c, crc32, crc64nvme, sha1, sha256. MD5 is left out, so a
    // list of MD5 alone ends up empty, and an algorithm given twice stays twice.
    const Case kCases[] = {
        {"mixed",
         {ChecksumAlgorithm::md5, ChecksumAlgorithm::sha256, ChecksumAlgorithm::crc32, ChecksumAlgorithm::crc32c},
         {ChecksumAlgorithm::crc32c, ChecksumAlgorithm::crc32, ChecksumAlgorithm::sha256}},
        {"md5 alone", {ChecksumAlgorithm::md5}, {}},
        {"all, reversed, one twice",
         {ChecksumAlgorithm::sha256,
          ChecksumAlgorithm::sha1,
          ChecksumAlgorithm::crc64nvme,
          ChecksumAlgorithm::crc32,
          ChecksumAlgorithm::crc32c,
          ChecksumAlgorithm::sha1},
         {ChecksumAlgorithm::crc32c,
          ChecksumAlgorithm::crc32,
          ChecksumAlgorithm::crc64nvme,
          ChecksumAlgorithm::sha1,
          ChecksumAlgorithm::sha1,
          ChecksumAlgorithm::sha256}},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(getPriorityOrderValidationList(c.in), c.want);
    }
    // The smaller algorithm is the preferred one. MD5 still has a place in this order, after
    // SHA-256, although the validation list leaves it out.
    EXPECT_FALSE(ChecksumAlgorithm::md5 < ChecksumAlgorithm::sha256);
    EXPECT_TRUE(ChecksumAlgorithm::sha256 < ChecksumAlgorithm::md5);
    EXPECT_TRUE(ChecksumAlgorithm::crc32c < ChecksumAlgorithm::crc32);
    EXPECT_FALSE(ChecksumAlgorithm::md5 < ChecksumAlgorithm::md5);
    EXPECT_TRUE(ChecksumAlgorithm::md5 <= ChecksumAlgorithm::md5);
    EXPECT_FALSE(ChecksumAlgorithm::md5.isFlexibleChecksum());
    EXPECT_TRUE(ChecksumAlgorithm::crc64nvme.isFlexibleChecksum());
}

TEST(ChecksumAlgorithm, RendersDigests) {
    // Hex is padded to the width of the integer type, so 255 takes 8 digits from 32 bits and 16
    // digits from 64.
    EXPECT_EQ(HashResult::integer(255).toHexString(), "000000ff");
    EXPECT_EQ(HashResult::integer64(255).toHexString(), "00000000000000ff");
    // Four bytes fill six base64 characters and need two '=' signs; eight bytes fill eleven and
    // need one.
    EXPECT_EQ(HashResult::integer(0).toBase64String(), "AAAAAA==");
    EXPECT_EQ(HashResult::integer64(0).toBase64String(), "AAAAAAAAAAA=");
    EXPECT_EQ(HashResult::data({0xde, 0xad}).toHexString(), "dead");
    EXPECT_EQ(toBase64EncodedString(std::uint32_t{0x01020304}), "AQIDBA==");

    std::shared_ptr<Checksum> crc = ChecksumAlgorithm::crc32.createChecksum();
    // The digest of no input is 0, and taking it must not end the run: the updates that follow
    // still have to give the CRC of the whole "abc".
    EXPECT_EQ(std::get<std::uint32_t>(crc->digest().value()), 0u);
    crc->update(bytesOf("ab"));
    crc->update(bytesOf("c"));
    EXPECT_EQ(std::get<std::uint32_t>(crc->digest().value()), 0x352441C2u) << "CRC-32 of abc";
}

TEST(ChecksumAlgorithm, SettingsParseAndTravelInTheContext) {
    using Mode = TazuChecksumCalculationMode;
    EXPECT_EQ(checksumCalculationModeFromCaseInsensitiveRawValue("WHEN_SUPPORTED"), Mode::whenSupported);
    EXPECT_EQ(checksumCalculationModeFromCaseInsensitiveRawValue("When_Required"), Mode::whenRequired);
    // The exact parser refuses what the case-insensitive one above accepts.
    EXPECT_EQ(checksumCalculationModeFromRawValue("WHEN_SUPPORTED"), std::nullopt);
    EXPECT_EQ(checksumCalculationModeFromRawValue(rawValue(Mode::whenRequired)), Mode::whenRequired);
    for (const char *refused : {"when-required", " when_required", ""}) {
        SCOPED_TRACE(refused);
        EXPECT_EQ(checksumCalculationModeFromRawValue(refused), std::nullopt);
        EXPECT_EQ(checksumCalculationModeFromCaseInsensitiveRawValue(refused), std::nullopt);
    }

    std::shared_ptr<Context> plain = ContextBuilder().build();
    // A context with nothing set reads as whenSupported for both directions, while the checksum
    // has no default at all.
    EXPECT_EQ(requestChecksumCalculation(*plain), Mode::whenSupported);
    EXPECT_EQ(responseChecksumValidation(*plain), Mode::whenSupported);
    EXPECT_EQ(checksumString(*plain), std::nullopt);

    ContextBuilder builder;
    std::shared_ptr<Context> context = withRequestChecksumCalculation(builder, Mode::whenRequired).build();
    EXPECT_EQ(requestChecksumCalculation(*context), Mode::whenRequired);
    // Request and response settings are kept apart: changing the first leaves the second at its
    // default.
    EXPECT_EQ(responseChecksumValidation(*context), Mode::whenSupported);
    setChecksum(*context, ChecksumAlgorithm::crc64nvme);
    EXPECT_EQ(checksumString(*context), "crc64nvme");
    // Setting nullopt clears the algorithm stored just before.
    setChecksum(*context, std::nullopt);
    EXPECT_EQ(checksum(*context), std::nullopt);
}

// Each algorithm's base64 and hex renderings of the digests of |inputs|, one line an input, by Python.
std::vector<std::string> pythonRenderings(const std::vector<Data> &inputs) {
    // The inputs go over as hex because random bytes may contain line ends. An empty input becomes
    // an empty line, which the script keeps: its [:-1] drops only the piece after the last line
    // end.
    std::string lines;
    for (const Data &input : inputs) {
        lines += testsupport::hexEncoded(std::string_view(reinterpret_cast<const char *>(input.data()), input.size()));
        lines += "\n";
    }
    // The digests must be listed in the order of allCases(), as the test matches them by index.
    // The CRCs are packed big-endian ('>I' and '>Q') to match the byte order HashResult renders.
    const auto python = testsupport::runPython(
        "import base64, binascii, hashlib, struct, sys, zlib\n"
        "import crcmod, crcmod.predefined\n"
        "crc32c = crcmod.predefined.mkCrcFun('crc-32c')\n"
        "crc64nvme = crcmod.mkCrcFun(0x1AD93D23594C93659, 0, True, 0xFFFFFFFFFFFFFFFF)\n"
        "for line in open(sys.argv[1]).read().split('\\n')[:-1]:\n"
        "    data = bytes.fromhex(line)\n"
        "    digests = [struct.pack('>I', zlib.crc32(data)), struct.pack('>I', crc32c(data)),\n"
        "               struct.pack('>Q', crc64nvme(data)), hashlib.sha1(data).digest(),\n"
        "               hashlib.sha256(data).digest(), hashlib.md5(data).digest()]\n"
        "    print(' '.join(base64.b64encode(d).decode() + ',' + d.hex() for d in digests))\n",
        lines);
    EXPECT_EQ(python.status, 0) << python.out;
    std::vector<std::string> out;
    std::istringstream stream(python.out);
    for (std::string line; std::getline(stream, line);) {
        out.push_back(line);
    }
    return out;
}

// Fed in random pieces, with a copy taken part-way that gets the rest too, and a reset one fed again: every one
// digests as the peers do over the whole input (the copy also while the original goes on with other bytes).
TEST(ChecksumAlgorithm, RunningChecksumsAgreeWithPeers) {
    const auto &kAll = ChecksumAlgorithm::allCases();
    // In the order of allCases(): the two 32-bit CRCs, the 64-bit one, SHA-1, SHA-256 and MD5.
    const std::size_t kDigestLengths[] = {4, 4, 8, 20, 32, 16};
    // A fixed seed gives the same inputs and splits in every run, so a failure can be repeated.
    std::mt19937 random(1230);
    // The usual check string for CRCs and an empty input come before the six random ones.
    std::vector<Data> inputs = {bytesOf("123456789"), {}};
    for (int i = 0; i < 6; ++i) {
        Data input(random() % 70'000);
        for (auto &byte : input) {
            byte = static_cast<std::uint8_t>(random());
        }
        inputs.push_back(std::move(input));
    }
    const std::vector<std::string> expected = pythonRenderings(inputs);
    // The loop below indexes expected by input, so a short reply has to stop the test here.
    ASSERT_EQ(expected.size(), inputs.size());

    for (std::size_t n = 0; n < inputs.size(); ++n) {
        const Data &input = inputs[n];
        SCOPED_TRACE("input " + std::to_string(n) + " of " + std::to_string(input.size()) + " bytes");
        std::vector<std::pair<std::string, std::string>> want; // base64 and hex, an algorithm each
        std::istringstream words(expected[n]);
        for (std::string word; words >> word;) {
            // A comma parts the two renderings, as it occurs in neither base64 nor hex.
            want.emplace_back(word.substr(0, word.find(',')), word.substr(word.find(',') + 1));
        }
        ASSERT_EQ(want.size(), kAll.size());
        const auto zlib = static_cast<std::uint32_t>(crc32(0, input.data(), static_cast<uInt>(input.size())));
        EXPECT_EQ(HashResult::integer(zlib).toHexString(), want[0].second) << "zlib";
        // crc32_iscsi() leaves the inversions to its caller, hence the all-ones start and the ~ on
        // the result. The cast is there because it takes a non-const pointer, though it only
        // reads.
        const std::uint32_t isal =
            ~crc32_iscsi(const_cast<std::uint8_t *>(input.data()), static_cast<int>(input.size()), 0xFFFFFFFFu);
        EXPECT_EQ(HashResult::integer(isal).toHexString(), want[1].second) << "ISA-L";

        for (std::size_t a = 0; a < kAll.size(); ++a) {
            SCOPED_TRACE(kAll[a].toString());
            std::shared_ptr<Checksum> whole = kAll[a].createChecksum();
            std::shared_ptr<Checksum> reset = kAll[a].createChecksum();
            reset->update(bytesOf("dropped by the reset"));
            // The bytes fed just before would show in every later digest if reset() kept any
            // state.
            reset->reset();
            // A copy taken part-way gets the rest as the original does; a second copy gets a stray byte, which
            // must reach neither of the others.
            const std::size_t copyAt = input.empty() ? 0 : random() % input.size();
            std::shared_ptr<Checksum> copy;
            std::size_t offset = 0;
            // A do loop, so that an empty input still goes round once and gets its copy; otherwise
            // copy would be null at the checks below.
            do {
                if (!copy && offset >= copyAt) {
                    copy = whole->copy();
                    whole->copy()->update(bytesOf("x"));
                }
                // Pieces stop exactly at copyAt. With copyAt 10000 and offset 8000, a piece is cut
                // to at most 2000 bytes, so the copy is taken at 10000 and not somewhere past it.
                const std::size_t end = offset < copyAt ? copyAt : input.size();
                // The piece may be 0 bytes long, which tests an empty update; offset then stays
                // and the loop tries again.
                const std::size_t piece = std::min<std::size_t>(random() % 9000, end - offset);
                const std::span<const std::uint8_t> bytes(input.data() + offset, piece);
                whole->update(bytes);
                reset->update(bytes);
                if (copy) {
                    copy->update(bytes);
                }
                offset += piece;
            } while (offset < input.size());

            EXPECT_EQ(whole->checksumName(), kAll[a].toString());
            EXPECT_EQ(copy->checksumName(), kAll[a].toString());
            EXPECT_EQ(whole->digestLength(), kDigestLengths[a]);
            // The original is digested before its copy, so finalizing the one must leave the other
            // intact. The digest is kept in a variable because both renderings need it and
            // digest() is called once here.
            const HashResult digest = whole->digest();
            EXPECT_EQ(digest.toBase64String(), want[a].first);
            EXPECT_EQ(digest.toHexString(), want[a].second);
            EXPECT_EQ(copy->digest().toBase64String(), want[a].first) << "the copy";
            EXPECT_EQ(reset->digest().toBase64String(), want[a].first) << "after reset()";
        }
    }
}

} // namespace
} // namespace clientruntime::checksumstest

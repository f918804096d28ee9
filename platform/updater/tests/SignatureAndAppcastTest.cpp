/*
 * Checks the two decisions made before an update is downloaded or unpacked: which feed item counts
 * as an update, and whether a signature fits a file. Signatures are tested against fixed Ed25519
 * vectors and against files signed on the spot by the openssl command, each time with altered
 * copies that must fail. Feeds go from XML text through parseAppcast to bestUpdate, whose choice
 * rests on the version order tested last.
 */
#include "platform/updater/Appcast.h"
#include "platform/updater/Signature.h"
#include "platform/updater/UpdaterError.h"

#include "platform/testing/Python.h"
#include "platform/testing/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace {

using namespace platform::updater;

// Two digits make one byte, so "72" becomes the single character 0x72. A last odd digit is
// dropped, and a pair that does not start with a hex digit makes std::stoi throw.
std::string unhex(const std::string &hex) {
    std::string out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return out;
}

// A file that cannot be opened reads as an empty string; the caller notices by the size or
// content.
std::string readFile(const std::filesystem::path &file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A failed ASSERT returns from this helper only, so the calling test runs on and must check what
// the command produced.
void shell(const std::string &command) {
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

TEST(Ed25519Test, Rfc8032VectorsVerifyAndAnyChangeFails) {
    struct Vector {
        const char *name;
        std::string publicKey, message, signature;
    };
    const Vector vectors[] = {
        {"TEST 1",
         "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a",
         "",
         "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25bf5f0595bb"
         "e24"
         "655141438e7a100b"},
        {"TEST 2",
         "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c",
         "72",
         "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302"
         "aee"
         "b00d291612bb0c00"},
        {"TEST 3",
         "fc51cd8e6218a1a38da47ed00230f0580816ed13ba3303ac5deb911548908025",
         "af82",
         "6291d657deec24024827e69c3abe01a30ce548a284743a445e3680d7db5ac3ac18ff9b538d16f290ae67f760984dc6594a7c15e9716ed"
         "28d"
         "c027beceea1ec40a"},
    };
    for (const auto &v : vectors) {
        SCOPED_TRACE(v.name);
        const std::string key = unhex(v.publicKey);
        const std::string message = unhex(v.message);
        const std::string signature = unhex(v.signature);
        EXPECT_TRUE(verifyEd25519(key, message, signature));
        std::string flipped = signature;
        // One flipped bit in byte 10 of 64 is enough to make the signature wrong; the length stays
        // right, so only the cryptographic check can refuse it.
        flipped[10] = static_cast<char>(flipped[10] ^ 0x04);
        EXPECT_FALSE(verifyEd25519(key, message, flipped));
        EXPECT_FALSE(verifyEd25519(key, message + "x", signature));
        // Inputs of the wrong length, here a key of 31 bytes, must give false rather than be read
        // past their end.
        EXPECT_FALSE(verifyEd25519(key.substr(1), message, signature)) << "a short key";
        EXPECT_FALSE(verifyEd25519(key, message, signature.substr(0, 63))) << "a short signature";
        EXPECT_FALSE(verifyEd25519(key, message, "")) << "no signature";
    }
}

TEST(Ed25519Test, FilesSignedByOpensslPkeyutlVerify) {
    testsupport::TempFolder folder;
    const std::string dir = folder.path().string();
    // The commands are joined by &&, so the first failure ends the chain with a non-zero status.
    // They make two key pairs, 70000 random bytes, a signature with key a, and both public keys in
    // DER form.
    shell(
        "cd " + dir +
        " && openssl genpkey -algorithm ed25519 -out a.pem 2>/dev/null && openssl genpkey -algorithm "
        "ed25519 -out b.pem 2>/dev/null && head -c 70000 /dev/urandom > update.bin && openssl pkeyutl -sign -rawin "
        "-inkey a.pem -in update.bin -out update.sig && openssl pkey -in a.pem -pubout -outform DER -out a.der && "
        "openssl pkey -in b.pem -pubout -outform DER -out b.der");
    // The DER form of an Ed25519 public key is a 12-byte header and then the 32 raw bytes that
    // verifyEd25519 takes. If the file is missing, substr throws on the empty string and the test
    // fails here.
    const std::string keyA = readFile(folder.path() / "a.der").substr(12);
    const std::string keyB = readFile(folder.path() / "b.der").substr(12);
    const std::string file = readFile(folder.path() / "update.bin");
    const std::string signature = readFile(folder.path() / "update.sig");
    ASSERT_EQ(keyA.size(), 32u);
    ASSERT_EQ(signature.size(), 64u);
    EXPECT_TRUE(verifyEd25519(keyA, file, signature));
    EXPECT_FALSE(verifyEd25519(keyB, file, signature)) << "another key";
    std::string tampered = file;
    // Byte 35000 lies in the middle of the file, so a check that covered only its start or end
    // would miss the change.
    tampered[35000] = static_cast<char>(tampered[35000] ^ 1);
    EXPECT_FALSE(verifyEd25519(keyA, tampered, signature));
    EXPECT_FALSE(verifyEd25519(keyA, file.substr(0, file.size() - 1), signature)) << "one byte short";
}

TEST(AppcastTest, ReadsEnclosuresInOurNamespaceOnly) {
    // Of the five items only the first and the last survive. The others have their version in a
    // foreign namespace, no length, or a negative length.
    const std::string feed = R"(<?xml version="1.0"?>
<!DOCTYPE rss [<!ENTITY ext SYSTEM "file:///etc/passwd">]>
<rss version="2.0" xmlns:qv="https://quorvel.example/xml-namespaces/updates/1" xmlns:other="urn:other">
 <channel><title>Feed</title>
  <item><title>Two &amp; more</title>
   <enclosure url="https://u.example/a-2.0.tar.gz" length="1234" type="application/gzip" qv:version="2.0"
     qv:edSignature="c2ln" qv:releaseNotesLink="https://u.example/notes/2.0.html"/></item>
  <item><title>&ext;</title><enclosure url="https://u.example/b.tar.gz" length="5" other:version="9.0"/></item>
  <item><title>no length</title><enclosure url="https://u.example/c.tar.gz" qv:version="3.0"/></item>
  <item><title>bad length</title><enclosure url="https://u.example/c.tar.gz" length="-1" qv:version="3.0"/></item>
  <item><title>unsigned</title><enclosure url="https://u.example/d.tar.gz" length="7" qv:version="1.10"/></item>
 </channel></rss>)";
    auto items = parseAppcast(feed);
    // ASSERT rather than EXPECT, because the lines below index both items.
    ASSERT_EQ(items.size(), 2u) << "an attribute of another namespace, or a missing or bad length, drops the item";
    EXPECT_EQ(items[0].title, "Two & more");
    EXPECT_EQ(items[0].version, "2.0");
    EXPECT_EQ(items[0].enclosureUrl, "https://u.example/a-2.0.tar.gz");
    EXPECT_EQ(items[0].length, 1234u);
    EXPECT_EQ(items[0].edSignature, "c2ln");
    EXPECT_EQ(items[0].releaseNotesUrl, "https://u.example/notes/2.0.html");
    // A missing signature does not drop the item: it reads as an empty string, while a missing
    // release notes link leaves the optional without a value.
    EXPECT_EQ(items[1].edSignature, "");
    EXPECT_FALSE(items[1].releaseNotesUrl);

    // Both 2.0 and 1.10 are newer than 1.9, and the higher one wins. Against 2.0.1 neither is
    // newer, so there is no update.
    EXPECT_EQ(bestUpdate(items, "1.9")->version, "2.0");
    EXPECT_EQ(bestUpdate(items, "2.0.1"), std::nullopt);

    // Empty text, a tag cut short, well-formed XML that is no feed, and plain text must all end in
    // the same error code instead of an empty list.
    for (const char *bad : {"", "<rss", "<html><body/></html>", "not xml at all"}) {
        SCOPED_TRACE(bad);
        try {
            (void)parseAppcast(bad);
            ADD_FAILURE() << "accepted";
        } catch (const UpdaterError &error) {
            EXPECT_EQ(error.code(), UpdaterError::Code::appcastFailed);
        }
    }
}

TEST(AppcastTest, VersionsCompareNumberByNumber) {
    struct Case {
        const char *a, *b;
        int expected;
    };
    // Parts compare as numbers, so 1.10 is above 1.9 and 2 is below 10, where a text comparison
    // would say the opposite. A missing part counts as zero: 1.2 equals 1.2.0.
    const Case cases[] = {
        {"1.10", "1.9", 1},
        {"1.2", "1.2.0", 0},
        {"2", "10", -1},
        {"1.0.0", "1.0.1", -1},
        {"1.2b", "1.2a", 1},
        {"3.0", "3.0", 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        EXPECT_EQ(compareVersions(c.a, c.b), c.expected);
        // Swapping the arguments must flip the sign, which holds the order to be consistent; equal
        // versions stay 0.
        EXPECT_EQ(compareVersions(c.b, c.a), -c.expected);
    }
}

} // namespace

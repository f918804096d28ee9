// The auth vocabulary: the context's scheme map and its other auth entries, the signing algorithm's texts, the
// signing properties by name and type, copies of a selected scheme, and the resolved account id.
#include "clientruntime/AuthContextKeys.h"
#include "clientruntime/BearerTokenIdentity.h"
#include "clientruntime/GenericSigners.h"
#include "clientruntime/TazuCredentialIdentity.h"
#include "clientruntime/TazuSigV4Signer.h"

#include <gtest/gtest.h>

#include <any>
#include <functional>

namespace clientruntime::authoptionstest {
namespace {

// Writes auth entries into a ContextBuilder, builds a context and reads the entries back through
// the matching getters, so a check covers a writer and its reader together. Signing properties
// live in an Attributes bag, where a value is found by its name and its type at once, and several
// tests probe both halves of that lookup. A selected scheme carries such a bag along with an
// identity, and the account id is read from that identity. The cases are tables walked in a loop,
// with the case's name or text put in the trace, and no request is signed or sent.
TEST(AuthSchemeMap, LaterSchemeOfOneIdWinsAndAnEmptyListWritesNothing) {
    ContextBuilder builder;
    // This has to come before the other writes: the same builder is used to the end of the test,
    // and once a scheme is in it the map can no longer be absent.
    withAuthSchemes(builder, {});
    EXPECT_EQ(getAuthSchemes(*builder.build()), std::nullopt) << "no map at all, not an empty one";

    auto generic = std::make_shared<WrenfoldHTTPAuth::SigV4AuthScheme>();
    auto sdk = std::make_shared<TazuSDKHTTPAuth::SigV4AuthScheme>();
    auto bearer = std::make_shared<BearerTokenAuthScheme>();
    // Two of the three schemes share the id tazu.auth#sigv4, so the map ends with two entries. The
    // later one, sdk, must hold the shared slot; with generic and sdk swapped, the pointer
    // comparison below would fail.
    withAuthSchemes(builder, {generic, bearer, sdk});
    const std::optional<Attributes> schemes = getAuthSchemes(*builder.build());
    ASSERT_TRUE(schemes);
    EXPECT_EQ(schemes->size(), 2u);
    // The entries are stored as pointers to the base AuthScheme, so the key must name that type. A
    // key for a pointer to the concrete scheme would be another type and find nothing.
    const auto key = [](const char *id) { return AttributeKey<std::shared_ptr<AuthScheme>>(id); };
    EXPECT_EQ(schemes->get(key("tazu.auth#sigv4")).value_or(nullptr), sdk);
    EXPECT_EQ(schemes->get(key("wrenfold.api#httpBearerAuth")).value_or(nullptr), bearer);
    // The single-scheme writer adds to the map already in the builder instead of starting a new
    // one: two entries and one new id make three.
    withAuthScheme(builder, std::make_shared<SigV4AAuthScheme>());
    EXPECT_EQ(getAuthSchemes(*builder.build())->size(), 3u);
}

TEST(AuthContextEntries, FreshContextAndWrites) {
    ContextBuilder builder;
    auto context = builder.build();
    EXPECT_EQ(requestSignature(*context), "") << "the empty text, not absent";
    EXPECT_EQ(selectedAuthScheme(*context), std::nullopt);
    EXPECT_EQ(signingAlgorithm(*context), std::nullopt);
    EXPECT_EQ(socketTimeout(*context), std::nullopt);
    withSocketTimeout(builder, 12.5);
    withRequestSignature(builder, "abc");
    withSigningAlgorithm(builder, SigningAlgorithm::sigv4a);
    // The first context was built before the three writes, so a second one is built to read them.
    context = builder.build();
    EXPECT_EQ(socketTimeout(*context), 12.5);
    EXPECT_EQ(requestSignature(*context), "abc");
    EXPECT_EQ(signingAlgorithm(*context), SigningAlgorithm::sigv4a);
    // Unlike the writers above, this one changes a context that is already built, so its effect is
    // read without another build. Passing nullopt takes the value away again, and the getter goes
    // back to absent.
    setIsChunkedEligibleStream(*context, true);
    EXPECT_EQ(isChunkedEligibleStream(*context), true);
    setIsChunkedEligibleStream(*context, std::nullopt);
    EXPECT_EQ(isChunkedEligibleStream(*context), std::nullopt);
}

TEST(SigningAlgorithmText, ExactAndCaseSensitive) {
    const struct {
        const char *text;
        // An absent value means the text must be refused. The refused texts differ from good ones
        // by case, by a trailing blank or by being empty, so a parser that trims or folds case
        // would fail here.
        std::optional<SigningAlgorithm> want;
    } kCases[] = {
        {"sigv4", SigningAlgorithm::sigv4},
        {"sigv4a", SigningAlgorithm::sigv4a},
        {"SIGV4A", std::nullopt},
        {"", std::nullopt},
        {"sigv4 ", std::nullopt},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(signingAlgorithmFromRawValue(c.text), c.want);
        // The way back from algorithm to text is checked for accepted texts alone, as a refused
        // one yields no algorithm to convert.
        if (c.want) {
            EXPECT_EQ(rawValue(*c.want), c.text);
        }
    }
}

// Each signing property is found under its contract name with its type, and under no other name or type.
TEST(SigningPropertyNames, EachKeyReadsItsNameAndTypeOnly) {
    struct Case {
        const char *name;
        // The exact type held here picks the key type in the loop below. That is why texts are
        // wrapped in std::string: a bare literal would be held as const char * and match none of
        // the branches.
        std::any value;
        // Reads through the key under test and compares the optional result with the expected
        // value. An absent value compares unequal even to false, so the cases that expect false
        // still tell a stored false from nothing stored.
        std::function<bool(const Attributes &)> read;
    };
    const std::vector<Case> kCases = {
        {"SigningName", std::string("svc"), [](auto &a) { return a.get(SigningPropertyKeys::signingName) == "svc"; }},
        {"SigningRegion", std::string("r"), [](auto &a) { return a.get(SigningPropertyKeys::signingRegion) == "r"; }},
        {"BidirectionalStreaming",
         true,
         [](auto &a) { return a.get(SigningPropertyKeys::bidirectionalStreaming) == true; }},
        {"checksum", std::string("crc32"), [](auto &a) { return a.get(SigningPropertyKeys::checksum) == "crc32"; }},
        {"Expiration", 60.0, [](auto &a) { return a.get(SigningPropertyKeys::expiration) == 60.0; }},
        {"isChunkedEligibleStream",
         true,
         [](auto &a) { return a.get(SigningPropertyKeys::isChunkedEligibleStream) == true; }},
        {"OmitSessionToken", true, [](auto &a) { return a.get(SigningPropertyKeys::omitSessionToken) == true; }},
        {"ShouldNormalizeURIPath",
         false,
         [](auto &a) { return a.get(SigningPropertyKeys::shouldNormalizeURIPath) == false; }},
        {"SignatureType",
         TazuSignatureType::requestQueryParams,
         [](auto &a) { return a.get(SigningPropertyKeys::signatureType) == TazuSignatureType::requestQueryParams; }},
        {"SignedBodyHeader",
         TazuSignedBodyHeader::contentSha256,
         [](auto &a) { return a.get(SigningPropertyKeys::signedBodyHeader) == TazuSignedBodyHeader::contentSha256; }},
        {"signingAlgorithm",
         SigningAlgorithm::sigv4a,
         [](auto &a) { return a.get(SigningPropertyKeys::signingAlgorithm) == SigningAlgorithm::sigv4a; }},
        {"UnsignedBody", true, [](auto &a) { return a.get(SigningPropertyKeys::unsignedBody) == true; }},
        {"RequestUnsignedBody", true, [](auto &a) { return a.get(SigningPropertyKeys::requestUnsignedBody) == true; }},
        {"UseDoubleURIEncode", false, [](auto &a) { return a.get(SigningPropertyKeys::useDoubleURIEncode) == false; }},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        // Stored through a key of the value's own type, as a writer does.
        Attributes typed;
        if (c.value.type() == typeid(std::string)) {
            typed.set(AttributeKey<std::string>(c.name), std::any_cast<std::string>(c.value));
        } else if (c.value.type() == typeid(bool)) {
            typed.set(AttributeKey<bool>(c.name), std::any_cast<bool>(c.value));
        } else if (c.value.type() == typeid(double)) {
            typed.set(AttributeKey<double>(c.name), std::any_cast<double>(c.value));
        } else if (c.value.type() == typeid(TazuSignatureType)) {
            typed.set(AttributeKey<TazuSignatureType>(c.name), std::any_cast<TazuSignatureType>(c.value));
        } else if (c.value.type() == typeid(TazuSignedBodyHeader)) {
            typed.set(AttributeKey<TazuSignedBodyHeader>(c.name), std::any_cast<TazuSignedBodyHeader>(c.value));
        } else {
            // The last branch takes whatever type is left to be SigningAlgorithm. A new case with
            // a further type needs its own branch above, or this any_cast throws
            // std::bad_any_cast.
            typed.set(AttributeKey<SigningAlgorithm>(c.name), std::any_cast<SigningAlgorithm>(c.value));
        }
        EXPECT_TRUE(c.read(typed));
        // Another type under the right name reads as absent.
        Attributes wrongType;
        // No case stores an int, so this entry has the right name and a type that none of the keys
        // ask for.
        wrongType.set(AttributeKey<int>(c.name), 7);
        EXPECT_FALSE(c.read(wrongType));
    }
    // Names are compared with their case: the key under test is spelled signingAlgorithm, so a
    // value under SigningAlgorithm must stay invisible to it.
    Attributes capitalised;
    capitalised.set(AttributeKey<SigningAlgorithm>("SigningAlgorithm"), SigningAlgorithm::sigv4);
    EXPECT_EQ(capitalised.get(SigningPropertyKeys::signingAlgorithm), std::nullopt);
}

TEST(SelectedAuthSchemeCopies, UpdateOnlyTheCopyAndOnlyWithProperties) {
    // The third member, the signing properties, is absent. Updating a property must then leave it
    // absent and not create a bag to hold the new value.
    const SelectedAuthScheme without{"tazu.auth#sigv4", nullptr, std::nullopt, nullptr};
    EXPECT_EQ(
        without.getCopyWithUpdatedSigningProperty(SigningPropertyKeys::signingName, std::string("svc"))
            .signingProperties,
        std::nullopt);
    Attributes properties;
    properties.set(SigningPropertyKeys::signingName, std::string("before"));
    const SelectedAuthScheme with{"tazu.auth#sigv4", nullptr, properties, nullptr};
    // The copy needs its own bag: if the two shared one, the original would read "after" as well,
    // and the last check would fail.
    const SelectedAuthScheme copy =
        with.getCopyWithUpdatedSigningProperty(SigningPropertyKeys::signingName, std::string("after"));
    EXPECT_EQ(copy.signingProperties->get(SigningPropertyKeys::signingName), "after");
    EXPECT_EQ(with.signingProperties->get(SigningPropertyKeys::signingName), "before");
}

// An account id comes out only if each step holds: a scheme is selected, it has an identity, the
// identity is a credential identity, and that identity carries an account. The first four cases
// break one step each, in that order, and the fifth passes them all.
TEST(ResolvedAccountID, OnlyACredentialIdentityWithAnAccount) {
    const struct {
        const char *name;
        std::optional<SelectedAuthScheme> scheme;
        std::optional<std::string> want;
    } kCases[] = {
        {"no scheme", std::nullopt, std::nullopt},
        {"no identity", SelectedAuthScheme{"wrenfold.api#noAuth", nullptr, std::nullopt, nullptr}, std::nullopt},
        {"bearer",
         SelectedAuthScheme{"b", std::make_shared<BearerTokenIdentity>("t"), std::nullopt, nullptr},
         std::nullopt},
        {"no account",
         SelectedAuthScheme{"s", std::make_shared<TazuCredentialIdentity>("a", "s"), {}, nullptr},
         std::nullopt},
        {"account",
         SelectedAuthScheme{
             "s", std::make_shared<TazuCredentialIdentity>("a", "s", std::string("123456789012")), {}, nullptr},
         "123456789012"},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.name);
        ContextBuilder builder;
        // Without a scheme nothing is written, so the context has no such entry at all. That
        // differs from the second case, where a scheme is present but its identity is null.
        if (c.scheme) {
            withSelectedAuthScheme(builder, *c.scheme);
        }
        EXPECT_EQ(resolvedAccountID(*builder.build()), c.want);
    }
}

} // namespace
} // namespace clientruntime::authoptionstest

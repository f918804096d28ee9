#include "clientruntime/AuthSchemeMiddleware.h"
#include "clientruntime/ClientConfigDefaultsProvider.h"
#include "clientruntime/ClientError.h"
#include "clientruntime/HTTPContextKeys.h"
#include "clientruntime/SignerMiddleware.h"
#include "clientruntime/TazuSigV4Signer.h"

#include "runtimekit/CommonRuntimeKit.h"

#include "support/StepsFixture.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace clientruntime;
using namespace pipelinetest;

const AttributeKey<std::string> kRegion("Region");

class Credentials final : public Identity {
public:
    explicit Credentials(std::string name) : name(std::move(name)) {}
    const std::string name;
};

class AuthFailure final : public platform::core::Error {
public:
    explicit AuthFailure(std::string text) : text_(std::move(text)) {}
    [[nodiscard]] std::string description() const override { return text_; }

private:
    std::string text_;
};

// Resolves Credentials named after the scheme; fails with |failure| when one is given.
class Resolver final : public IdentityResolver {
public:
    explicit Resolver(std::string name, std::string failure = {})
        : name_(std::move(name)), failure_(std::move(failure)) {}
    platform::async::Task<std::shared_ptr<Identity>>
    getIdentity(std::optional<Attributes> identityProperties) override {
        if (!failure_.empty()) {
            throw AuthFailure(failure_);
        }
        co_return std::make_shared<Credentials>(
            name_ + "@" + identityProperties.value_or(Attributes()).get(kRegion).value_or("-"));
    }

private:
    std::string name_;
    std::string failure_;
};

// Writes "Authorization: Sig identity=<name>, body=<SignedBodyValue>, region=<Region>, Signature=<sig>".
class HeaderSigner final : public Signer {
public:
    explicit HeaderSigner(std::string signature, bool fails = false)
        : signature_(std::move(signature)), fails_(fails) {}
    platform::async::Task<std::shared_ptr<HTTPRequestBuilder>> signRequest(
        std::shared_ptr<HTTPRequestBuilder> builder,
        std::shared_ptr<Identity> identity,
        Attributes signingProperties) override {
        if (fails_) {
            throw AuthFailure("the signer broke");
        }
        builder->withHeader(
            "Authorization",
            "Sig identity=" + std::static_pointer_cast<Credentials>(identity)->name +
                ", body=" + signingProperties.get(SigningPropertyKeys::signedBodyValue).value_or("-") +
                ", region=" + signingProperties.get(kRegion).value_or("-") + ", Signature=" + signature_);
        co_return builder;
    }

private:
    std::string signature_;
    bool fails_;
};

// A scheme whose signing properties gain the region "eu-west-9".
class Scheme final : public AuthScheme {
public:
    Scheme(std::string id, std::shared_ptr<Signer> signer) : id_(std::move(id)), signer_(std::move(signer)) {}
    [[nodiscard]] std::string schemeID() const override { return id_; }
    [[nodiscard]] std::shared_ptr<Signer> signer() const override { return signer_; }
    Attributes customizeSigningProperties(Attributes signingProperties, const Context &) override {
        signingProperties.set(kRegion, "eu-west-9");
        return signingProperties;
    }

private:
    std::string id_;
    std::shared_ptr<Signer> signer_;
};

class Parameters final : public AuthSchemeResolverParameters {
public:
    [[nodiscard]] std::string operation() const override { return "PutRecord"; }
};

class OptionsResolver final : public AuthSchemeResolver {
public:
    OptionsResolver(std::vector<std::string> ids, bool fails) : ids_(std::move(ids)), fails_(fails) {}
    std::shared_ptr<AuthSchemeResolverParameters> constructParameters(const Context &) override {
        if (fails_) {
            throw AuthFailure("no parameters");
        }
        return std::make_shared<Parameters>();
    }
    std::vector<AuthOption> resolveAuthScheme(const AuthSchemeResolverParameters &params) override {
        std::vector<AuthOption> options;
        for (const std::string &id : ids_) {
            AuthOption option{id, {}, {}};
            option.identityProperties.set(kRegion, params.operation());
            options.push_back(std::move(option));
        }
        return options;
    }

private:
    std::vector<std::string> ids_;
    bool fails_;
};

const char *kPrefix = "Could not resolve auth scheme for the operation call. Log: ";

struct Case {
    const char *name;
    std::optional<std::vector<std::string>> options; // none: no resolver in the context
    bool resolverFails = false;
    std::optional<std::map<std::string, std::string>> identityResolvers; // scheme id to its failure ("" resolves)
    std::vector<std::string> schemes;                                    // enabled schemes, each signing "sig-<id>"
    std::string wantError;
    std::string wantScheme;        // the scheme the context holds after the call
    std::string wantAuthorization; // none: unsigned
};

TEST(AuthSchemeAndSignerMiddleware, SelectAndSignAsEachRowSays) {
    using Map = std::map<std::string, std::string>;
    const std::string notEnabledS1 = "Auth scheme S1 was not enabled for this request.";
    const Case kCases[] = {
        {"no resolver",
         std::nullopt,
         false,
         Map{{"S1", ""}},
         {"S1"},
         "No auth scheme resolver has been configured on the service.",
         "",
         ""},
        {"resolver fails", std::vector<std::string>{"S1"}, true, Map{{"S1", ""}}, {"S1"}, "no parameters", "", ""},
        {"no identity resolvers",
         std::vector<std::string>{"wrenfold.api#noAuth"},
         false,
         std::nullopt,
         {},
         "No identity resolver has been configured on the service.",
         "",
         ""},
        {"empty identity resolvers, no-auth only",
         std::vector<std::string>{"wrenfold.api#noAuth"},
         false,
         Map{},
         {},
         "No identity resolver has been configured on the service.",
         "",
         ""},
        {"S1 not enabled, then no-auth",
         std::vector<std::string>{"S1", "wrenfold.api#noAuth"},
         false,
         Map{{"S1", ""}},
         {},
         "",
         "wrenfold.api#noAuth",
         ""},
        {"neither enabled",
         std::vector<std::string>{"S1", "S2"},
         false,
         Map{{"S1", ""}},
         {},
         kPrefix + notEnabledS1 + ",Auth scheme S2 was not enabled for this request.",
         "",
         ""},
        {"no options", std::vector<std::string>{}, false, Map{{"S1", ""}}, {"S1"}, kPrefix, "", ""},
        {"no-auth in another letter case",
         std::vector<std::string>{"wrenfold.api#NoAuth"},
         false,
         Map{{"S1", ""}},
         {},
         std::string(kPrefix) + "Auth scheme wrenfold.api#NoAuth was not enabled for this request.",
         "",
         ""},
        {"S1 without identity resolver, then S2",
         std::vector<std::string>{"S1", "S2"},
         false,
         Map{{"S2", ""}},
         {"S1", "S2"},
         "",
         "S2",
         "Sig identity=S2@PutRecord, body=hash-of-body, region=eu-west-9, Signature=sig-S2"},
        {"S1 resolves",
         std::vector<std::string>{"S1", "S2"},
         false,
         Map{{"S1", ""}, {"S2", ""}},
         {"S1", "S2"},
         "",
         "S1",
         "Sig identity=S1@PutRecord, body=hash-of-body, region=eu-west-9, Signature=sig-S1"},
        {"S1's identity fails though S2 could serve",
         std::vector<std::string>{"S1", "S2"},
         false,
         Map{{"S1", "expired"}, {"S2", ""}},
         {"S1", "S2"},
         "expired",
         "",
         ""},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        ContextBuilder attributes;
        attributes.with(AttributeKey<std::string>("X-Kexo-Content-Sha256"), "hash-of-body");
        if (c.options) {
            attributes.with(
                AuthContextKeys::authSchemeResolver,
                std::shared_ptr<AuthSchemeResolver>(std::make_shared<OptionsResolver>(*c.options, c.resolverFails)));
        }
        if (c.identityResolvers) {
            Attributes resolvers;
            for (const auto &[id, failure] : *c.identityResolvers) {
                resolvers.set(
                    AttributeKey<std::shared_ptr<IdentityResolver>>(id),
                    std::shared_ptr<IdentityResolver>(std::make_shared<Resolver>(id, failure)));
            }
            attributes.with(AuthContextKeys::identityResolvers, resolvers);
        }
        Attributes schemes;
        for (const std::string &id : c.schemes) {
            schemes.set(
                AttributeKey<std::shared_ptr<AuthScheme>>(id),
                std::shared_ptr<AuthScheme>(std::make_shared<Scheme>(id, std::make_shared<HeaderSigner>("sig-" + id))));
        }
        attributes.with(AuthContextKeys::authSchemes, schemes);
        const std::shared_ptr<Context> context = attributes.build();

        Operation op;
        Builder builder = op.builder();
        builder.attributes(context)
            .selectAuthScheme(std::make_shared<AuthSchemeMiddleware>())
            .applySigner(std::make_shared<SignerMiddleware>());
        const Sent sent = sendThrough(builder);
        EXPECT_EQ(sent.error, c.wantError);
        const std::optional<SelectedAuthScheme> selected = selectedAuthScheme(*context);
        EXPECT_EQ(selected ? selected->schemeID : "", c.wantScheme);
        if (!c.wantError.empty()) {
            EXPECT_EQ(sent.request, nullptr);
            EXPECT_EQ(context->get(AuthContextKeys::requestSignature), std::nullopt);
            continue;
        }
        ASSERT_NE(sent.request, nullptr);
        EXPECT_EQ(sent.request->headers().value("Authorization").value_or(""), c.wantAuthorization);
        if (c.wantAuthorization.empty()) {
            EXPECT_EQ(context->get(AuthContextKeys::requestSignature), std::nullopt);
            EXPECT_EQ(selected->identity, nullptr);
            EXPECT_EQ(selected->signer, nullptr);
            EXPECT_EQ(selected->signingProperties, std::nullopt);
        } else {
            EXPECT_EQ(requestSignature(*context), "sig-" + c.wantScheme);
            EXPECT_EQ(selected->signingProperties->get(kRegion), "eu-west-9");
        }
    }
}

TEST(SignerMiddleware, RefusesIncompleteSchemesAndPassesTheSignersFailureOn) {
    const auto identity = std::make_shared<Credentials>("me");
    const auto signer = std::make_shared<HeaderSigner>("abc");
    const std::pair<std::optional<SelectedAuthScheme>, std::string> kCases[] = {
        {std::nullopt, "Auth scheme needed by signer middleware was not saved properly."},
        {SelectedAuthScheme{"S1", nullptr, Attributes(), signer},
         "Identity needed by signer middleware was not properly saved into loaded auth scheme."},
        {SelectedAuthScheme{"S1", identity, Attributes(), nullptr},
         "Signer needed by signer middleware was not properly saved into loaded auth scheme."},
        {SelectedAuthScheme{"S1", identity, std::nullopt, signer},
         "Signing properties object needed by signer middleware was not properly saved into loaded auth scheme."},
        {SelectedAuthScheme{"S1", identity, Attributes(), std::make_shared<HeaderSigner>("x", true)},
         "the signer broke"},
    };
    SignerMiddleware step;
    const auto request = HTTPRequestBuilder().withHost("example.com").build();
    for (const auto &[scheme, want] : kCases) {
        SCOPED_TRACE(want);
        const auto context = ContextBuilder().build();
        setRequestSignature(*context, "earlier");
        try {
            (void)platform::async::syncWait(step.apply(request, scheme, context));
            ADD_FAILURE() << "signed";
        } catch (const platform::core::Error &error) {
            EXPECT_EQ(error.description(), want);
        }
        EXPECT_EQ(requestSignature(*context), "earlier");
    }
    // The no-auth scheme gives the very request; a signed one's signature is stored, the empty text for none.
    const auto context = ContextBuilder().build();
    EXPECT_EQ(
        platform::async::syncWait(
            step.apply(request, SelectedAuthScheme{"wrenfold.api#noAuth", nullptr, std::nullopt, nullptr}, context)),
        request);
    const auto signedRequest = platform::async::syncWait(
        step.apply(request, SelectedAuthScheme{"S1", identity, Attributes(), signer}, context));
    EXPECT_EQ(requestSignature(*context), "abc");
    EXPECT_EQ(request->headers().value("Authorization"), std::nullopt);
    EXPECT_EQ(signedRequest->headers().value("Authorization"), "Sig identity=me, body=-, region=-, Signature=abc");
}

TEST(SelectedAuthScheme, SigningAlgorithmsAndUpdatedCopies) {
    EXPECT_EQ(signingAlgorithmFromRawValue("sigv4"), SigningAlgorithm::sigv4);
    EXPECT_EQ(signingAlgorithmFromRawValue("sigv4a"), SigningAlgorithm::sigv4a);
    EXPECT_EQ(signingAlgorithmFromRawValue("SIGV4"), std::nullopt);
    const SelectedAuthScheme with{"S1", nullptr, Attributes(), nullptr};
    const SelectedAuthScheme copy =
        with.getCopyWithUpdatedSigningProperty(SigningPropertyKeys::signingName, std::string("svc"));
    EXPECT_EQ(copy.signingProperties->get(SigningPropertyKeys::signingName), "svc");
    EXPECT_EQ(with.signingProperties->get(SigningPropertyKeys::signingName), std::nullopt);
    const SelectedAuthScheme without{"S1", nullptr, std::nullopt, nullptr};
    EXPECT_EQ(
        without.getCopyWithUpdatedSigningProperty(SigningPropertyKeys::signingName, std::string("svc"))
            .signingProperties,
        std::nullopt);
}

} // namespace

namespace {

// The auth module's own scheme, resolver and signer through the two steps: the option's region kept, the context's
// signing name taken, the identity's account resolved, and the signature stored for chunk and event signing.
struct SigV4Option final : AuthSchemeResolver {
    std::vector<AuthOption> resolveAuthScheme(const AuthSchemeResolverParameters &) override {
        Attributes signing;
        signing.set(SigningPropertyKeys::signingRegion, std::string("eu-central-1"));
        return {AuthOption{"tazu.auth#sigv4", {}, signing}};
    }
    std::shared_ptr<AuthSchemeResolverParameters> constructParameters(const Context &context) override {
        return DefaultAuthSchemeResolver().constructParameters(context);
    }
};

TEST(AuthAndSignerSteps, TheSDKSchemeSelectsAndSigns) {
    runtimekit::CommonRuntimeKit::initialize();
    ContextBuilder builder;
    withServiceName(builder, "svc");
    withOperation(builder, "Greet");
    withSigningName(builder, "svc");
    withAuthSchemeResolver(builder, std::make_shared<SigV4Option>());
    withAuthSchemes(builder, {std::make_shared<TazuSDKHTTPAuth::SigV4AuthScheme>()});
    withIdentityResolver(
        builder,
        std::make_shared<StaticTazuCredentialIdentityResolver>(TazuCredentialIdentity(
            "AKIDEXAMPLE", "wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY", std::string("123456789012"))),
        "tazu.auth#sigv4");
    const auto context = builder.build();
    const std::optional<SelectedAuthScheme> selected =
        platform::async::syncWait(AuthSchemeMiddleware().select(context));
    ASSERT_TRUE(selected);
    EXPECT_EQ(resolvedAccountID(*context), "123456789012");
    EXPECT_EQ(selected->signingProperties->get(SigningPropertyKeys::signingRegion), "eu-central-1");

    auto request = HTTPRequestBuilder();
    request.withHost("example.com").withHeader("Host", "example.com");
    const auto signedRequest = platform::async::syncWait(SignerMiddleware().apply(request.build(), selected, context));
    const std::optional<std::string> authorization = signedRequest->headers().value("Authorization");
    ASSERT_TRUE(authorization);
    EXPECT_NE(authorization->find("/eu-central-1/svc/tazu4_request"), std::string::npos) << *authorization;
    EXPECT_EQ(requestSignature(*context), signedRequest->toBuilder()->signature().value_or("<none>"));
    EXPECT_EQ(requestSignature(*context).size(), 64u);
}

} // namespace

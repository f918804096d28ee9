/*
 * Checks the HTTP facts kept in a Context, written through builder steps or setters and read back
 * through getters or plain attribute keys. Both ways of writing must meet the same key texts and
 * value types, because a lookup that misses on either one reads as not stored. A missing fact
 * gives its default, and an absent value passed to a step or setter removes the entry. The path
 * and the service name have no default, so reading them unset ends the process, which the death
 * test covers.
 */
#include "clientruntime/HTTPContextKeys.h"

#include "clientruntime/HTTPResponse.h"

#include <gtest/gtest.h>

namespace {

using namespace clientruntime;

// Every fact reads as not stored, with its own default.
void expectNothingStored(const Context &context) {
    // The path and the service name are left out of this list because their getters end the
    // process when nothing is stored. Since an expiration of 0.0 and the method get are also
    // ordinary values, these getters cannot tell a stored default from a missing one.
    EXPECT_EQ(httpResponse(context), nullptr);
    EXPECT_EQ(expiration(context), 0.0);
    EXPECT_EQ(host(context), std::nullopt);
    EXPECT_EQ(hostPrefix(context), std::nullopt);
    EXPECT_EQ(method(context), HTTPMethodType::get);
    EXPECT_EQ(getOperation(context), std::nullopt);
    EXPECT_EQ(partitionID(context), std::nullopt);
    EXPECT_EQ(getRegion(context), std::nullopt);
    EXPECT_EQ(signingName(context), std::nullopt);
    EXPECT_EQ(signingRegion(context), std::nullopt);
    EXPECT_FALSE(hasUnsignedPayloadTrait(context));
    EXPECT_FALSE(isBidirectionalStreamingEnabled(context));
    EXPECT_FALSE(shouldForceH2(context));
}

TEST(HTTPContextKeys, DefaultsOfAFreshContext) {
    expectNothingStored(*ContextBuilder().build());
}

TEST(HTTPContextKeys, BuilderStepsStoreUnderTheKeyTexts) {
    ContextBuilder builder;
    withExpiration(builder, 12.5);
    withHost(builder, "api.example.com");
    withHostPrefix(builder, "prefix.");
    withMethod(builder, HTTPMethodType::post);
    withOperation(builder, "InitiateAuth");
    withPartitionID(builder, "kexo");
    withPath(builder, "/");
    withRegion(builder, "eu-west-1");
    withServiceName(builder, "Identity Provider");
    // The inner call runs first and returns the builder, so both signing facts land on the same
    // one.
    withSigningName(withSigningRegion(builder, "eu-west-1"), "idp");
    withUnsignedPayloadTrait(builder, true);
    withBidirectionalStreamingEnabled(builder, true);
    const std::shared_ptr<Context> context = builder.build();

    // Each key text as other modules read it.
    struct Case {
        const char *key;
        std::string want;
    };
    // The texts are written out because they follow no single pattern: some end in "Key", while
    // "Operation", "Region" and "ServiceName" do not. Changing one would leave a getter and its
    // step in agreement but break code that uses the text directly.
    const Case texts[] = {
        {"HostKey", "api.example.com"},
        {"HostPrefixKey", "prefix."},
        {"Operation", "InitiateAuth"},
        {"PartitionIDKey", "kexo"},
        {"PathKey", "/"},
        {"Region", "eu-west-1"},
        {"ServiceName", "Identity Provider"},
        {"SigningNameKey", "idp"},
        {"SigningRegionKey", "eu-west-1"},
    };
    for (const auto &c : texts) {
        SCOPED_TRACE(c.key);
        // The key object is made anew here, so the value is found by the key's text and type and
        // not by the identity of a shared key.
        EXPECT_EQ(context->get(AttributeKey<std::string>(c.key)), c.want);
    }
    // These values are not strings, so each needs a key of its own type and cannot join the table.
    EXPECT_EQ(context->get(AttributeKey<double>("ExpirationKey")), 12.5);
    EXPECT_EQ(context->get(AttributeKey<HTTPMethodType>("MethodKey")), HTTPMethodType::post);
    EXPECT_EQ(context->get(AttributeKey<bool>("HasUnsignedPayloadTrait")), true);
    EXPECT_EQ(context->get(AttributeKey<bool>("isBidirectionalStreamingEnabledKey")), true);

    EXPECT_EQ(expiration(*context), 12.5);
    EXPECT_EQ(method(*context), HTTPMethodType::post);
    EXPECT_EQ(getOperation(*context), "InitiateAuth");
    EXPECT_EQ(path(*context), "/");
    EXPECT_EQ(getServiceName(*context), "Identity Provider");
    EXPECT_EQ(getRegion(*context), "eu-west-1");
    EXPECT_TRUE(hasUnsignedPayloadTrait(*context));
    // No step stores this fact directly; it reads true here because bidirectional streaming was
    // enabled.
    EXPECT_TRUE(shouldForceH2(*context));
    EXPECT_TRUE(isBidirectionalStreamingEnabled(*context));
    EXPECT_EQ(context->get(WrenfoldHTTPAPIKeys::operation), "InitiateAuth");
    EXPECT_EQ(context->get(WrenfoldHTTPAPIKeys::serviceName), "Identity Provider");
    EXPECT_EQ(WrenfoldHTTPAPIKeys::forceUnsignedBody.name, "ForceUnsignedBody");

    // Absent values remove what a step stored.
    withPartitionID(builder, std::nullopt);
    // The steps run on a builder that has already built one context, so a builder can be changed
    // and built again.
    withRegion(builder, std::nullopt);
    withSigningRegion(builder, std::nullopt);
    const std::shared_ptr<Context> removed = builder.build();
    // The getter gives nullopt for a missing entry, so this check on the raw key is what shows
    // that the entry itself is gone.
    EXPECT_FALSE(removed->contains(AttributeKey<std::string>("PartitionIDKey")));
    EXPECT_EQ(partitionID(*removed), std::nullopt);
    EXPECT_EQ(getRegion(*removed), std::nullopt);
    EXPECT_EQ(signingRegion(*removed), std::nullopt);
}

TEST(HTTPContextKeys, AccessorsWriteAndAbsentRemoves) {
    const std::shared_ptr<Context> context = ContextBuilder().build();
    auto response = std::make_shared<HTTPResponse>();
    setHttpResponse(*context, response);
    EXPECT_EQ(httpResponse(*context), response);
    setHttpResponse(*context, nullptr);
    EXPECT_EQ(httpResponse(*context), nullptr);
    // A stored null pointer would also read as nullptr, so the context is asked whether the key is
    // still there.
    EXPECT_FALSE(context->contains(AttributeKey<std::shared_ptr<HTTPResponse>>("httpResponseKey")));

    setHost(*context, "h");
    setHostPrefix(*context, "p.");
    setPartitionID(*context, "part");
    setSigningName(*context, "svc");
    setSigningRegion(*context, "r");
    setExpiration(*context, 3.0);
    setMethod(*context, HTTPMethodType::head);
    setPath(*context, "/x");
    setIsBidirectionalStreamingEnabled(*context, true);
    EXPECT_EQ(host(*context), "h");
    EXPECT_EQ(hostPrefix(*context), "p.");
    EXPECT_EQ(partitionID(*context), "part");
    EXPECT_EQ(signingName(*context), "svc");
    EXPECT_EQ(signingRegion(*context), "r");
    EXPECT_EQ(expiration(*context), 3.0);
    EXPECT_EQ(method(*context), HTTPMethodType::head);
    EXPECT_EQ(path(*context), "/x");
    EXPECT_TRUE(shouldForceH2(*context));
    // The values were read back just above, so nullopt after these calls proves a removal and not
    // a setter that stored nothing.
    setHost(*context, std::nullopt);
    setHostPrefix(*context, std::nullopt);
    setPartitionID(*context, std::nullopt);
    setSigningName(*context, std::nullopt);
    setSigningRegion(*context, std::nullopt);
    EXPECT_EQ(host(*context), std::nullopt);
    EXPECT_EQ(hostPrefix(*context), std::nullopt);
    EXPECT_EQ(partitionID(*context), std::nullopt);
    EXPECT_EQ(signingName(*context), std::nullopt);
    EXPECT_EQ(signingRegion(*context), std::nullopt);
}

// A value of another type under a key text reads as not stored, with each fact's own default.
TEST(HTTPContextKeys, AWrongTypedValueReadsAsAbsent) {
    // Every entry has the right text with the wrong type, and nothing is converted: "POST" still
    // reads as get, and neither "true" nor the integer 1 turns a flag on.
    ContextBuilder builder;
    builder.with(AttributeKey<std::string>("ExpirationKey"), "soon")
        .with(AttributeKey<std::string>("MethodKey"), "POST")
        .with(AttributeKey<int>("HostKey"), 1)
        .with(AttributeKey<int>("HostPrefixKey"), 1)
        .with(AttributeKey<int>("Operation"), 1)
        .with(AttributeKey<int>("PartitionIDKey"), 1)
        .with(AttributeKey<int>("Region"), 1)
        .with(AttributeKey<int>("SigningNameKey"), 1)
        .with(AttributeKey<int>("SigningRegionKey"), 1)
        .with(AttributeKey<std::string>("HasUnsignedPayloadTrait"), "true")
        .with(AttributeKey<int>("isBidirectionalStreamingEnabledKey"), 1)
        .with(AttributeKey<std::string>("httpResponseKey"), "response");
    expectNothingStored(*builder.build());
}

// GoogleTest runs suites whose names end in DeathTest before the others, so these checks start
// before other tests have made threads.
TEST(HTTPContextKeysDeathTest, PathAndServiceNameMustBeStored) {
    // In this style the test binary is started again for each death check, which avoids forking a
    // process in the middle of its threads' work.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::shared_ptr<Context> context = ContextBuilder().build();
    // The second argument is a pattern for the dying process's error output, so the message has to
    // name the missing key.
    EXPECT_DEATH((void)path(*context), "PathKey");
    EXPECT_DEATH((void)getServiceName(*context), "ServiceName");
    // A text of another type is no path either.
    ContextBuilder builder;
    builder.with(AttributeKey<int>("PathKey"), 1);
    EXPECT_DEATH((void)path(*builder.build()), "PathKey");
}

} // namespace

// The writers of the nested records, each row a value and its body compared as parsed JSON, and the element
// readers of the lists and maps that the answers hold.
#include "clients/userpool/Structures.h"

#include "support/Bodies.h"

#include "clients/runners/JSONValues.h"

#include "clientruntime/ReaderError.h"
#include "clientruntime/json/Reader.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace clients::userpool {
namespace {

namespace types = OstrelIdentityProviderClientTypes;
using clientruntime::json::Reader;
using testing::bytes;
using testing::sameJSON;
using testing::written;

TEST(RecordWriters, KeysAndAbsentMembers) {
    struct Case {
        const char *name;
        clientruntime::Data body;
        // Points into the row's string literal, which lives as long as the program. A std::string
        // built inside a row would be destroyed once the array is initialised, before the loop
        // reads the view.
        std::string_view want;
    };
    // All the bodies are written while this array is initialised, so an exception from a writer
    // ends the test before any row is compared and without a row name in the trace. A member that
    // is set but empty still gives its key, as {} in the second row, while an unset member gives
    // no key.
    const Case cases[] = {
        {"a schema attribute with only a name",
         written(types::SchemaAttributeType{.name = "nickname"}),
         R"({"Name": "nickname"})"},
        {"empty number constraints are an empty object",
         written(types::SchemaAttributeType{
             .name = "age", .numberAttributeConstraints = types::NumberAttributeConstraintsType{}}),
         R"({"Name": "age", "NumberAttributeConstraints": {}})"},
        {"mutable_ under Mutable, bounds as strings",
         written(types::SchemaAttributeType{
             .mutable_ = false,
             .numberAttributeConstraints = types::NumberAttributeConstraintsType{.maxValue = "99", .minValue = "1"}}),
         R"({"Mutable": false, "NumberAttributeConstraints": {"MaxValue": "99", "MinValue": "1"}})"},
        {"an MFA option with only its attribute name",
         written(types::MFAOptionType{.attributeName = "phone_number"}),
         R"({"AttributeName": "phone_number"})"},
        {"a recovery option",
         written(types::RecoveryOptionType{.name = types::RecoveryOptionNameType::verifiedEmail, .priority = 1}),
         R"({"Name": "verified_email", "Priority": 1})"},
        {"an HTTP header's keys are lower camel case",
         written(types::HttpHeader{.headerName = "User-Agent", .headerValue = "quorvel"}),
         R"({"headerName": "User-Agent", "headerValue": "quorvel"})"},
        {"an unknown OAuth flow is written as its text",
         written(CreateUserPoolClientInput{
             .allowedOAuthFlows = {{types::OAuthFlowType::code, types::OAuthFlowType::sdkUnknown("device_code")}}}),
         R"({"AllowedOAuthFlows": ["code", "device_code"]})"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(sameJSON(c.body, c.want));
    }
}

// The bytes fb ff bf 00 reach both characters in which the base64 alphabets differ: the first
// three split into 62, 63, 62, 63, which is "+/+/" where the URL alphabet has "-_-_", and the
// single byte left over gives "AA" and two padding signs.
TEST(RecordWriters, AssetsWithTheirBytesInBase64) {
    struct Case {
        const char *name;
        clientruntime::Data body;
        std::string_view want;
    };
    const Case cases[] = {
        {"category, colour mode and extension only",
         written(types::AssetType{
             .category = types::AssetCategoryType::formLogo,
             .colorMode = types::ColorSchemeModeType::dark,
             .extension = types::AssetExtensionType::png}),
         R"({"Category": "FORM_LOGO", "ColorMode": "DARK", "Extension": "PNG"})"},
        {"bytes in the standard alphabet, padded, beside the resource id",
         written(types::AssetType{.bytes = clientruntime::Data{0xfb, 0xff, 0xbf, 0x00}, .resourceId = "r1"}),
         R"({"Bytes": "+/+/AA==", "ResourceId": "r1"})"},
        {"empty bytes are the empty string, not a missing key",
         written(types::AssetType{.bytes = clientruntime::Data{}}),
         R"({"Bytes": ""})"},
        {"the assets of a branding input, an unknown extension as its text",
         written(CreateManagedLoginBrandingInput{
             .assets = {{types::AssetType{
                 .category = types::AssetCategoryType::sdkUnknown("BANNER"),
                 .colorMode = types::ColorSchemeModeType::light,
                 .extension = types::AssetExtensionType::sdkUnknown("AVIF")}}}}),
         R"({"Assets": [{"Category": "BANNER", "ColorMode": "LIGHT", "Extension": "AVIF"}]})"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(sameJSON(c.body, c.want));
    }
}

// Tells a missing or mistyped required value apart from other outcomes: a ReaderError of another
// case gives false, and an exception of another type passes through to the test framework.
bool failsAsRequired(const std::function<void()> &read) {
    try {
        read();
    } catch (const clientruntime::ReaderError &error) {
        return error.errorCase() == clientruntime::ReaderError::Case::requiredValueNotPresent;
    }
    // Reached only when read() returned normally, so a reader that accepts the input makes the
    // caller's EXPECT_TRUE fail.
    return false;
}

TEST(ElementReaders, StringListsStringMapsAndChallengeNames) {
    const auto strings = [](std::string_view json) {
        return clients::runners::readList(*Reader::from(bytes(json)), clients::runners::readRequiredString);
    };
    const auto stringMap = [](std::string_view json) {
        return clients::runners::readMap(*Reader::from(bytes(json)), clients::runners::readRequiredString);
    };
    // The first element is a good string and the second a number, so one bad element must fail the
    // whole list, not be skipped or turned into "2".
    EXPECT_TRUE(failsAsRequired([&] { (void)strings(R"(["a", 2])"); }));
    EXPECT_EQ(strings(R"(["b", "a"])"), (std::vector<std::string>{"b", "a"}));
    // A null under a key drops that entry without an error, whereas the number under "n" in the
    // next check fails the whole map.
    EXPECT_EQ(stringMap(R"({"k": "v", "gone": null})"), (std::map<std::string, std::string>{{"k", "v"}}));
    EXPECT_TRUE(failsAsRequired([&] { (void)stringMap(R"({"k": "v", "n": 1})"); }));
    // A name outside the known set is kept as an sdkUnknown value holding its text, in its place
    // in the list, so it does not fail the read.
    const auto names = clients::runners::readList(
        *Reader::from(bytes(R"(["NEW_PASSWORD_REQUIRED", "FACE_SCAN"])")), types::readRequiredChallengeName);
    // ASSERT leaves the test here if no list came back, because the comparison below dereferences
    // names.
    ASSERT_TRUE(names);
    EXPECT_EQ(
        *names,
        (std::vector{
            types::ChallengeNameType::newPasswordRequired, types::ChallengeNameType::sdkUnknown("FACE_SCAN")}));
}

} // namespace
} // namespace clients::userpool

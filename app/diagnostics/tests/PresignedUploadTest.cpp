#include "app/diagnostics/QuorvelPresignedUpload.h"

#include "platform/foundation/Base64.h"
#include "platform/foundation/JsonCoding.h"
#include "platform/foundation/Uuid.h"
#include "platform/testing/Python.h"
#include "platform/testing/RecordingHandler.h"
#include "platform/testing/Simulator.h"
#include "platform/testing/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <future>

namespace {

using namespace app;
using platform::foundation::Value;
using platform::logging::Level;

class FixedClientId final : public services::IQuorvelClientIdProvider {
public:
    std::string getUserAgent() override { return "test"; }
    std::string getClientId() override { return "0F4C2B4E-55C3-4F0A-9D43-1E2A3B4C5D6E"; }
};

std::string text(const Value &value, const char *key) {
    const Value *member = value.find(key);
    return member != nullptr && member->ifString() != nullptr ? *member->ifString() : std::string("<none>");
}

std::string decoded(const Value &part) {
    return platform::foundation::base64Decoded(text(part, "data")).value_or("");
}

class PresignedUploadTest : public ::testing::Test {
protected:
    PresignedUploadTest() {
        sim.reset();
        platform::net::UrlSessionConfiguration configuration;
        configuration.caFile = sim.caFile();
        configuration.timeoutInterval = std::chrono::seconds(10);
        session = platform::net::UrlSession::create(configuration);
        endpoints.production = sim.readyText("uploads", "endpoint");
        endpoints.beta = "https://127.0.0.1:" + std::to_string(sim.port());
        fetcher = std::make_shared<QuorvelPresignedUrlFetcher>(
            testsupport::recordingLogger(log), std::make_shared<FixedClientId>(), endpoints, session);
        uploader = std::make_shared<QuorvelLogFileStowaUploader>(testsupport::recordingLogger(uploadLog), session);
    }

    PresignedPostResult fetch(LogType type, const LogFileInfo &file, bool beta = false) {
        std::promise<PresignedPostResult> done;
        fetcher->fetchPresignedURL(
            type, file, beta, [&](PresignedPostResult result) { done.set_value(std::move(result)); });
        auto future = done.get_future();
        EXPECT_EQ(future.wait_for(std::chrono::seconds(20)), std::future_status::ready);
        return future.get();
    }
    std::optional<NetworkError> upload(const StowaPresignedPostResponse &form, const LogFileInfo &file) {
        std::promise<std::optional<NetworkError>> done;
        uploader->uploadFile(form, file, [&](std::optional<NetworkError> error) { done.set_value(error); });
        auto future = done.get_future();
        EXPECT_EQ(future.wait_for(std::chrono::seconds(20)), std::future_status::ready);
        return future.get();
    }
    LogFileInfo fileWith(const std::string &name, const std::string &contents) {
        std::filesystem::path path = folder.path() / name;
        std::ofstream(path, std::ios::binary) << contents;
        return LogFileInfo{name, path.string(), "1700000000", std::chrono::system_clock::now(), "log"};
    }

    testsupport::Simulator &sim = testsupport::Simulator::shared();
    testsupport::TempFolder folder;
    std::shared_ptr<platform::net::UrlSession> session;
    LogUploadEndpoints endpoints;
    std::shared_ptr<testsupport::RecordingHandler> log;
    std::shared_ptr<testsupport::RecordingHandler> uploadLog;
    std::shared_ptr<QuorvelPresignedUrlFetcher> fetcher;
    std::shared_ptr<QuorvelLogFileStowaUploader> uploader;
};

TEST_F(PresignedUploadTest, FetchSendsSixQueryItemsInOrderAsUrllibReadsThem) {
    using namespace std::chrono;
    const auto base = system_clock::time_point(seconds(1700000000));
    struct Case {
        LogType type;
        milliseconds fraction;
        std::string timeStamp, extension, fileType, seconds;
        bool beta;
    };
    const Case cases[] = {
        {LogType::clientLogs, milliseconds(400), "20240101T101010", "log", "log", "1700000000", false},
        {LogType::metrics, milliseconds(600), "p&q=r s+t/\xC3\xA9", "txt", "metric", "1700000001", false},
        {LogType::mivo, milliseconds(0), "42", "", "mivo", "1700000000", true},
        {LogType::crashReports, milliseconds(999), "x", "dmp", "crash_dump", "1700000001", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.fileType);
        sim.reset();
        LogFileInfo file{"a_b_c.log", "/nowhere", c.timeStamp, base + c.fraction, c.extension};
        auto result = fetch(c.type, file, c.beta);
        ASSERT_TRUE(std::holds_alternative<StowaPresignedPostResponse>(result));
        EXPECT_EQ(
            std::get<StowaPresignedPostResponse>(result).presignedUploadParams.url,
            sim.readyText("uploads", "storage"));
        auto requests = sim.requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(text(requests[0], "method"), "GET");
        EXPECT_EQ(text(requests[0], "path"), "/");
        EXPECT_EQ(
            testsupport::Simulator::header(requests[0], "Host").rfind(c.beta ? "127.0.0.1:" : "localhost:", 0), 0u);
        auto parsed = testsupport::runPython(
            "import sys, json\nfrom urllib.parse import urlsplit, parse_qsl\n"
            "print(json.dumps(parse_qsl(urlsplit(open(sys.argv[1]).read()).query, keep_blank_values=True, "
            "strict_parsing=True)))",
            text(requests[0], "target"));
        ASSERT_EQ(parsed.status, 0) << parsed.out;
        Value expected = platform::foundation::readJson(
            "[[\"clientIdentifier\", \"0F4C2B4E-55C3-4F0A-9D43-1E2A3B4C5D6E\"], [\"fileType\", \"" + c.fileType +
            "\"], [\"processIdentifier\", " + platform::foundation::writeJson(Value(c.timeStamp)) +
            "], [\"lastWriteTimestamp\", \"" + c.seconds +
            "\"], [\"requestType\", \"mac\"], [\"fileExtensionName\", \"" + c.extension + "\"]]");
        EXPECT_EQ(platform::foundation::readJson(parsed.out), expected) << parsed.out;
    }
}

TEST_F(PresignedUploadTest, FetchJudgesAnswersInOrder) {
    const LogFileInfo file{"a_b_c.log", "/nowhere", "c", std::chrono::system_clock::now(), "log"};
    struct Case {
        const char *name;
        std::string answer;
        std::optional<NetworkError> error;
        std::string line;
    };
    const Case cases[] = {
        {"extra keys",
         R"({"json": {"presignedUploadParams": {"url": "https://s/", "fields": {"k": "v"}, "more": 1}, "x": 2}})",
         std::nullopt,
         ""},
        {"204",
         R"({"status": 204, "empty": true})",
         NetworkError::Kind::unknownError,
         "data is missing from fetch presignedUrl response"},
        {"empty 200",
         R"({"empty": true})",
         NetworkError::Kind::unknownError,
         "data is missing from fetch presignedUrl response"},
        {"300",
         R"({"status": 300, "json": {}})",
         NetworkError::httpError(300),
         "fetch presigned url return a response with error code 300"},
        {"403",
         R"({"status": 403, "body": "denied", "contentType": "text/plain"})",
         NetworkError::httpError(403),
         "fetch presigned url return a response with error code 403"},
        {"no fields",
         R"({"json": {"presignedUploadParams": {"url": "https://s/"}}})",
         NetworkError::Kind::decodingError,
         ""},
        {"number field",
         R"({"json": {"presignedUploadParams": {"url": "https://s/", "fields": {"k": 1}}}})",
         NetworkError::Kind::decodingError,
         ""},
        {"not JSON", R"({"body": "<html/>", "contentType": "text/html"})", NetworkError::Kind::decodingError, ""},
        {"cut",
         R"({"json": {"presignedUploadParams": {"url": "https://s/", "fields": {}}}, "cut": true})",
         NetworkError::Kind::requestFailed,
         "fetch presigned url network request failed: "},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        log->clear();
        sim.script("GET", "/", "[" + c.answer + "]");
        auto result = fetch(LogType::clientLogs, file);
        if (!c.error) {
            ASSERT_TRUE(std::holds_alternative<StowaPresignedPostResponse>(result));
            EXPECT_EQ(std::get<StowaPresignedPostResponse>(result).presignedUploadParams.fields.at("k"), "v");
            continue;
        }
        ASSERT_TRUE(std::holds_alternative<NetworkError>(result));
        EXPECT_EQ(std::get<NetworkError>(result), *c.error) << std::get<NetworkError>(result).description();
        if (c.line.empty()) {
            EXPECT_TRUE(log->entries().empty()) << "no line for an undecodable answer";
        } else {
            EXPECT_TRUE(log->containsPrefix(Level::error, c.line)) << ::testing::PrintToString(log->lines());
        }
    }
}

TEST_F(PresignedUploadTest, PostedBodiesReadBackByteForByteWithEscapedNamesAndFreshBoundaries) {
    const char bytes[] = "line one\r\n--not-a-boundary\r\n\0\xff\xfe binary\n";
    const std::string contents(bytes, sizeof bytes - 1);
    auto file = fileWith("client_app_1700000000.log", contents);
    StowaPresignedPostResponse form;
    form.presignedUploadParams.url = sim.readyText("uploads", "storage");
    form.presignedUploadParams.fields = {
        {"key", "uploads/x/y.log"}, {"a\"b\r\nc", "v\xC3\xA4lue with \"quotes\""}, {"policy", "  spaced  "}};
    EXPECT_EQ(upload(form, file), std::nullopt);
    auto renamed = fileWith("we\"ird\rna\nme_x_y.log", "second");
    EXPECT_EQ(upload(form, renamed), std::nullopt);

    auto uploads = sim.uploads();
    ASSERT_EQ(uploads.size(), 2u);
    const auto &first = uploads[0];
    EXPECT_TRUE(first.find("defects")->ifArray()->empty()) << platform::foundation::writeJson(first);
    const auto &parts = *first.find("parts")->ifArray();
    ASSERT_EQ(parts.size(), 4u);
    std::map<std::string, std::string> fields;
    for (std::size_t i = 0; i < 3; ++i) {
        fields[text(parts[i], "name")] = decoded(parts[i]);
    }
    EXPECT_EQ(
        fields,
        (std::map<std::string, std::string>{
            {"key", "uploads/x/y.log"}, {"a%22b%0D%0Ac", "v\xC3\xA4lue with \"quotes\""}, {"policy", "  spaced  "}}));
    EXPECT_EQ(text(parts[3], "name"), "file") << "the file comes after every field";
    EXPECT_EQ(text(parts[3], "filename"), "client_app_1700000000.log");
    EXPECT_EQ(text(parts[3], "contentType"), "application/octet-stream");
    EXPECT_EQ(decoded(parts[3]), contents);
    const auto &second = *uploads[1].find("parts")->ifArray();
    EXPECT_EQ(text(second[3], "filename"), "we%22ird%0Dna%0Ame_x_y.log");
    EXPECT_EQ(decoded(second[3]), "second");

    const std::string prefix = "multipart/form-data; boundary=";
    std::string boundaries[2];
    for (int i = 0; i < 2; ++i) {
        std::string type = text(uploads[i], "contentType");
        ASSERT_EQ(type.rfind(prefix, 0), 0u);
        boundaries[i] = type.substr(prefix.size());
        EXPECT_TRUE(platform::foundation::Uuid::parse(boundaries[i])) << boundaries[i];
        std::string raw = platform::foundation::base64Decoded(text(uploads[i], "raw")).value_or("");
        EXPECT_EQ(raw.rfind("--" + boundaries[i] + "\r\n", 0), 0u);
        EXPECT_EQ(raw.substr(raw.size() - boundaries[i].size() - 6), "--" + boundaries[i] + "--\r\n");
    }
    EXPECT_NE(boundaries[0], boundaries[1]);

    form.presignedUploadParams.fields.clear();
    EXPECT_EQ(upload(form, file), std::nullopt);
    std::string raw = platform::foundation::base64Decoded(text(sim.uploads()[2], "raw")).value_or("");
    EXPECT_NE(
        raw.find("\r\nContent-Disposition: form-data; name=\"file\"; filename=\"client_app_1700000000.log\""
                 "\r\n"),
        std::string::npos);
    EXPECT_EQ(raw.find("Content-Disposition: form-data; name=\"file\""), raw.find("\r\n") + 2)
        << "a form without fields begins with the file part";
}

TEST_F(PresignedUploadTest, StorageAnswersAndAFileGoneBeforeItsUpload) {
    auto file = fileWith("a_b_c.log", "data");
    StowaPresignedPostResponse form;
    form.presignedUploadParams.url = sim.readyText("uploads", "storage");
    form.presignedUploadParams.fields = {{"key", "k"}};
    struct Case {
        const char *name;
        std::string answer;
        std::optional<NetworkError> error;
        std::string line;
    };
    const Case cases[] = {
        {"204", R"({"status": 204, "empty": true})", std::nullopt, ""},
        {"201 with a body", R"({"status": 201, "body": "<ok/>"})", std::nullopt, ""},
        {"403 with text",
         R"({"status": 403, "body": "AccessDenied", "contentType": "text/plain"})",
         NetworkError::httpError(403),
         "Failed to upload to Stowa. AccessDenied"},
        {"300", R"({"status": 300, "empty": true})", NetworkError::httpError(300), ""},
        {"cut",
         R"({"status": 200, "body": "partial answer", "cut": true})",
         NetworkError::Kind::unknownError,
         "Failed to upload to Stowa: "},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        uploadLog->clear();
        sim.script("POST", "/stowa/upload", "[" + c.answer + "]");
        EXPECT_EQ(upload(form, file), c.error);
        if (c.line.empty()) {
            EXPECT_TRUE(uploadLog->entries().empty()) << ::testing::PrintToString(uploadLog->lines());
        } else {
            EXPECT_TRUE(uploadLog->containsPrefix(Level::error, c.line))
                << ::testing::PrintToString(uploadLog->lines());
        }
    }

    const std::size_t posted = sim.uploads().size();
    std::filesystem::remove(file.url);
    sim.script("POST", "/stowa/upload", R"([{"status": 204, "empty": true}])");
    EXPECT_EQ(upload(form, file), NetworkError(NetworkError::Kind::unknownError)) << "never archived unsent";
    EXPECT_EQ(sim.uploads().size(), posted) << "nothing posted";

    form.presignedUploadParams.url = "not a url";
    std::optional<NetworkError> early;
    bool called = false;
    uploader->uploadFile(form, fileWith("a_b_c.log", "x"), [&](std::optional<NetworkError> e) {
        called = true;
        early = e;
    });
    EXPECT_TRUE(called) << "completes before returning";
    EXPECT_EQ(early, NetworkError(NetworkError::Kind::unknownError));
    EXPECT_TRUE(uploadLog->contains(Level::error, "no postUrl in presignPostResponse not a url"));
}

} // namespace

// The wire formats against the libraries beneath them, each pair (or trio) timed in turns inside one benchmark so
// that the ratios ("vs_...": our time over the peer's) come from one run on the same noisy machine. Ours read and
// write as the generated clients do, through the reader and writer interfaces into and out of records; the peers
// do the same work with their own trees.
//   JSON: a 4 KiB token answer and a 200 KiB list of records, read (ours; nlohmann-json's parse and walk;
//         RapidJSON's) and written (ours; nlohmann-json's tree and dump; RapidJSON's writer).
//   XML:  the list of records read (ours; libxml2's xmlReadMemory and a walk) and written (ours; a libxml2 tree
//         and xmlNodeDump).
//   CBOR: the list of records read (ours; libcbor's cbor_load and a walk) and written (ours; libcbor items and
//         cbor_serialize_alloc).
#include "clientruntime/ReadingClosures.h"
#include "clientruntime/WritingClosures.h"
#include "clientruntime/cbor/Reader.h"
#include "clientruntime/cbor/Writer.h"
#include "clientruntime/json/Reader.h"
#include "clientruntime/json/Writer.h"
#include "clientruntime/xml/Reader.h"
#include "clientruntime/xml/Writer.h"

#include <benchmark/benchmark.h>
#include <cbor.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <nlohmann/json.hpp>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <charconv>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace clientruntime {
namespace {

using Clock = std::chrono::steady_clock;

// Runs |ours| and each peer in turn every iteration; counters give each one's microseconds, our time over each
// peer's, and "ratio", the first peer's time over ours.
template <typename Ours, typename... Peers>
void inTurns(benchmark::State &state, const std::vector<std::string> &peerNames, Ours &&ours, Peers &&...peers) {
    // Totals over all iterations. A slow spell of the machine tends to hit ours and the peers
    // alike, which keeps the ratios steadier than separate runs would.
    std::chrono::nanoseconds oursTime{0};
    // One slot per peer function, in argument order. The names must come in the same order and be
    // no more numerous than the functions, because the loop over names below indexes this vector.
    // At least one peer is needed, as slot 0 feeds the ratio.
    std::vector<std::chrono::nanoseconds> peerTimes(sizeof...(Peers), std::chrono::nanoseconds{0});
    for (auto _ : state) {
        auto t0 = Clock::now();
        ours();
        oursTime += Clock::now() - t0;
        // Starts again in every iteration. The fold over the comma operator runs the peers from
        // left to right, so the counter always pairs a peer with its own slot.
        std::size_t i = 0;
        (
            [&] {
                const auto start = Clock::now();
                peers();
                peerTimes[i++] += Clock::now() - start;
            }(),
            ...);
    }
    const auto n = static_cast<double>(state.iterations());
    // Throughput against the first peer, as the other benchmarks give it (above 1: ours is faster).
    state.counters["ratio"] =
        oursTime.count() > 0 ? static_cast<double>(peerTimes[0].count()) / static_cast<double>(oursTime.count()) : 0;
    // Nanoseconds over iterations over 1000: a total of 5,000,000 ns in 100 iterations gives 50
    // microseconds.
    state.counters["ours_us"] = static_cast<double>(oursTime.count()) / n / 1000.0;
    // These quotients are the inverse of "ratio". With ours at 20 and the first peer at 30
    // microseconds, "ratio" is 1.5 and that peer's "vs_" is about 0.67. A total of zero gives 0
    // instead of a division by zero.
    for (std::size_t i = 0; i < peerNames.size(); ++i) {
        state.counters[peerNames[i] + "_us"] = static_cast<double>(peerTimes[i].count()) / n / 1000.0;
        state.counters["vs_" + peerNames[i]] =
            peerTimes[i].count() > 0 ? static_cast<double>(oursTime.count()) / static_cast<double>(peerTimes[i].count())
                                     : 0;
    }
}

// Mixes texts, a floating-point number, a flag, an integer and a nested list, so each format has
// to handle all of these in every record.
struct Record {
    std::string id;
    std::string name;
    double score = 0;
    bool active = false;
    std::int64_t created = 0;
    std::vector<std::string> tags;
};

// The fixed seed makes the same records in every run. The order of the draws matters: id, then
// score, then three tags, so a new draw in between changes all that follows.
std::vector<Record> records(std::size_t count) {
    std::mt19937 random(20);
    std::vector<Record> out;
    for (std::size_t i = 0; i < count; ++i) {
        Record r;
        r.id = "rec-" + std::to_string(random());
        r.name = "Record number " + std::to_string(i) + " of the list";
        // Dividing by 7 gives mostly long fractions, which makes the formats print and parse many
        // digits. Now and then the result is a whole number.
        r.score = static_cast<double>(random()) / 7.0;
        // True for records 0, 3, 6 and so on, so both values occur.
        r.active = i % 3 == 0;
        r.created = 1515531081 + static_cast<std::int64_t>(i);
        for (int t = 0; t < 3; ++t) {
            r.tags.push_back("tag-" + std::to_string(random() % 1000));
        }
        out.push_back(std::move(r));
    }
    return out;
}

// About 200 KiB of JSON, the XML and CBOR of the same records somewhat larger and smaller.
const std::vector<Record> &manyRecords() {
    // Built on the first call and then shared by all the benchmarks over the list, so the formats
    // are measured on the same records. The first call comes before the timed loops.
    static const std::vector<Record> all = records(1600);
    return all;
}

// The generated serialisers' shape, over any format.
template <typename W> void writeRecord(const Record &r, W &writer) {
    // These keys are a contract with the readers below, ours and the peers', which look the values
    // up by the same names.
    writer["id"]->writeString(r.id);
    writer["name"]->writeString(r.name);
    writer["score"]->writeDouble(r.score);
    writer["active"]->writeBool(r.active);
    writer["created"]->writeInt(r.created);
    // With these arguments the XML form wraps the tags in an element of their own, with one child
    // per tag; the libxml2 code reads and builds that nesting by hand.
    writer["tags"]->writeList(r.tags, WritingClosures::writeString<W>, "member", false);
}

// The root is an empty name for JSON and CBOR and "Answer" for XML. The list itself always sits
// under "Items".
template <typename W> Data writeRecords(const std::vector<Record> &all, const typename W::NodeInfo &root) {
    return write<W>(all, root, [](const std::vector<Record> &items, W &writer) {
        writer["Items"]->writeList(items, writeRecord<W>, "member", false);
    });
}

// Throws when the node has no content, so an empty list entry ends the run with an error instead
// of passing as a record of default values.
template <typename R> Record readRecord(const R &reader) {
    if (!reader.hasContent()) {
        throw ReaderError::requiredValueNotPresent();
    }
    Record r;
    r.id = readString(*reader["id"]);
    r.name = readString(*reader["name"]);
    r.score = readDouble(*reader["score"]);
    r.active = readBool(*reader["active"]);
    r.created = readInt(*reader["created"]);
    r.tags = readList(*reader["tags"], ReadingClosures::readString<R>, "member", false);
    return r;
}

// The closure is given the root reader and returns finished records, so the time of this call
// covers parsing as well as the copying into records.
template <typename R> std::vector<Record> readRecords(const Data &data) {
    return readFrom<R>(data, [](const R &root) { return readList(*root["Items"], readRecord<R>, "member", false); });
}

// --- JSON

struct TokenAnswer {
    // The peers fill this struct by position, so the order here counts: access, id, refresh, type,
    // then the expiry. Swapping two of the texts would still compile and mix up the tokens.
    std::string accessToken, idToken, refreshToken, tokenType;
    std::int64_t expiresIn = 0;
};

// The three tokens add up to 3800 characters; with the keys and the short fields that makes the
// answer of about 4 KiB.
TokenAnswer tokenAnswer() {
    std::mt19937 random(4);
    // Every call draws from the same generator. The braced list at the end evaluates its elements
    // from left to right, so the tokens are the same in each run.
    auto token = [&](std::size_t length) {
        // Exactly 64 characters, so the remainder by 64 reaches each of them and never the
        // terminator. None of them needs escaping in JSON.
        static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
        std::string text;
        for (std::size_t i = 0; i < length; ++i) {
            // A dot falls on index 299, 599 and so on, four of them in 1200 characters, and takes
            // no random draw.
            text += i % 300 == 299 ? '.' : kAlphabet[random() % 64];
        }
        return text;
    };
    return TokenAnswer{token(1200), token(1500), token(1100), "Bearer", 3600};
}

Data tokenAnswerJSON(const TokenAnswer &answer) {
    return write<json::Writer>(answer, "", [](const TokenAnswer &a, json::Writer &w) {
        // Kept in a variable so that the five fields are written beneath one and the same node.
        const auto result = w["AuthenticationResult"];
        (*result)["AccessToken"]->writeString(a.accessToken);
        (*result)["ExpiresIn"]->writeInt(a.expiresIn);
        (*result)["IdToken"]->writeString(a.idToken);
        (*result)["RefreshToken"]->writeString(a.refreshToken);
        (*result)["TokenType"]->writeString(a.tokenType);
        // An empty map is written too, as the peers also write an empty object under this key.
        w["ChallengeParameters"]->writeMap(
            std::map<std::string, std::string>{}, WritingClosures::writeString<json::Writer>, "key", "value", false);
    });
}

// One overload per parser's tree, all named alike and all copying the five fields into the same
// struct. The challenge parameters are skipped in each.
TokenAnswer readTokenAnswer(const json::Reader &root) {
    const json::Reader &result = *root["AuthenticationResult"];
    TokenAnswer a;
    a.accessToken = readString(*result["AccessToken"]);
    a.expiresIn = readInt(*result["ExpiresIn"]);
    a.idToken = readString(*result["IdToken"]);
    a.refreshToken = readString(*result["RefreshToken"]);
    a.tokenType = readString(*result["TokenType"]);
    return a;
}

// The fields stand in the struct's order, not in the order of the JSON, so ExpiresIn comes last. A
// missing key or a value of another type throws.
TokenAnswer readTokenAnswer(const nlohmann::json &root) {
    const nlohmann::json &result = root.at("AuthenticationResult");
    return TokenAnswer{
        result.at("AccessToken").get<std::string>(),
        result.at("IdToken").get<std::string>(),
        result.at("RefreshToken").get<std::string>(),
        result.at("TokenType").get<std::string>(),
        result.at("ExpiresIn").get<std::int64_t>()};
}

// The texts are copied into strings of their own, so the answer does not depend on the document
// after the call. GetString is read up to its terminator, which suits tokens without zero
// characters.
TokenAnswer readTokenAnswer(const rapidjson::Value &root) {
    const rapidjson::Value &result = root["AuthenticationResult"];
    return TokenAnswer{
        result["AccessToken"].GetString(),
        result["IdToken"].GetString(),
        result["RefreshToken"].GetString(),
        result["TokenType"].GetString(),
        result["ExpiresIn"].GetInt64()};
}

// A plain overload is preferred to the readRecord template for this argument type, so the
// template's reader interface is not asked of the nlohmann tree.
Record readRecord(const nlohmann::json &j) {
    Record r;
    r.id = j.at("id").get<std::string>();
    r.name = j.at("name").get<std::string>();
    r.score = j.at("score").get<double>();
    r.active = j.at("active").get<bool>();
    r.created = j.at("created").get<std::int64_t>();
    for (const auto &tag : j.at("tags")) {
        r.tags.push_back(tag.get<std::string>());
    }
    return r;
}

// GetDouble accepts any number, so a score written without a fraction is read as well, while
// GetInt64 needs an integer that fits.
Record readRecord(const rapidjson::Value &v) {
    Record r;
    r.id = v["id"].GetString();
    r.name = v["name"].GetString();
    r.score = v["score"].GetDouble();
    r.active = v["active"].GetBool();
    r.created = v["created"].GetInt64();
    for (const auto &tag : v["tags"].GetArray()) {
        r.tags.push_back(tag.GetString());
    }
    return r;
}

// The peer functions of every JSON benchmark must follow this order. The first name is the one
// "ratio" refers to, here nlohmann.
const std::vector<std::string> kJSONPeers = {"nlohmann", "rapidjson"};

void BM_JSONReadTokenAnswer(benchmark::State &state) {
    // Encoded once before the loop, so the reading times do not include any writing.
    const Data data = tokenAnswerJSON(tokenAnswer());
    inTurns(
        state,
        kJSONPeers,
        [&] {
            // The lambda picks the overload: readTokenAnswer names several functions and could not
            // be passed on its own to be deduced.
            benchmark::DoNotOptimize(
                readFrom<json::Reader>(data, [](const json::Reader &r) { return readTokenAnswer(r); }));
        },
        [&] { benchmark::DoNotOptimize(readTokenAnswer(nlohmann::json::parse(data.begin(), data.end()))); },
        [&] {
            // A new document for every pass. Its allocation and its destruction at the end of the
            // lambda both count towards the peer's time.
            rapidjson::Document document;
            // Parses by length, as the data carries no terminator.
            document.Parse(reinterpret_cast<const char *>(data.data()), data.size());
            benchmark::DoNotOptimize(readTokenAnswer(document));
        });
    // Counts the input once per iteration although three readers go through it, so the reported
    // rate covers one round of all three. The figures for each reader are in the counters.
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(data.size()));
}
BENCHMARK(BM_JSONReadTokenAnswer);

void BM_JSONReadRecords(benchmark::State &state) {
    // The input of all three readers comes from our own writer, so they parse the same bytes.
    const Data data = writeRecords<json::Writer>(manyRecords(), "");
    inTurns(
        state,
        kJSONPeers,
        [&] { benchmark::DoNotOptimize(readRecords<json::Reader>(data)); },
        [&] {
            // Parses the complete tree first and then walks it, so tree and records exist side by
            // side until the lambda ends.
            const nlohmann::json root = nlohmann::json::parse(data.begin(), data.end());
            std::vector<Record> out;
            for (const auto &item : root.at("Items")) {
                out.push_back(readRecord(item));
            }
            benchmark::DoNotOptimize(out);
        },
        [&] {
            // As with the other peer, the document's whole life lies inside the timed lambda.
            rapidjson::Document document;
            document.Parse(reinterpret_cast<const char *>(data.data()), data.size());
            std::vector<Record> out;
            for (const auto &item : document["Items"].GetArray()) {
                out.push_back(readRecord(item));
            }
            benchmark::DoNotOptimize(out);
        });
    // The size of the encoded list, which allows the formats to be compared by bytes as well as by
    // time.
    state.counters["bytes"] = static_cast<double>(data.size());
}
BENCHMARK(BM_JSONReadRecords);

void BM_JSONWriteTokenAnswer(benchmark::State &state) {
    // Made outside the timed functions; each writer starts from the same finished struct.
    const TokenAnswer answer = tokenAnswer();
    inTurns(
        state,
        kJSONPeers,
        [&] { benchmark::DoNotOptimize(tokenAnswerJSON(answer)); },
        [&] {
            nlohmann::json root;
            // A braced list of pairs that each begin with a text becomes a JSON object here, not
            // an array.
            root["AuthenticationResult"] = {
                {"AccessToken", answer.accessToken},
                {"ExpiresIn", answer.expiresIn},
                {"IdToken", answer.idToken},
                {"RefreshToken", answer.refreshToken},
                {"TokenType", answer.tokenType}};
            // Set explicitly to an object, because a value left at its default would be dumped as
            // null.
            root["ChallengeParameters"] = nlohmann::json::object();
            benchmark::DoNotOptimize(root.dump());
        },
        [&] {
            // This peer writes straight into the buffer and builds no tree. The caller is
            // responsible for the structure: each key is followed by one value, and every start
            // needs its end.
            rapidjson::StringBuffer buffer;
            rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
            writer.StartObject();
            writer.Key("AuthenticationResult");
            writer.StartObject();
            writer.Key("AccessToken");
            // Passing the length saves a search for the terminator. The cast is there because
            // RapidJSON counts in its own size type, narrower than size_t by default.
            writer.String(answer.accessToken.c_str(), static_cast<rapidjson::SizeType>(answer.accessToken.size()));
            writer.Key("ExpiresIn");
            writer.Int64(answer.expiresIn);
            writer.Key("IdToken");
            writer.String(answer.idToken.c_str(), static_cast<rapidjson::SizeType>(answer.idToken.size()));
            writer.Key("RefreshToken");
            writer.String(answer.refreshToken.c_str(), static_cast<rapidjson::SizeType>(answer.refreshToken.size()));
            writer.Key("TokenType");
            writer.String(answer.tokenType.c_str(), static_cast<rapidjson::SizeType>(answer.tokenType.size()));
            writer.EndObject();
            writer.Key("ChallengeParameters");
            writer.StartObject();
            writer.EndObject();
            writer.EndObject();
            // Copies the text out so that this peer, like dump, ends with a string that owns its
            // characters.
            benchmark::DoNotOptimize(std::string(buffer.GetString(), buffer.GetSize()));
        });
}
BENCHMARK(BM_JSONWriteTokenAnswer);

// Each function turns the same records into a complete JSON text, with the list under "Items".
void BM_JSONWriteRecords(benchmark::State &state) {
    const std::vector<Record> &all = manyRecords();
    inTurns(
        state,
        kJSONPeers,
        [&] { benchmark::DoNotOptimize(writeRecords<json::Writer>(all, "")); },
        [&] {
            // Starts as an array so that it would be dumped as [] even without records; a default
            // value would give null.
            nlohmann::json items = nlohmann::json::array();
            for (const Record &r : all) {
                // nlohmann's default object keeps its keys sorted, so the fields come out as
                // active, created, id and so on. The content matches the other writers' but the
                // byte order does not.
                items.push_back(
                    {{"id", r.id},
                     {"name", r.name},
                     {"score", r.score},
                     {"active", r.active},
                     {"created", r.created},
                     {"tags", r.tags}});
            }
            nlohmann::json root;
            // Moved, since copying the finished tree of 1600 records would be charged to this
            // peer.
            root["Items"] = std::move(items);
            benchmark::DoNotOptimize(root.dump());
        },
        [&] {
            rapidjson::StringBuffer buffer;
            rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
            // Wraps the length and the cast for the values; the keys are short literals and are
            // passed without a length.
            auto string = [&](const std::string &s) {
                writer.String(s.c_str(), static_cast<rapidjson::SizeType>(s.size()));
            };
            writer.StartObject();
            writer.Key("Items");
            writer.StartArray();
            for (const Record &r : all) {
                writer.StartObject();
                writer.Key("id");
                string(r.id);
                writer.Key("name");
                string(r.name);
                writer.Key("score");
                writer.Double(r.score);
                writer.Key("active");
                writer.Bool(r.active);
                writer.Key("created");
                writer.Int64(r.created);
                writer.Key("tags");
                writer.StartArray();
                for (const std::string &tag : r.tags) {
                    string(tag);
                }
                writer.EndArray();
                writer.EndObject();
            }
            writer.EndArray();
            writer.EndObject();
            benchmark::DoNotOptimize(std::string(buffer.GetString(), buffer.GetSize()));
        });
}
BENCHMARK(BM_JSONWriteRecords);

// --- XML

std::string directText(const xmlNode *node) {
    // Joins the direct text children only, because a parser may split one text over several nodes.
    // Text inside nested elements is left out, and an element without text gives an empty string.
    std::string text;
    for (const xmlNode *child = node->children; child != nullptr; child = child->next) {
        if (child->type == XML_TEXT_NODE && child->content != nullptr) {
            text += reinterpret_cast<const char *>(child->content);
        }
    }
    return text;
}

// Gives the first element child of that name, or null. Names are compared without any namespace
// prefix. The benchmark uses the result without a test for null, so the input must hold every
// element it asks for.
const xmlNode *childNamed(const xmlNode *node, const char *name) {
    for (const xmlNode *child = node->children; child != nullptr; child = child->next) {
        if (child->type == XML_ELEMENT_NODE && std::strcmp(reinterpret_cast<const char *>(child->name), name) == 0) {
            return child;
        }
    }
    return nullptr;
}

void BM_XMLReadRecords(benchmark::State &state) {
    const Data data = writeRecords<xml::Writer>(manyRecords(), "Answer");
    inTurns(
        state,
        {"libxml2"},
        [&] { benchmark::DoNotOptimize(readRecords<xml::Reader>(data)); },
        [&] {
            // The flags keep the parser off the network and its messages off the error output. The
            // length goes in as an int, which is ample for this list.
            xmlDoc *doc = xmlReadMemory(
                reinterpret_cast<const char *>(data.data()),
                static_cast<int>(data.size()),
                "",
                "UTF-8",
                XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
            std::vector<Record> out;
            // Takes every child of "Items" for a record without looking at its type or name. That
            // holds only as long as the input has no whitespace between the elements, since it
            // would appear as text nodes.
            for (const xmlNode *item = childNamed(xmlDocGetRootElement(doc), "Items")->children; item != nullptr;
                 item = item->next) {
                Record r;
                r.id = directText(childNamed(item, "id"));
                r.name = directText(childNamed(item, "name"));
                // The text is converted by hand, as libxml2 delivers characters only; our reader's
                // time includes the same kind of conversion.
                r.score = std::strtod(directText(childNamed(item, "score")).c_str(), nullptr);
                r.active = directText(childNamed(item, "active")) == "true";
                r.created = std::strtoll(directText(childNamed(item, "created")).c_str(), nullptr, 10);
                for (const xmlNode *tag = childNamed(item, "tags")->children; tag != nullptr; tag = tag->next) {
                    r.tags.push_back(directText(tag));
                }
                out.push_back(std::move(r));
            }
            // The records hold copies of all their texts, so the tree can go before they are used.
            // Freeing it is part of the measured time.
            xmlFreeDoc(doc);
            benchmark::DoNotOptimize(out);
        });
    state.counters["bytes"] = static_cast<double>(data.size());
}
BENCHMARK(BM_XMLReadRecords);

void BM_XMLWriteRecords(benchmark::State &state) {
    const std::vector<Record> &all = manyRecords();
    inTurns(
        state,
        {"libxml2"},
        [&] { benchmark::DoNotOptimize(writeRecords<xml::Writer>(all, "Answer")); },
        [&] {
            // Builds the whole tree in memory first and turns it into text afterwards.
            xmlDoc *doc = xmlNewDoc(nullptr);
            xmlNode *root = xmlNewDocNode(doc, nullptr, BAD_CAST "Answer", nullptr);
            // Attaching the root makes the document own it, so that freeing the document releases
            // every node added below.
            xmlDocSetRootElement(doc, root);
            xmlNode *items = xmlNewChild(root, nullptr, BAD_CAST "Items", nullptr);
            for (const Record &r : all) {
                xmlNode *member = xmlNewChild(items, nullptr, BAD_CAST "member", nullptr);
                auto text = [&](const char *name, const std::string &value) {
                    // xmlNewTextChild escapes characters such as & and <. xmlNewChild would take
                    // its content as already escaped, which is why it is used only for elements
                    // without text.
                    xmlNewTextChild(member, nullptr, BAD_CAST name, BAD_CAST value.c_str());
                };
                text("id", r.id);
                text("name", r.name);
                // The shortest form that reads back to the same double takes at most 24
                // characters. The range passed to to_chars stops one short of the array because
                // to_chars adds no terminator, and the assignment then needs room for it.
                char score[32];
                *std::to_chars(score, score + sizeof score - 1, r.score).ptr = '\0';
                text("score", score);
                // The same words the reading side compares with.
                text("active", r.active ? "true" : "false");
                text("created", std::to_string(r.created));
                xmlNode *tags = xmlNewChild(member, nullptr, BAD_CAST "tags", nullptr);
                for (const std::string &tag : r.tags) {
                    xmlNewTextChild(tags, nullptr, BAD_CAST "member", BAD_CAST tag.c_str());
                }
            }
            xmlBuffer *buffer = xmlBufferCreate();
            // Dumps from the root element, so no XML declaration is written. The last argument
            // turns formatting off, which leaves no whitespace between the elements.
            xmlNodeDump(buffer, doc, root, 0, 0);
            // The text is copied by its length while the buffer still exists; the buffer and the
            // tree are released right after.
            benchmark::DoNotOptimize(
                std::string(reinterpret_cast<const char *>(xmlBufferContent(buffer)), xmlBufferLength(buffer)));
            xmlBufferFree(buffer);
            xmlFreeDoc(doc);
        });
}
BENCHMARK(BM_XMLWriteRecords);

// --- CBOR

const cbor_item_t *mapValue(const cbor_item_t *map, const char *key) {
    // CBOR texts have no terminator, so the key's length is measured once and compared before the
    // bytes are.
    const std::size_t length = std::strlen(key);
    const cbor_pair *pairs = cbor_map_handle(map);
    // A linear search that gives the first match, or null if there is none. The keys have to be
    // texts of definite length, as the handle and length are read directly. The result still
    // belongs to the map.
    for (std::size_t i = 0; i < cbor_map_size(map); ++i) {
        const cbor_item_t *k = pairs[i].key;
        if (cbor_string_length(k) == length && std::memcmp(cbor_string_handle(k), key, length) == 0) {
            return pairs[i].value;
        }
    }
    return nullptr;
}

// Copies by length, so the string outlives the item. The item must be a text held in one piece,
// not in chunks.
std::string cborText(const cbor_item_t *item) {
    return std::string(reinterpret_cast<const char *>(cbor_string_handle(item)), cbor_string_length(item));
}

// CBOR stores a negative integer as the unsigned n in -1 - n, and cbor_get_int gives that n. For
// -5 it gives 4, and -1 - 4 is -5 again.
std::int64_t cborInteger(const cbor_item_t *item) {
    const auto value = static_cast<std::int64_t>(cbor_get_int(item));
    return cbor_isa_negint(item) ? -1 - value : value;
}

void BM_CBORReadRecords(benchmark::State &state) {
    // As for the other formats, the input is written once by our own writer before the timing
    // starts.
    const Data data = writeRecords<cbor::Writer>(manyRecords(), "");
    inTurns(
        state,
        {"libcbor"},
        [&] { benchmark::DoNotOptimize(readRecords<cbor::Reader>(data)); },
        [&] {
            cbor_load_result result;
            cbor_item_t *root = cbor_load(data.data(), data.size(), &result);
            std::vector<Record> out;
            // This pointer and those found below it are borrowed from the root, so none of them is
            // released on its own, and none may be used after the root is gone.
            const cbor_item_t *items = mapValue(root, "Items");
            for (std::size_t i = 0; i < cbor_array_size(items); ++i) {
                const cbor_item_t *item = cbor_array_handle(items)[i];
                Record r;
                r.id = cborText(mapValue(item, "id"));
                r.name = cborText(mapValue(item, "name"));
                const cbor_item_t *score = mapValue(item, "score");
                // Accepts a score in either form, since a whole number such as 14 / 7 may be
                // encoded as an integer rather than a float.
                r.score = cbor_is_float(score) ? cbor_float_get_float(score) : static_cast<double>(cborInteger(score));
                r.active = cbor_get_bool(mapValue(item, "active"));
                r.created = cborInteger(mapValue(item, "created"));
                const cbor_item_t *tags = mapValue(item, "tags");
                for (std::size_t t = 0; t < cbor_array_size(tags); ++t) {
                    r.tags.push_back(cborText(cbor_array_handle(tags)[t]));
                }
                out.push_back(std::move(r));
            }
            // Drops the only reference held here, which frees the whole tree. The records own
            // their data by now.
            cbor_decref(&root);
            benchmark::DoNotOptimize(out);
        });
    state.counters["bytes"] = static_cast<double>(data.size());
}
BENCHMARK(BM_CBORReadRecords);

void BM_CBORWriteRecords(benchmark::State &state) {
    const std::vector<Record> &all = manyRecords();
    inTurns(
        state,
        {"libcbor"},
        [&] { benchmark::DoNotOptimize(writeRecords<cbor::Writer>(all, "")); },
        [&] {
            // A newly built item starts with one reference and adding it to the map takes another.
            // cbor_move gives up the first without freeing the item, so the map is left as sole
            // owner and releasing the root releases everything.
            auto add = [](cbor_item_t *map, const char *key, cbor_item_t *value) {
                cbor_map_add(map, cbor_pair{cbor_move(cbor_build_string(key)), cbor_move(value)});
            };
            auto text = [](const std::string &s) { return cbor_build_stringn(s.data(), s.size()); };
            // A definite array must know its size in advance, and pushing more items than that
            // fails.
            cbor_item_t *items = cbor_new_definite_array(all.size());
            for (const Record &r : all) {
                // An indefinite map grows as pairs are added and is closed in the output by a
                // break byte instead of starting with a count.
                cbor_item_t *item = cbor_new_indefinite_map();
                add(item, "id", text(r.id));
                add(item, "name", text(r.name));
                // Always the 8-byte form, so no score loses precision.
                add(item, "score", cbor_build_float8(r.score));
                add(item, "active", cbor_build_bool(r.active));
                // The cast keeps the value because the creation times here are all positive; a
                // negative number would need libcbor's separate item for negative integers.
                add(item, "created", cbor_build_uint64(static_cast<std::uint64_t>(r.created)));
                cbor_item_t *tags = cbor_new_definite_array(r.tags.size());
                for (const std::string &tag : r.tags) {
                    // Same ownership rule as in add: the array takes its own reference and
                    // cbor_move gives up ours.
                    cbor_array_push(tags, cbor_move(text(tag)));
                }
                // Hands the filled array over to the map, which owns it from here on.
                add(item, "tags", tags);
                cbor_array_push(items, cbor_move(item));
            }
            cbor_item_t *root = cbor_new_indefinite_map();
            add(root, "Items", items);
            unsigned char *buffer = nullptr;
            std::size_t size = 0;
            // The library allocates the buffer and returns the number of bytes written. Using that
            // result keeps the call from being optimised away.
            benchmark::DoNotOptimize(cbor_serialize_alloc(root, &buffer, &size));
            // The buffer does not belong to the item tree, so it is freed separately from the
            // root.
            std::free(buffer);
            cbor_decref(&root);
        });
}
BENCHMARK(BM_CBORWriteRecords);

} // namespace
} // namespace clientruntime

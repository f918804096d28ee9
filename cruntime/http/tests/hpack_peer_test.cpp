// HPACK against two independent implementations: random header lists (every compression hint, every Huffman mode,
// table-size updates between blocks) encoded by us and decoded by python3-hpack and by libnghttp2's inflater, and
// lists encoded by their encoders decoded by us. After every block both sides' dynamic tables must agree.
#include "hpack_support.h"

#include <nghttp2/nghttp2.h>

#include "platform/testing/Python.h"

#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace httptest::hpackpeer {

using httptest::errorName;
using httptest::Field;
using httptest::Fields;
using httptest::hex;
using httptest::HpackDecoderDriver;
using httptest::HpackEncoderDriver;
using httptest::unhex;

// Blocks per test. They all pass through one encoder and one decoder, so a table that drifts in
// one block also spoils the blocks after it.
constexpr size_t kBlocks = 300;
// The largest table either peer is told it may use; updates stay within it.
constexpr uint32_t kMaxTableSize = 8192;
// HPACK counts an entry as name plus value plus 32 bytes. So 0 empties the table, 64 holds a
// single entry with at most 32 bytes of name and value, and the larger sizes let entries pile up
// before eviction starts.
const size_t kTableSizes[] = {0, 64, 256, 1000, 4096, kMaxTableSize};

// Header lists shaped like real ones: pseudo-headers first, names from the static table and made up, values from
// empty to 1500 bytes, some of them repeated so that the dynamic table is used, and any byte but NUL, CR and LF.
class RandomLists {
public:
    // A fixed seed repeats the same lists on each run with the same standard library. The order of
    // the calls matters too, because every pick advances the one generator.
    explicit RandomLists(uint32_t seed) : gen_(seed) {}

    // Builds one list and remembers its ordinary fields for later calls. The result can be empty:
    // no pseudo-header chosen, a count of 0 and no repeats. The tests must therefore cope with a
    // block that carries no field.
    Fields next() {
        static const char *pseudo[] = {":method", ":scheme", ":authority", ":path", ":status"};
        static const char *names[] = {
            "accept-encoding",
            "user-agent",
            "cookie",
            "content-type",
            "authorization",
            "x-kexo-date",
            "cache-control",
            "content-length",
            "set-cookie",
            "accept",
            "x-request-id",
            "etag"};
        Fields fields;
        // Gives 0 to 11 ordinary fields; the repeats below come on top of that.
        size_t count = pick(12);
        for (const char *name : pseudo) {
            // Each pseudo-header has its own one in three chance, so a list may mix :method with
            // :status. HPACK does not judge such combinations, it only carries the fields.
            if (pick(3) == 0)
                fields.push_back({name, value(), compression()});
        }
        for (size_t i = 0; i < count; ++i) {
            // One name in three is made up, which forces a literal name on its first use; the
            // others come from the fixed list.
            std::string name = pick(3) == 0 ? token() : names[pick(std::size(names))];
            fields.push_back({name, value(), compression()});
        }
        // Repeats of earlier fields find their entries in the table.
        if (!previous_.empty() && pick(2) == 0) {
            // The copies keep the compression hint of the original. They cannot be pseudo-headers,
            // since previous_ holds none, so pseudo-headers still come first in the list.
            for (size_t i = 0; i < 3; ++i)
                fields.push_back(previous_[pick(previous_.size())]);
        }
        // Recorded after the repeats were drawn, so a list never repeats its own new fields, while
        // a field that was repeated is stored again and becomes likelier to return. Reading the
        // first character is fine because no generated name is empty.
        for (const auto &f : fields)
            if (f.name[0] != ':')
                previous_.push_back(f);
        return fields;
    }
    tazu_hpack_huffman_mode huffmanMode() { return static_cast<tazu_hpack_huffman_mode>(pick(3)); }
    // Sizes the peer announces before a block: none, one, or two (the encoder sends the smallest, then the last).
    std::vector<size_t> tableSizes() {
        std::vector<size_t> sizes;
        // One block in five is preceded by a size change, and half of those by two. With two sizes
        // such as 0 and then 4096 the peer has to see the 0 as well, or it would keep entries that
        // the encoder has dropped.
        if (pick(5) == 0) {
            sizes.push_back(kTableSizes[pick(std::size(kTableSizes))]);
            if (pick(2) == 0)
                sizes.push_back(kTableSizes[pick(std::size(kTableSizes))]);
        }
        return sizes;
    }
    // Uniform over 0 to n - 1, as the distribution includes both ends. n must not be 0, since n -
    // 1 would wrap to the largest size_t; that is why next() checks previous_ for emptiness first.
    size_t pick(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(gen_); }

private:
    tazu_http_header_compression compression() {
        // Of ten outcomes, 0 to 5 allow caching, 6 and 7 forbid it, and 8 and 9 also forbid it to
        // anyone who forwards the field.
        size_t r = pick(10);
        return r < 6 ? TAZU_HTTP_HEADER_COMPRESSION_USE_CACHE
                     : (r < 8 ? TAZU_HTTP_HEADER_COMPRESSION_NO_CACHE : TAZU_HTTP_HEADER_COMPRESSION_NO_FORWARD_CACHE);
    }
    std::string token() {
        static const char chars[] = "abcdefghijklmnopqrstuvwxyz0123456789-_";
        // 1 to 20 characters, never empty, and with no colon in the alphabet a token cannot pass
        // for a pseudo-header.
        std::string t(1 + pick(20), 'x');
        // sizeof counts the terminating NUL of the literal, hence the - 1.
        for (auto &c : t)
            c = chars[pick(sizeof(chars) - 1)];
        return t;
    }
    std::string value() {
        static const char *common[] = {"", "GET", "/", "https", "gzip, deflate", "200", "application/json"};
        if (pick(4) == 0)
            return common[pick(std::size(common))];
        // One value in ten is long, 200 to 1499 bytes; the others have 0 to 59. Several long
        // values together exceed the smaller table sizes and force evictions.
        size_t length = pick(10) == 0 ? 200 + pick(1300) : pick(60);
        std::string v(length, 'v');
        for (auto &c : v) {
            // Mostly text, now and then a high byte; never a byte a header list would refuse.
            int b = pick(20) == 0 ? 0x80 + static_cast<int>(pick(0x80)) : 0x20 + static_cast<int>(pick(0x5F));
            // The two ranges are 0x80 to 0xFF and 0x20 to 0x7E, so control characters, tab and DEL
            // do not occur.
            c = static_cast<char>(b);
        }
        // Header lists trim spaces and tabs at the ends.
        while (!v.empty() && (v.back() == ' '))
            v.pop_back();
        // Only spaces need trimming because no tab is generated. Without this the tests would
        // compare the untrimmed original with what the list kept, and fail. A value made of spaces
        // alone ends up empty.
        while (!v.empty() && (v.front() == ' '))
            v.erase(v.begin());
        return v;
    }

    std::mt19937 gen_;
    Fields previous_;
};

bool neverIndexed(const Field &f) {
    // This hint stands for HPACK's never-indexed literal, the one form whose marking a decoder can
    // report back. NO_CACHE does not count here.
    return f.compression == TAZU_HTTP_HEADER_COMPRESSION_NO_FORWARD_CACHE;
}

std::vector<std::string> lines(const std::string &text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    // getline drops the newline and yields nothing after the last one, so the number of elements
    // equals the number of lines printed.
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

std::vector<std::string> words(const std::string &line) {
    std::vector<std::string> out;
    std::istringstream in(line);
    // Splitting on runs of white space would lose an empty field, which is why the scripts print
    // "-" for one. "H 61 - 0" gives four words, and unhex turns the "-" back into an empty string.
    for (std::string w; in >> w;)
        out.push_back(w);
    return out;
}

// What follows the first word of a line.
std::string rest(const std::string &line) {
    // For "T 61:62 63:64" the result is "61:62 63:64". An empty table is printed as "T" and a
    // space, which gives "", the same as tableText for no entries.
    size_t space = line.find(' ');
    if (space == std::string::npos)
        return {};
    std::string r = line.substr(space + 1);
    while (!r.empty() && r.back() == ' ')
        r.pop_back();
    return r;
}

// "name:value" per entry, hex, newest first.
std::string tableText(const Fields &table) {
    // Must match the text that the Python scripts build for their T line: an entry a with value b
    // becomes "61:62", and single spaces separate the entries.
    std::string out;
    for (const auto &f : table)
        out += (out.empty() ? "" : " ") + hex(f.name) + ":" + hex(f.value);
    return out;
}

class HpackPeers : public httptest::HttpLibrary {};

// Reads the blocks from the input file; for each prints "H <name> <value> <never indexed>" per field and then
// "T" with the dynamic table, newest first.
constexpr const char *kPythonDecoder = R"PY(
import sys, hpack
decoder = hpack.Decoder()
decoder.max_allowed_table_size = 8192
for line in open(sys.argv[1]):
    for h in decoder.decode(bytes.fromhex(line.strip()), raw=True):
        print('H', h[0].hex() or '-', h[1].hex() or '-', int(isinstance(h, hpack.NeverIndexedHeaderTuple)))
    print('T', ' '.join(n.hex() + ':' + v.hex() for n, v in decoder.header_table.dynamic_entries))
)PY";

TEST_F(HpackPeers, PythonDecodesOurBlocks) {
    // All blocks are encoded first and then decoded in a single Python run, because the peer's
    // dynamic table has to survive from block to block. What to expect is therefore kept per block
    // in lists and tables.
    RandomLists random(21);
    HpackEncoderDriver encoder;
    std::vector<Fields> lists;
    std::vector<std::string> tables;
    std::string input;
    for (size_t i = 0; i < kBlocks; ++i) {
        // Size changes go in before the block is encoded, as HPACK allows a table size update only
        // at the start of a block.
        for (size_t size : random.tableSizes())
            tazu_hpack_encoder_update_max_table_size(encoder.get(), static_cast<uint32_t>(size));
        tazu_hpack_encoder_set_huffman_mode(encoder.get(), random.huffmanMode());
        lists.push_back(random.next());
        bool ok = false;
        // One line of hex per block. An empty block becomes an empty line, which the script still
        // decodes and answers with a T line, so the block numbers stay in step.
        input += hex(encoder.encode(lists.back(), &ok)) + "\n";
        ASSERT_TRUE(ok) << errorName(tazu_last_error());
        // Taken now because encoding the next block changes the table.
        tables.push_back(tableText(encoder.table()));
    }
    auto result = testsupport::runPython(kPythonDecoder, input);
    ASSERT_EQ(result.status, 0) << result.out;

    auto out = lines(result.out);
    // Index of the next unread output line; it runs on across the blocks, with one H line per
    // field and then one T line for each block.
    size_t at = 0;
    for (size_t i = 0; i < kBlocks; ++i) {
        SCOPED_TRACE("block " + std::to_string(i));
        for (const auto &f : lists[i]) {
            ASSERT_LT(at, out.size());
            // at has already moved on here, which is why the failure messages below print out[at -
            // 1].
            auto w = words(out[at++]);
            ASSERT_EQ(w.size(), 4u) << out[at - 1];
            EXPECT_EQ(unhex(w[1]), f.name);
            EXPECT_EQ(unhex(w[2]), f.value);
            // Checked in both directions: a field marked NO_FORWARD_CACHE must arrive as never
            // indexed, and no other field may.
            EXPECT_EQ(w[3] == "1", neverIndexed(f)) << f;
        }
        ASSERT_LT(at, out.size());
        EXPECT_EQ(rest(out[at++]), tables[i]);
    }
    // Leftover lines would mean that the peer decoded more fields than were sent.
    EXPECT_EQ(at, out.size());
}

// Makes random lists with its own generator and encodes them; prints per block "B <block>", "H <name> <value>
// <sensitive>" per field and "T" with the encoder's table.
constexpr const char *kPythonEncoder = R"PY(
import sys, random, hpack
seed, count = map(int, open(sys.argv[1]).read().split())
rnd = random.Random(seed)
encoder = hpack.Encoder()
names = [b'accept-encoding', b'user-agent', b'cookie', b'content-type', b'x-kexo-date', b'authorization', b':path',
         b'cache-control', b'x-request-id']
seen = []
def value():
    if rnd.random() < 0.2:
        return rnd.choice([b'', b'GET', b'/', b'gzip, deflate'])
    n = rnd.randrange(200, 1500) if rnd.random() < 0.1 else rnd.randrange(60)
    return bytes(rnd.randrange(0x21, 0x7f) for _ in range(n))
for _ in range(count):
    if rnd.random() < 0.2:
        encoder.header_table_size = rnd.choice([0, 64, 256, 1000, 4096, 8192])
    headers = [(rnd.choice(names), value(), rnd.random() < 0.2) for _ in range(rnd.randrange(12))]
    if seen and rnd.random() < 0.5:
        headers += [rnd.choice(seen) for _ in range(3)]
    seen += headers
    print('B', encoder.encode(headers, huffman=rnd.random() < 0.5).hex() or '-')
    for n, v, s in headers:
        print('H', n.hex() or '-', v.hex() or '-', int(s))
    print('T', ' '.join(n.hex() + ':' + v.hex() for n, v in encoder.header_table.dynamic_entries))
)PY";

TEST_F(HpackPeers, WeDecodePythonBlocksWholeAndByteByByte) {
    // The roles are swapped: the script invents the lists from the seed 21 and prints both the
    // blocks and what they should decode to.
    auto result = testsupport::runPython(kPythonEncoder, "21 " + std::to_string(kBlocks));
    ASSERT_EQ(result.status, 0) << result.out;
    auto out = lines(result.out);

    // Two decoders read the same stream, one with whole blocks and one byte by byte. Each must see
    // every block, or its table would fall behind the encoder's.
    HpackDecoderDriver whole;
    HpackDecoderDriver bytewise;
    // The script may raise its table to 8192, while HPACK starts from a limit of 4096; an update
    // above the decoder's limit is a decoding error.
    tazu_hpack_decoder_update_max_table_size(whole.get(), kMaxTableSize);
    tazu_hpack_decoder_update_max_table_size(bytewise.get(), kMaxTableSize);
    size_t blocks = 0;
    for (size_t at = 0; at < out.size();) {
        SCOPED_TRACE("block " + std::to_string(blocks));
        auto b = words(out[at++]);
        // Two words even for an empty block, since the script prints "-" in its place.
        ASSERT_EQ(b.size(), 2u);
        ASSERT_EQ(b[0], "B");
        Fields want;
        // Collects the H lines up to the T line, which ends the block.
        for (; at < out.size() && out[at][0] == 'H'; ++at) {
            auto w = words(out[at]);
            ASSERT_EQ(w.size(), 4u);
            want.push_back({unhex(w[1]), unhex(w[2])});
            if (w[3] == "1")
                want.back().compression = TAZU_HTTP_HEADER_COMPRESSION_NO_FORWARD_CACHE;
        }
        ASSERT_LT(at, out.size());
        std::string table = rest(out[at++]);
        std::string block = unhex(b[1]);

        Fields got;
        ASSERT_TRUE(whole.decode(block, &got)) << errorName(whole.error());
        Fields gotBytewise;
        ASSERT_TRUE(bytewise.decodeBytewise(block, &gotBytewise)) << errorName(bytewise.error());
        // Compared while the "@size" entries are still present, so both decoders must also report
        // the same size updates at the same places.
        EXPECT_EQ(gotBytewise, got);
        // Size updates are not headers, and the script's H lines do not list them.
        std::erase_if(got, [](const Field &f) { return f.name == "@size"; });
        ASSERT_EQ(got.size(), want.size());
        for (size_t k = 0; k < got.size(); ++k) {
            EXPECT_EQ(got[k].name, want[k].name);
            EXPECT_EQ(got[k].value, want[k].value);
            // Python sends a sensitive field that the table holds as an indexed field, so only one way holds.
            if (neverIndexed(got[k])) {
                EXPECT_TRUE(neverIndexed(want[k])) << want[k];
            }
        }
        EXPECT_EQ(tableText(whole.table()), table);
        ++blocks;
    }
    // Guards against output that stops early: without it, empty output would pass after zero turns
    // of the loop.
    EXPECT_EQ(blocks, kBlocks);
}

// libnghttp2's HPACK inflater and deflater.
struct Inflater {
    // Owned by this struct: created in the constructor and deleted in the destructor.
    nghttp2_hd_inflater *inflater = nullptr;
    Inflater() {
        // EXPECT rather than ASSERT, because ASSERT returns from the function and cannot be used
        // in a constructor.
        EXPECT_EQ(nghttp2_hd_inflate_new(&inflater), 0);
        // Raises the limit to the largest size the encoder may announce; otherwise an update to
        // 8192 would be refused.
        EXPECT_EQ(nghttp2_hd_inflate_change_table_size(inflater, kMaxTableSize), 0);
    }
    ~Inflater() { nghttp2_hd_inflate_del(inflater); }

    // Never-indexed fields come back as NO_FORWARD_CACHE, the rest as USE_CACHE.
    bool inflate(const std::string &block, Fields *out) {
        // Decodes one complete block and appends its fields to out. False means a decoding error,
        // input left over or no progress; fields emitted before that stay in out.
        const auto *in = reinterpret_cast<const uint8_t *>(block.data());
        size_t left = block.size();
        for (;;) {
            nghttp2_nv nv;
            int flags = 0;
            // Each call consumes part of the input and yields at most one field. The final 1 says
            // that no input follows this block, so a field cut off at the end is an error.
            ssize_t used = nghttp2_hd_inflate_hd2(inflater, &nv, &flags, in, left, 1);
            if (used < 0)
                return false;
            in += used;
            left -= static_cast<size_t>(used);
            if (flags & NGHTTP2_HD_INFLATE_EMIT) {
                // The strings are copied at once because nv points into memory of the inflater
                // that the next call may reuse.
                out->push_back(
                    {std::string(reinterpret_cast<char *>(nv.name), nv.namelen),
                     std::string(reinterpret_cast<char *>(nv.value), nv.valuelen),
                     (nv.flags & NGHTTP2_NV_FLAG_NO_INDEX) ? TAZU_HTTP_HEADER_COMPRESSION_NO_FORWARD_CACHE
                                                           : TAZU_HTTP_HEADER_COMPRESSION_USE_CACHE});
            }
            if (flags & NGHTTP2_HD_INFLATE_FINAL) {
                // Readies the inflater for the next block; the dynamic table is kept.
                nghttp2_hd_inflate_end_headers(inflater);
                return left == 0;
            }
            // Nothing consumed, nothing emitted and not finished: another call would be the same
            // again, so this stops an endless loop.
            if (used == 0 && !(flags & NGHTTP2_HD_INFLATE_EMIT))
                return false;
        }
    }
    Fields table() {
        Fields out;
        size_t count = nghttp2_hd_inflate_get_num_table_entries(inflater);
        // Indices start at 1 and the count includes the 61 static entries, so dynamic entries
        // begin at 62, newest first. With an empty dynamic table the count is 61 and the loop does
        // not run.
        for (size_t i = 62; i <= count; ++i) {
            const nghttp2_nv *nv = nghttp2_hd_inflate_get_table_entry(inflater, i);
            out.push_back(
                {std::string(reinterpret_cast<char *>(nv->name), nv->namelen),
                 std::string(reinterpret_cast<char *>(nv->value), nv->valuelen)});
        }
        return out;
    }
};

// Only names and values of a table are compared.
Fields plain(Fields fields) {
    // The peers' tables carry no hint, so their Fields hold the default USE_CACHE. Setting the
    // same value here lets == compare the rest.
    for (auto &f : fields)
        f.compression = TAZU_HTTP_HEADER_COMPRESSION_USE_CACHE;
    return fields;
}

TEST_F(HpackPeers, NghttpInflatesOurBlocks) {
    RandomLists random(22);
    HpackEncoderDriver encoder;
    // Lives as long as the encoder, so that its table follows the encoder's through all blocks.
    Inflater inflater;
    for (size_t i = 0; i < kBlocks; ++i) {
        SCOPED_TRACE("block " + std::to_string(i));
        for (size_t size : random.tableSizes())
            tazu_hpack_encoder_update_max_table_size(encoder.get(), static_cast<uint32_t>(size));
        tazu_hpack_encoder_set_huffman_mode(encoder.get(), random.huffmanMode());
        Fields list = random.next();
        bool ok = false;
        std::string block = encoder.encode(list, &ok);
        ASSERT_TRUE(ok);
        Fields got;
        ASSERT_TRUE(inflater.inflate(block, &got)) << hex(block);
        // The wire form of NO_CACHE differs from USE_CACHE, but Inflater reports both as
        // USE_CACHE, so the expected list is folded the same way before comparing.
        for (auto &f : list)
            if (f.compression == TAZU_HTTP_HEADER_COMPRESSION_NO_CACHE)
                f.compression = TAZU_HTTP_HEADER_COMPRESSION_USE_CACHE;
        EXPECT_EQ(got, list);
        // Both sides run in this process, so the tables are compared directly after each block,
        // without snapshots.
        EXPECT_EQ(inflater.table(), plain(encoder.table()));
    }
}

TEST_F(HpackPeers, WeInflateNghttpBlocks) {
    RandomLists random(23);
    nghttp2_hd_deflater *deflater = nullptr;
    // The second argument caps the table the deflater may use, matching the limit set on both
    // decoders below.
    ASSERT_EQ(nghttp2_hd_deflate_new(&deflater, kMaxTableSize), 0);
    HpackDecoderDriver whole;
    HpackDecoderDriver bytewise;
    tazu_hpack_decoder_update_max_table_size(whole.get(), kMaxTableSize);
    tazu_hpack_decoder_update_max_table_size(bytewise.get(), kMaxTableSize);
    for (size_t i = 0; i < kBlocks; ++i) {
        SCOPED_TRACE("block " + std::to_string(i));
        // With two sizes both calls are made before the next block, and the deflater announces the
        // change at the start of that block.
        for (size_t size : random.tableSizes())
            ASSERT_EQ(nghttp2_hd_deflate_change_table_size(deflater, size), 0);
        Fields list = random.next();
        std::vector<nghttp2_nv> nva;
        // The entries point into the strings of list instead of copying them, so list must stay
        // alive and unchanged until the block has been deflated.
        for (auto &f : list) {
            nva.push_back(
                {reinterpret_cast<uint8_t *>(f.name.data()),
                 reinterpret_cast<uint8_t *>(f.value.data()),
                 f.name.size(),
                 f.value.size(),
                 static_cast<uint8_t>(neverIndexed(f) ? NGHTTP2_NV_FLAG_NO_INDEX : NGHTTP2_NV_FLAG_NONE)});
        }
        // The bound is an upper limit for the encoded size; the buffer is cut to the bytes really
        // written further down.
        std::string block(nghttp2_hd_deflate_bound(deflater, nva.data(), nva.size()), '\0');
        ssize_t n = nghttp2_hd_deflate_hd(
            deflater, reinterpret_cast<uint8_t *>(block.data()), block.size(), nva.data(), nva.size());
        ASSERT_GE(n, 0);
        block.resize(static_cast<size_t>(n));

        Fields got;
        ASSERT_TRUE(whole.decode(block, &got)) << errorName(whole.error());
        Fields gotBytewise;
        ASSERT_TRUE(bytewise.decodeBytewise(block, &gotBytewise)) << errorName(bytewise.error());
        EXPECT_EQ(gotBytewise, got);
        std::erase_if(got, [](const Field &f) { return f.name == "@size"; });
        ASSERT_EQ(got.size(), list.size());
        for (size_t k = 0; k < list.size(); ++k) {
            EXPECT_EQ(got[k].name, list[k].name);
            EXPECT_EQ(got[k].value, list[k].value);
            // nghttp2 also keeps short cookies and authorization out of tables on its own.
            if (neverIndexed(list[k])) {
                // Checked one way only: a field we marked must come back as never indexed, but an
                // unmarked one may too.
                EXPECT_EQ(got[k].compression, TAZU_HTTP_HEADER_COMPRESSION_NO_FORWARD_CACHE) << list[k];
            }
        }
        Fields theirs;
        size_t count = nghttp2_hd_deflate_get_num_table_entries(deflater);
        // Starts at 62 for the same reason as in Inflater::table: the count includes the 61 static
        // entries.
        for (size_t k = 62; k <= count; ++k) {
            const nghttp2_nv *nv = nghttp2_hd_deflate_get_table_entry(deflater, k);
            theirs.push_back(
                {std::string(reinterpret_cast<char *>(nv->name), nv->namelen),
                 std::string(reinterpret_cast<char *>(nv->value), nv->valuelen)});
        }
        EXPECT_EQ(plain(whole.table()), theirs);
    }
    nghttp2_hd_deflate_del(deflater);
}

} // namespace httptest::hpackpeer

/*
 * Checks how a request URL is turned into an embedded file: serve_asset_request decodes the URL,
 * builds candidate keys and falls back to the page, and the store decompresses a brotli entry on
 * each get. FakeTable compresses a few texts at run time and builds a store over them, so the
 * request and store tests need no build output. percent_decode_lossy, asset_key_from_path and
 * brotli_decompress are each tested alone for the rules the request path relies on. The last test
 * reads the generated table and compares it with the files in QM_DIST_DIR.
 */
#include "assets/asset_protocol.h"
#include "assets/embedded_asset_store.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace qm::assets {
namespace {

// Compresses at quality 5 with the default window in text mode. size starts as the worst-case
// bound, and BrotliEncoderCompress writes the real length back into it, so the resize trims the
// unused tail. A failed encode is recorded by EXPECT_TRUE, but the test goes on.
std::vector<std::uint8_t> compress(std::string_view text) {
    std::size_t size = BrotliEncoderMaxCompressedSize(text.size());
    std::vector<std::uint8_t> out(size);
    EXPECT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, text.size(),
                                      reinterpret_cast<const std::uint8_t*>(text.data()), &size, out.data()));
    out.resize(size);
    return out;
}

// Bodies are compared as text so that a failing check prints readable content.
std::string text_of(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

// Holds the compressed bytes and the table over them for the life of a test. Members are
// initialized in declaration order, not initializer-list order. So the four vectors must stay
// declared before table_, and table_ before store_, because each is built from the ones above it.
class FakeTable {
public:
    // /broken has bytes the store cannot decompress, and /broken.html reuses other_'s valid bytes.
    // A request for /broken therefore shows that an undecodable exact match gives way to the next
    // candidate.
    FakeTable()
        : page_(compress("<page>")),
          bundle_(compress("bundle();")),
          other_(compress("<other>")),
          broken_{0x1b, 0xff, 0x00, 0x42, 0x13},
          table_{{
              {"/index.html", page_},
              {"/assets/index-TAG.js", bundle_},
              {"/docs.html", other_},
              {"/broken", broken_},
              {"/broken.html", other_},
          }},
          store_(table_, CspHashes{}) {}
    const EmbeddedAssetStore& store() const { return store_; }

private:
    std::vector<std::uint8_t> page_, bundle_, other_, broken_;
    std::vector<EmbeddedAsset> table_;
    EmbeddedAssetStore store_;
};

// One request URL, with the body and Content-Type it must be answered with.
struct RequestCase {
    std::string url;
    std::string body;
    std::string content_type;
};

// gtest calls this to name a failing parameter, so failures show the URL instead of a byte dump.
void PrintTo(const RequestCase& c, std::ostream* os) { *os << c.url; }

class ServeAssetRequest : public ::testing::TestWithParam<RequestCase> {};

// Every case must answer 200 with exactly two headers, and that includes the fallbacks. ASSERT_EQ
// stops the case before the header look-ups if the count is off.
TEST_P(ServeAssetRequest, AnswersWithTheExpectedFile) {
    FakeTable table;
    const auto& c = GetParam();
    AssetResponse response = serve_asset_request(table.store(), c.url);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(text_of(response.body), c.body) << c.url;
    ASSERT_EQ(response.headers.size(), 2u);
    EXPECT_EQ(response.header("Content-Type"), c.content_type);
    EXPECT_EQ(response.header("Access-Control-Allow-Origin"), "quillmoor://localhost");
}

// The origin every response allows. A URL of another origin is answered with the page, and so is
// one that only begins with these characters, as in the last case.
const std::string O = "quillmoor://localhost";
// Traced: "/index.html?x=1#top" loses its query and fragment. "/#/index.html" keeps only "/" and
// so gets the page. "/docs/" drops its trailing slash and finds "/docs.html". "/%FF%FE" and "/%zz"
// match nothing and fall back to the page.
INSTANTIATE_TEST_SUITE_P(
    Paths, ServeAssetRequest,
    ::testing::Values(RequestCase{O, "<page>", "text/html"},                          // bare origin
                      RequestCase{O + "/", "<page>", "text/html"},                    // root
                      RequestCase{O + "/index.html", "<page>", "text/html"},
                      RequestCase{O + "/index", "<page>", "text/html"},               // ".html" candidate
                      RequestCase{O + "/index.html?x=1#top", "<page>", "text/html"},
                      RequestCase{O + "/#/index.html", "<page>", "text/html"},
                      RequestCase{O + "/%69ndex.html", "<page>", "text/html"},        // decoded before look-up
                      RequestCase{O + "/assets/index-TAG.js", "bundle();", "text/javascript"},
                      RequestCase{O + "/assets/index-TAG.js?v=2", "bundle();", "text/javascript"},
                      RequestCase{O + "/assets/index-TAG.js/", "bundle();", "text/javascript"},
                      RequestCase{O + "/assets\\index-TAG.js", "bundle();", "text/javascript"},
                      RequestCase{O + "/./assets//index-TAG.js", "bundle();", "text/javascript"},
                      RequestCase{O + "/assets%2Findex-TAG.js", "bundle();", "text/javascript"},
                      RequestCase{O + "/docs", "<other>", "text/html"},
                      RequestCase{O + "/docs/", "<other>", "text/html"},
                      RequestCase{O + "/broken", "<other>", "text/html"},            // undecodable: next candidate
                      RequestCase{O + "/favicon.ico", "<page>", "text/html"},         // unknown: the page
                      RequestCase{O + "/assets/", "<page>", "text/html"},
                      RequestCase{O + "/%FF%FE", "<page>", "text/html"},
                      RequestCase{O + "/%zz", "<page>", "text/html"},
                      RequestCase{"https://example.com/assets/index-TAG.js", "<page>", "text/html"},
                      RequestCase{O + "evil/assets/index-TAG.js", "<page>", "text/html"}));

// Valid escapes are decoded even when they give a slash. Bytes that form no valid UTF-8 become the
// three-byte replacement sequence. A percent sign not followed by two hex digits is kept as
// written.
TEST(PercentDecodeLossy, ReplacesInvalidUtf8AndKeepsMalformedEscapes) {
    struct Case {
        std::string in, out;
    };
    for (const Case& c : std::vector<Case>{
             {"%69ndex", "index"},
             {"a%2Fb", "a/b"},
             {"%C3%A9", "\xC3\xA9"},
             {"%FF", "\xEF\xBF\xBD"},
             {"%E2%82", "\xEF\xBF\xBD"},           // truncated sequence: one replacement
             {"%ED%A0%80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate: one per byte
             {"100%", "100%"},
             {"%4", "%4"},
             {"%g1", "%g1"},
         }) {
        EXPECT_EQ(percent_decode_lossy(c.in), c.out) << c.in;
    }
}

// Keys start with exactly one slash, and backslashes count as separators. Empty, "." and trailing
// segments are dropped, as the third case shows.
TEST(AssetKeyFromPath, JoinsSegmentsWithSlash) {
    EXPECT_EQ(asset_key_from_path("index.html"), "/index.html");
    EXPECT_EQ(asset_key_from_path("assets/index-X.js"), "/assets/index-X.js");
    EXPECT_EQ(asset_key_from_path("a\\b//./c/"), "/a/b/c");
}

// Each get decompresses again into a new buffer, so two results for one key have different data
// pointers. A broken stream, an absent key and a key differing only in case all give an empty
// result.
TEST(EmbeddedAssetStore, DecompressesAfreshAndRejectsBrokenStreams) {
    FakeTable table;
    auto first = table.store().get("/index.html");
    auto second = table.store().get("/index.html");
    ASSERT_TRUE(first && second);
    EXPECT_EQ(text_of(*first), "<page>");
    EXPECT_NE(first->data(), second->data());
    EXPECT_FALSE(table.store().get("/broken"));
    EXPECT_FALSE(table.store().get("/missing"));
    EXPECT_FALSE(table.store().get("/INDEX.HTML"));  // keys are exact
}

// The input is 100003 bytes. Cutting the stream to half its length must be rejected, and so must
// adding one zero byte after its end; neither may be returned as data.
TEST(BrotliDecompress, RejectsTruncatedAndTrailingBytes) {
    auto stream = compress(std::string(100000, 'x') + "end");
    EXPECT_EQ(brotli_decompress(stream)->size(), 100003u);
    auto truncated = stream;
    truncated.resize(truncated.size() / 2);
    EXPECT_FALSE(brotli_decompress(truncated));
    auto trailing = stream;
    trailing.push_back(0);
    EXPECT_FALSE(brotli_decompress(trailing));
}

std::vector<std::uint8_t> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Uses the table generated from the build output in QM_DIST_DIR: the page comes first, then the
// bundle under a tagged name. Both must match the files byte for byte. The served page must name
// the bundle's key in double quotes.
TEST(GeneratedAssetTable, HoldsExactlyThePageAndTheBundleOfTheBuild) {
    EmbeddedAssetStore store = make_embedded_asset_store();
    ASSERT_EQ(store.entries().size(), 2u);
    EXPECT_EQ(store.entries()[0].key, "/index.html");
    const std::string bundle_key(store.entries()[1].key);
    EXPECT_TRUE(bundle_key.starts_with("/assets/index-") && bundle_key.ends_with(".js")) << bundle_key;

    EXPECT_EQ(*store.get("/index.html"), read_file(QM_DIST_DIR "/index.html"));
    EXPECT_EQ(*store.get(bundle_key), read_file(QM_DIST_DIR + bundle_key));

    auto page = serve_asset_request(store, "quillmoor://localhost/");
    EXPECT_NE(text_of(page.body).find("\"" + bundle_key + "\""), std::string::npos);

    // Exactly one script hash is expected. Its 53 characters are "'sha256-" (8), the 44 base64
    // characters of a 32-byte digest, and the closing quote (1).
    ASSERT_EQ(store.csp_hashes().script_hashes.size(), 1u);
    const auto hash = store.csp_hashes().script_hashes[0];
    EXPECT_EQ(hash.size(), 53u);
    EXPECT_TRUE(hash.starts_with("'sha256-") && hash.ends_with("'"));
}

}  // namespace
}  // namespace qm::assets

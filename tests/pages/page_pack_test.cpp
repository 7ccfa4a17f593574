/*
 * Tests the page packer against a fixed list of thirteen built page files: the set check, packing
 * a folder into Brotli streams with paths and content types, and hashing a script into a policy
 * source. check_page_set accepts only the exact shape of that list and returns it sorted.
 * pack_dist reads a folder, refuses any file list check_page_set would refuse, and yields one
 * entry per file in that same sorted order. The helpers build variant lists from the fixed one,
 * and decompress undoes a packed stream so each entry can be compared byte for byte with its file
 * on disk.
 */
#include "tools/pack_pages/page_pack.h"

#include <gtest/gtest.h>

#include <brotli/decode.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace harnwick {
namespace {

// Three pages, the shared api script and style, one script and style per page, and two font
// subsets; the refused cases below add, drop or rename single entries of this list.
const std::vector<std::string> k_page_set = {
    "index.html",
    "nudge.html",
    "block.html",
    "assets/api-DRORlAN_.js",
    "assets/api-D1XPwcms.css",
    "assets/main-w1-Qevfk.js",
    "assets/main-CSGYDaW1.css",
    "assets/nudge-ClC4-xio.js",
    "assets/nudge-smj9ajyM.css",
    "assets/block-KMMQIgp-.js",
    "assets/block-BoM8N2Sr.css",
    "assets/instrument-sans-latin-wght-normal-BbzFLZTg.woff2",
    "assets/instrument-sans-latin-ext-wght-normal-B5bTHO_g.woff2",
};

// Takes the list by value, so k_page_set itself never changes and calls can nest, as in
// with(without(...), ...).
std::vector<std::string> with(std::vector<std::string> set, const std::string& extra) {
    set.push_back(extra);
    return set;
}

std::vector<std::string> without(std::vector<std::string> set, const std::string& gone) {
    std::erase(set, gone);
    return set;
}

// The output is sized to the length the packer recorded; decoded goes in as that capacity and
// comes back as the count actually written, so the resize trims the string if the stream held
// fewer bytes. A failed decode is reported without stopping the test.
std::string decompress(const std::string& brotli, std::size_t size) {
    std::string out(size, '\0');
    std::size_t decoded = size;
    EXPECT_EQ(BrotliDecoderDecompress(brotli.size(),
                                      reinterpret_cast<const std::uint8_t*>(brotli.data()),
                                      &decoded, reinterpret_cast<std::uint8_t*>(out.data())),
              BROTLI_DECODER_RESULT_SUCCESS);
    out.resize(decoded);
    return out;
}

TEST(PagePack, TakesExactlyThePagesFileSet) {
    const auto ok = pack::check_page_set(k_page_set);
    ASSERT_TRUE(ok.has_value()) << ok.error();
    // The accepted list comes back in byte order: "assets/api-D1..." sorts first because '1' is
    // below 'R', and "nudge.html" comes last because every "assets/" path sorts before the plain
    // pages.
    EXPECT_EQ(ok->front(), "assets/api-D1XPwcms.css");
    EXPECT_EQ(ok->back(), "nudge.html");

    struct Case {
        std::vector<std::string> set;
        std::string complaint;
    };
    // Each case breaks one rule and names a fragment that must appear in the error; only a
    // substring is checked, so the empty list passes as long as its error mentions the main page
    // among whatever else it lists. An italic font, a script with nothing after the hyphen and a
    // name with a dot in its suffix are refused even though they look like accepted names.
    const std::vector<Case> refused = {
        {without(k_page_set, "block.html"), "no the block page (block.html)"},
        {without(k_page_set, "assets/instrument-sans-latin-ext-wght-normal-B5bTHO_g.woff2"),
         "no the Latin Extended font"},
        {with(k_page_set, "assets/api-D1XPwcms.js.map"),
         "a file the pages do not use: assets/api-D1XPwcms.js.map"},
        {with(k_page_set, "assets/api-Other123.js"), "more than one file for the shared script"},
        {with(k_page_set, "favicon.ico"), "a file the pages do not use: favicon.ico"},
        {with(k_page_set, "assets/instrument-sans-latin-wght-italic-AAAA.woff2"), "do not use"},
        {with(without(k_page_set, "index.html"), "main.html"), "no the main page"},
        {with(without(k_page_set, "assets/main-w1-Qevfk.js"), "assets/main-.js"),
         "no the main page's script"},
        {with(without(k_page_set, "assets/block-KMMQIgp-.js"), "assets/block-a.b.js"),
         "no the block page's script"},
        {{}, "no the main page"},
    };
    for (const Case& c : refused) {
        const auto result = pack::check_page_set(c.set);
        ASSERT_FALSE(result.has_value()) << c.complaint;
        EXPECT_NE(result.error().find(c.complaint), std::string::npos) << result.error();
    }
}

TEST(PagePack, PacksADistFolderAsBrotliStreamsWithPathsAndTypes) {
    const testing::TempDir dir;
    std::filesystem::create_directories(dir / "dist/assets");
    // The 300 padding bytes make each file repetitive enough that its Brotli stream comes out
    // shorter than the file, which the loop below requires.
    for (const std::string& path : k_page_set)
        testing::write_file_bytes(dir / "dist" / path,
                                  "content of " + path + std::string(300, 'x'));

    const auto files = pack::pack_dist(dir / "dist");
    ASSERT_TRUE(files.has_value()) << files.error();
    ASSERT_EQ(files->size(), 13u);
    for (const auto& file : *files) {
        SCOPED_TRACE(file.path);
        // Packed paths start with '/', so substr(1) turns them back into paths under dist.
        const std::string original = testing::read_file_bytes(dir / "dist" / file.path.substr(1));
        EXPECT_EQ(file.size, original.size());
        EXPECT_LT(file.brotli.size(), original.size());
        EXPECT_EQ(decompress(file.brotli, file.size), original);
    }
    // In byte order the Latin Extended font ("e" before "w") lands at index 4, after the two api
    // and the two block assets, and the three pages take indices 10 to 12.
    EXPECT_EQ((*files)[0].path, "/assets/api-D1XPwcms.css");
    EXPECT_EQ((*files)[0].content_type, "text/css");
    EXPECT_EQ((*files)[1].content_type, "text/javascript");
    EXPECT_EQ((*files)[4].path, "/assets/instrument-sans-latin-ext-wght-normal-B5bTHO_g.woff2");
    EXPECT_EQ((*files)[4].content_type, "application/font-woff");
    EXPECT_EQ((*files)[12].path, "/nudge.html");
    EXPECT_EQ((*files)[12].content_type, "text/html");

    // The same pages give the same source, whatever order the folder lists them in.
    const auto again = pack::pack_dist(dir / "dist");
    ASSERT_TRUE(again.has_value());
    // Two packs of the same folder must yield identical generated text for the same hash list.
    EXPECT_EQ(pack::generated_source(*files, {"'sha256-a='"}),
              pack::generated_source(*again, {"'sha256-a='"}));

    // A single file outside the expected set makes the whole pack fail, with an error that names
    // that file; a folder that does not exist also yields no value.
    testing::write_file_bytes(dir / "dist/assets/stale-old.js", "left from an earlier build");
    const auto stale = pack::pack_dist(dir / "dist");
    ASSERT_FALSE(stale.has_value());
    EXPECT_NE(stale.error().find("assets/stale-old.js"), std::string::npos);
    EXPECT_FALSE(pack::pack_dist(dir / "nothing-here").has_value());
}

TEST(PagePack, HashesAShellScriptAsAPolicySource) {
    const testing::TempDir dir;
    testing::write_file_bytes(dir / "shell.js", "abc");
    // The expected source is the SHA-256 digest of the three bytes written, in base64 inside the
    // quoted sha256- form that script-src takes; a file that cannot be read gives no value.
    EXPECT_EQ(pack::script_hash(dir / "shell.js"),
              "'sha256-ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0='");
    EXPECT_FALSE(pack::script_hash(dir / "missing.js").has_value());
}

}  // namespace
}  // namespace harnwick

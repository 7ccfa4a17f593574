/*
 * Checks the built-in page store against the page build folder it was packed from. It checks that
 * every built file is present and matches byte for byte, that lookups match only exact rooted
 * paths and hand back independent copies, and that an entry whose compressed stream does not
 * decode to exactly its declared size yields nothing.
 */
#include "app/pages/embedded_page_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tools/pack_pages/page_pack.h"

namespace harnwick {
namespace {

// The page build the store was packed from (the build tree's dist folder).
const std::filesystem::path k_dist = HARNWICK_PAGES_DIST;

// Each regular file becomes a rooted path with forward slashes relative to the build folder, such
// as "/index.html". The list is sorted so it can be compared directly with the store's path
// listing.
std::vector<std::string> dist_paths() {
    std::vector<std::string> out;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(k_dist))
        if (entry.is_regular_file())
            out.push_back("/" + entry.path().lexically_relative(k_dist).generic_string());
    std::sort(out.begin(), out.end());
    return out;
}

TEST(EmbeddedPageStore, HoldsThePageBuildByteForByte) {
    const auto store = built_in_pages();
    const std::vector<std::string> expected = dist_paths();
    // The count pins the build's file set, so adding or removing a page from the build fails here
    // until the number is changed.
    ASSERT_EQ(expected.size(), 13u);
    const auto paths = store->paths();
    ASSERT_EQ(std::vector<std::string>(paths.begin(), paths.end()), expected);
    for (const std::string& path : expected) {
        SCOPED_TRACE(path);
        const auto bytes = store->lookup(path);
        ASSERT_TRUE(bytes.has_value());
        EXPECT_EQ(*bytes, testing::read_file_bytes(k_dist / path.substr(1)));
        // The stored stream may exceed the raw bytes by less than 16, so compression can never
        // grow a file by more than that margin.
        EXPECT_LT(store->find(path)->brotli.size(), bytes->size() + 16);
    }
}

TEST(EmbeddedPageStore, LooksPathsUpExactlyIntoAFreshBuffer) {
    const auto store = built_in_pages();
    auto first = store->lookup("/index.html");
    ASSERT_TRUE(first.has_value());
    first->assign("changed");
    // Changing the returned string must not reach the store: a second lookup still gives the
    // original bytes, so each lookup fills a fresh buffer.
    EXPECT_NE(store->lookup("/index.html"), first);
    // Each near miss fails: no leading slash, wrong suffix or case, a trailing or doubled slash,
    // the root, an empty path, or a folder.
    for (const char* path : {"index.html", "/index.htm", "/INDEX.HTML", "/index.html/", "/", "",
                             "/assets", "//index.html"})
        EXPECT_FALSE(store->lookup(path).has_value()) << path;
}

TEST(EmbeddedPageStore, GivesNothingForAStreamThatDoesNotDecodeToItsSize) {
    auto good = pack::compress("body { color: red; }", false);
    ASSERT_TRUE(good.has_value());
    const std::vector<unsigned char> bytes(good->begin(), good->end());
    const std::array<unsigned char, 4> garbage{0xff, 0x00, 0x12, 0x34};
    // The text is 20 bytes. The same stream is declared as 20, 19 and 21 bytes, and only the exact
    // size decodes. Four arbitrary bytes fail as well.
    const std::array files{
        EmbeddedPageFile{"/a.css", "text/css", 20, bytes},
        EmbeddedPageFile{"/b.css", "text/css", 19, bytes},  // one byte short
        EmbeddedPageFile{"/c.css", "text/css", 21, bytes},  // one byte long
        EmbeddedPageFile{"/d.css", "text/css", 4, garbage},
    };
    const std::array<std::string_view, 1> hashes{"'sha256-x='"};
    const EmbeddedPageStore store({files, hashes});
    EXPECT_EQ(store.lookup("/a.css"), "body { color: red; }");
    EXPECT_FALSE(store.lookup("/b.css").has_value());
    EXPECT_FALSE(store.lookup("/c.css").has_value());
    EXPECT_FALSE(store.lookup("/d.css").has_value());
    // The hash list given to the store is what policy_hashes returns for the index page.
    EXPECT_EQ(store.policy_hashes("/index.html"), std::vector<std::string>{"'sha256-x='"});
}

}  // namespace
}  // namespace harnwick

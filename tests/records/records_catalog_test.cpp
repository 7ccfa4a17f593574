// The built-in catalog: its counts and contents, and the catalog reading rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "app/base/unicode_text.h"
#include "app/records/catalog.h"

namespace harnwick {
namespace {

// Each count is pinned to the built-in catalog text, so adding or removing an entry there means
// updating the matching number here. Category apps and sites are summed across all categories, so
// moving an entry from one category to another leaves this test passing.
TEST(RecordsCatalog, BuiltInCounts) {
    const auto catalog = read_catalog(builtin_catalog_text());
    // ASSERT stops the test before the dereferences below can touch a failed read, and text()
    // prints the reason the built-in catalog was refused.
    ASSERT_TRUE(catalog) << catalog.error().text();
    EXPECT_EQ(catalog->browsers.size(), 9u);
    EXPECT_EQ(catalog->work_apps.size(), 26u);
    EXPECT_EQ(catalog->neutral_apps.size(), 17u);
    ASSERT_EQ(catalog->categories.size(), 5u);
    std::size_t apps = 0;
    std::size_t sites = 0;
    for (const Category& c : catalog->categories) {
        apps += c.apps.size();
        sites += c.sites.size();
    }
    EXPECT_EQ(apps, 19u);
    EXPECT_EQ(sites, 45u);
    EXPECT_EQ(catalog->work_sites.size(), 29u);
    EXPECT_EQ(catalog->work_title_words.size(), 10u);
    EXPECT_EQ(catalog->related.size(), 39u);
}

TEST(RecordsCatalog, BuiltInContent) {
    const Catalog catalog = read_catalog(builtin_catalog_text()).value();
    // The three arrays run in parallel by index, so ids[i], labels[i] and site_counts[i] all
    // describe categories[i]. That makes the order of categories in the catalog text part of what
    // is checked.
    const char* ids[] = {"social", "entertainment", "games", "news", "shopping"};
    const char* labels[] = {"Social", "Entertainment", "Games", "News", "Shopping"};
    const std::size_t site_counts[] = {11, 9, 6, 10, 9};
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(catalog.categories[i].id, ids[i]);
        EXPECT_EQ(catalog.categories[i].label, labels[i]);
        EXPECT_EQ(catalog.categories[i].sites.size(), site_counts[i]) << ids[i];
    }
    const auto& neutral = catalog.neutral_apps;
    // std::find returns end() when the program's own executable is not in the neutral list, which
    // fails the check.
    EXPECT_NE(std::find(neutral.begin(), neutral.end(), "harnwick.exe"), neutral.end());
    EXPECT_EQ(catalog.browsers.front(), "chrome.exe");
    EXPECT_EQ(catalog.work_apps.back(), "acrord32.exe");
    EXPECT_EQ(catalog.work_sites.back(), "localhost");
    EXPECT_EQ(catalog.work_title_words.back(), "localhost");
    // A site's title is a list of text fragments. This pins both the fragments of the second
    // social site and their order.
    EXPECT_EQ(catalog.categories[0].sites[1].title,
              (std::vector<std::string>{"/ x", "on x:", "twitter"}));
    EXPECT_EQ(catalog.categories[2].sites[0].domain, "store.steampowered.com");
    EXPECT_EQ(catalog.categories[4].sites[0].title.size(), 2u);
    // at() throws on a missing key, so these checks also require "job" and "code" to exist in
    // related.
    EXPECT_EQ(catalog.related.at("job").back(), "cover letter");
    EXPECT_EQ(catalog.related.at("code"),
              (std::vector<std::string>{"github", "gitlab", "stackoverflow", "docs", "terminal",
                                        "localhost", "vscode"}));
    // Every text is what the rules compare against: lower case, no stray blanks.
    for (const Category& c : catalog.categories) {
        for (const Site& s : c.sites) {
            EXPECT_FALSE(s.domain.empty());
            EXPECT_FALSE(s.title.empty()) << s.domain;
            for (const std::string& t : s.title) {
                // The fragment must come back unchanged from lowercase_full, so any upper-case
                // letter stored in the catalog fails here.
                EXPECT_EQ(t, lowercase_full(t));
            }
        }
    }
}

TEST(RecordsCatalog, FileLayout) {
    const std::string_view text = builtin_catalog_text();
    // The start of the built-in text is pinned byte for byte: a version member of 1, two-space
    // indentation and CR LF line breaks.
    EXPECT_TRUE(text.starts_with("{\r\n  \"version\": 1,\r\n"));
    EXPECT_TRUE(text.ends_with("}\r\n"));
    // Every line break is CR LF.
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') {
            // ASSERT stops at the first bare LF and reports its index, so one bad line ending
            // gives one failure rather than one per later line.
            ASSERT_EQ(text[i - 1], '\r') << i;
        }
    }
}

TEST(RecordsCatalog, ReadingRules) {
    const char* const minimal =
        R"({"browsers":[],"work_apps":[],"neutral_apps":[],"categories":[]})";
    // Only the four lists are required. work_sites, work_title_words and related may be left out
    // and are then read as empty.
    const auto read = read_catalog(minimal);
    ASSERT_TRUE(read);
    EXPECT_TRUE(read->work_sites.empty());
    EXPECT_TRUE(read->work_title_words.empty());
    EXPECT_TRUE(read->related.empty());

    struct Case {
        const char* text;
        bool accepted;
    };
    // Rules covered here: the four lists are required; version and unknown members are skipped,
    // nested values included. The whole catalog may instead be an array of exactly four elements,
    // while three or eight are refused. A site object with only a domain is refused, but the
    // positional form ["a","A",[],[["a.com",["a"]]]] is accepted. related must be an object. A
    // repeated key inside related is allowed, but a repeated top-level list such as browsers is
    // not.
    const Case cases[] = {
        {R"({"work_apps":[],"neutral_apps":[],"categories":[]})", false},
        {R"({"version":1,"extra":{"a":[1,{}]},"browsers":[],"work_apps":[],"neutral_apps":[],)"
         R"("categories":[]})",
         true},
        {R"([[],[],[],[]])", true},
        {R"([[],[],[]])", false},
        {R"([[],[],[],[],[],[],{},1])", false},
        {R"({"browsers":[],"work_apps":[],"neutral_apps":[],"categories":[)"
         R"({"id":"a","label":"A","apps":[],"sites":[{"domain":"a.com"}]}]})",
         false},
        {R"({"browsers":[],"work_apps":[],"neutral_apps":[],"categories":[)"
         R"(["a","A",[],[["a.com",["a"]]]]]})",
         true},
        {R"({"browsers":[],"work_apps":[],"neutral_apps":[],"categories":[],"related":[]})", false},
        {R"({"browsers":[],"work_apps":[],"neutral_apps":[],"categories":[],)"
         R"("related":{"a":["b"],"a":["c"]}})",
         true},
        {R"({"browsers":[],"browsers":[],"work_apps":[],"neutral_apps":[],"categories":[]})",
         false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(read_catalog(c.text).has_value(), c.accepted) << c.text;
    }
    const auto last =
        read_catalog(R"({"browsers":[],"work_apps":[],"neutral_apps":[],"categories":[],)"
                     R"("related":{"a":["b"],"z":[],"a":["c"]}})");
    // Within related, a repeated key is not an error: the later list replaces the earlier one even
    // with another key between them, so "a" ends as ["c"], not ["b"] or ["b","c"].
    EXPECT_EQ(last->related.at("a"), std::vector<std::string>{"c"});
}

}  // namespace
}  // namespace harnwick

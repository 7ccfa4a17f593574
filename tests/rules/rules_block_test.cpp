/*
 * Tests which block, if any, applies to a target, and the entry and domain matchers beneath it.
 * Targets come from the fixture's small catalog, built either as windows (an app and a title) or
 * as pages (a host, with the app word "browser"). A non-empty allow list replaces the block list
 * entirely. Otherwise categories are tried in catalog order and then custom entries in stored
 * order, and the first match gives the verdict. Host spellings with a trailing dot or a www or m
 * prefix are matched like the bare host.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "app/records/catalog.h"
#include "app/records/session_options.h"
#include "app/records/settings.h"
#include "app/rules/block_rules.h"
#include "app/rules/target.h"
#include "tests/rules/rules_fixture.h"

namespace harnwick {
namespace {

using rules_test::page;
using rules_test::small_catalog;
using rules_test::window;

// Only labels failure messages: an absent verdict becomes nullopt, which the caller prints as
// "none".
std::optional<std::string> kind_of(const std::optional<BlockVerdict>& verdict) {
    if (!verdict) return std::nullopt;
    return verdict->kind;
}

// Without the allow list, every category and custom entry here would block most of these targets,
// so each unblocked case shows the allow list overriding the block list.
TEST(BlockDecision, AllowListAloneDecidesWhileItHoldsAnything) {
    const Catalog catalog = small_catalog();
    // Every category is chosen and a custom entry names everything: under an
    // allow list none of them counts.
    const BlockList blocks{{"social", "entertainment", "news", "shopping"}, {"reddit", "code.exe"}};
    const AllowList apps_only{{"code.exe"}, {}};
    // One entry has a dot and is read as a domain; "Docs" has none and is looked for in titles.
    const AllowList sites_only{{}, {"github.com", "Docs"}};
    struct Case {
        const AllowList* allow;
        Target target;
        bool blocked;
    };
    // Under apps_only a browser window is blocked only once its title names something, as the
    // github case shows; blank and new-tab titles pass. A reported page is blocked because no site
    // is allowed. Under sites_only, gist.github.com passes as a subdomain, but notgithub.com does
    // not. A non-browser window titled "docs" is still blocked, so site entries only allow browser
    // targets.
    const Case cases[] = {
        {&apps_only, window("code.exe", "main.cpp"), false},
        {&apps_only, window("explorer.exe", "downloads"), false},  // neutral
        {&apps_only, window("notes.exe", "todo"), true},
        {&apps_only, window("chrome.exe", "github - pull requests", true), true},
        // A window without a page yet is left alone, a reported page is not.
        {&apps_only, window("chrome.exe", "new tab - search", true), false},
        {&apps_only, window("chrome.exe", "", true), false},
        {&apps_only, page("github.com", "new tab"), true},
        {&sites_only, page("github.com", "repo"), false},
        {&sites_only, page("gist.github.com", "snippet"), false},
        {&sites_only, page("notgithub.com", "repo"), true},
        // Without a host the entry's name before the dot is looked for in the title.
        {&sites_only, window("chrome.exe", "github - pull requests", true), false},
        {&sites_only, page("example.com", "the docs of example"), false},
        {&sites_only, window("notes.exe", "docs"), true},
        {&sites_only, window("vlc.exe", "movie"), true},
        {&sites_only, page("reddit.com", "reddit"), true},
    };
    for (const auto& c : cases) {
        // The plain AllowList converts to the optional parameter, so every case here takes the
        // allow-list path.
        const auto verdict = block_decision(catalog, blocks, *c.allow, c.target);
        if (c.blocked) {
            ASSERT_TRUE(verdict) << c.target.app << " " << c.target.title;
            // Every refusal under an allow list has the same kind and label, whichever rule would
            // otherwise have matched.
            EXPECT_EQ(*verdict,
                      (BlockVerdict{"allow_only", "Anything outside this session's list"}));
        } else {
            EXPECT_FALSE(verdict) << c.target.app << " " << c.target.title;
        }
    }
}

TEST(BlockDecision, CategoriesInCatalogOrderThenCustomEntriesInStoredOrder) {
    const Catalog catalog = small_catalog();
    // The title names both a social site and an entertainment site, so which category wins shows
    // the order of checking.
    const Target both = page("www.reddit.com", "reddit - youtube compilation");
    const Target both_window = window("chrome.exe", "reddit - youtube compilation", true);
    struct Case {
        BlockList blocks;
        std::optional<AllowList> allow;
        Target target;
        std::optional<BlockVerdict> verdict;
    };
    // The first case lists entertainment before social, but social wins because the catalog puts
    // social first. Category ids compare exactly, so "Entertainment" selects nothing. A matching
    // category beats the custom entry "reddit.com". With custom entries "youtube" and " Reddit "
    // both matching the title, the first stored one wins. " Chat.EXE " matches chat.exe, and the
    // label keeps the entry's case with its blanks trimmed. A custom chrome.exe entry blocks a
    // browser window but not a page reported under the app word "browser".
    const Case cases[] = {
        {{{"entertainment", "social"}, {}}, {}, both_window, BlockVerdict{"social", "Social"}},
        {{{"entertainment"}, {}}, {}, both_window, BlockVerdict{"entertainment", "Entertainment"}},
        // Pages match categories by domain only.
        {{{"entertainment"}, {}}, {}, both, std::nullopt},
        {{{"news"}, {}}, {}, both_window, std::nullopt},
        {{{"entertainment"}, {}},
         {},
         window("vlc.exe", "film"),
         BlockVerdict{"entertainment", "Entertainment"}},
        {{{"Entertainment"}, {}}, {}, window("vlc.exe", "film"), std::nullopt},
        // An allow list without entries is no allow list.
        {{{"social"}, {}},
         AllowList{},
         page("old.reddit.com", "x"),
         BlockVerdict{"social", "Social"}},
        {{{"social"}, {"reddit.com"}},
         {},
         page("reddit.com", "x"),
         BlockVerdict{"social", "Social"}},
        {{{}, {"youtube", " Reddit "}}, {}, both_window, BlockVerdict{"custom", "youtube"}},
        {{{}, {" Chat.EXE "}},
         {},
         window("chat.exe", "general"),
         BlockVerdict{"custom", "Chat.EXE"}},
        // A custom ".exe" entry blocks a neutral app, and a browser by its own name
        // but not a page reported under the bridge's app word.
        {{{}, {"explorer.exe"}},
         {},
         window("explorer.exe", "c:"),
         BlockVerdict{"custom", "explorer.exe"}},
        {{{}, {"chrome.exe"}},
         {},
         window("chrome.exe", "mail", true),
         BlockVerdict{"custom", "chrome.exe"}},
        {{{}, {"chrome.exe"}}, {}, page("mail.example.com", "mail"), std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(block_decision(catalog, c.blocks, c.allow, c.target), c.verdict)
            << c.target.app << " " << c.target.title << " " << kind_of(c.verdict).value_or("none");
    }
}

// classify_url reduces each of the four addresses to the same host, so the category domain and the
// custom entry "youtube.com" both catch every spelling, trailing dots and port included.
TEST(BlockDecision, AnotherSpellingOfAHostIsBlockedLikeTheHost) {
    const Catalog catalog = small_catalog();
    const BlockList by_category{{"entertainment"}, {}};
    const BlockList by_entry{{}, {"youtube.com"}};
    const AllowList docs_only{{}, {"docs.example"}};
    for (const char* address : {"https://www.youtube.com/watch", "https://www.youtube.com./watch",
                                "https://m.youtube.com../", "https://youtube.com.:443/"}) {
        const Target target = classify_url(catalog, "browser", address, "Video");
        EXPECT_EQ(block_decision(catalog, by_category, std::nullopt, target),
                  (BlockVerdict{"entertainment", "Entertainment"}))
            << address;
        EXPECT_EQ(block_decision(catalog, by_entry, std::nullopt, target),
                  (BlockVerdict{"custom", "youtube.com"}))
            << address;
    }
    // Nor does a dot take a page out of an allow list.
    EXPECT_FALSE(block_decision(catalog, by_category, docs_only,
                                classify_url(catalog, "browser", "https://docs.example./a", "")));
}

// An ".exe" entry is compared with the app only, never with the title. A URL-like entry loses its
// schemes, www prefixes and path, and then matches the host and its subdomains. A dotted entry on
// a window without a host matches if the full entry, or its name before the dot, is in the title.
// In these cases the two-letter names "ab" and "yt" never match by name. An undotted entry is
// matched against a browser title only. Blank and scheme-only entries match nothing.
TEST(BlockRules, EntryMatching) {
    struct Case {
        const char* entry;
        Target target;
        bool matches;
    };
    const Case cases[] = {
        {"chat.exe", window("chat.exe", ""), true},
        {"chat.exe", window("chrome.exe", "chat.exe", true), false},
        {"https://https://www.www.Example.com/path", page("example.com", ""), true},
        {"http://www.example.com/a/b", page("sub.example.com", ""), true},
        {"example.com", page("example.org", "example.com"), false},
        {"example.com", window("chrome.exe", "example - home", true), true},
        {"ab.com", window("chrome.exe", "ab - home", true), false},
        {"ab.com", window("chrome.exe", "see ab.com", true), true},
        {"yt", window("chrome.exe", "yt", true), false},
        // Without a dot the title decides, also for a page with a host.
        {"cat", page("example.com", "cats"), true},
        {"cat", page("cat.com", "home"), false},
        {"notes", window("notes.exe", "notes"), false},
        {" \t", window("chrome.exe", " \t", true), false},
        {"https://", window("chrome.exe", "https://", true), false},
        // Entries are lower-cased in full, as titles are.
        {"\xC3\x89"
         "COLE",
         window("chrome.exe",
                "ma \xC3\xA9"
                "cole",
                true),
         true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(entry_matches(c.entry, c.target), c.matches)
            << c.entry << " / " << c.target.title;
    }
}

// A host matches a domain if it equals it or ends in a dot followed by it. So "ba.com" fails for
// "a.com", and so do a parent domain and a longer suffix.
TEST(BlockRules, DomainsMatchThemselvesAndTheirSubdomainsOnly) {
    struct Case {
        const char* host;
        const char* domain;
        bool matches;
    };
    const Case cases[] = {
        {"a.com", "a.com", true},   {"x.y.a.com", "a.com", true}, {"a.com", "x.a.com", false},
        {"ba.com", "a.com", false}, {"com", "a.com", false},      {"a.com.evil", "a.com", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(domain_matches(c.host, c.domain), c.matches) << c.host << " / " << c.domain;
    }
    // A site names a window by its domain or any of its title words.
    const Site x{"x.com", {"/ x", "on x:"}};
    EXPECT_TRUE(site_matches(x, window("chrome.exe", "news / x", true)));
    EXPECT_TRUE(site_matches(x, window("chrome.exe", "see x.com", true)));
    EXPECT_FALSE(site_matches(x, window("chrome.exe", "xylophone", true)));
    // A page with a host is judged by its domain alone, even when its title holds a site word.
    EXPECT_FALSE(site_matches(x, page("notx.com", "on x: news")));
}

}  // namespace
}  // namespace harnwick

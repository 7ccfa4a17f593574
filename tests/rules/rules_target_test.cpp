#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/records/catalog.h"
#include "app/rules/target.h"
#include "tests/rules/rules_fixture.h"

namespace harnwick {
namespace {

using rules_test::small_catalog;

struct AppCase {
    const char* exe;
    const char* title;
    const char* clean;
    std::optional<std::string> site;
    const char* key;
};

TEST(ClassifyApp, CleansBrowserTitlesAndGuessesTheSite) {
    const Catalog catalog = small_catalog();
    const AppCase cases[] = {
        // Not a browser: the whole title, lower-cased, no site.
        {"Code.exe", "notes.txt - Editor", "notes.txt - editor", {}, "app:code.exe"},
        // The executable is ASCII lower-cased before the browser test.
        {"Chrome.EXE", "Plain", "plain", {}, "app:chrome.exe"},
        {"chrome.exe", "Inbox (3) - Mailbox - Google Chrome", "inbox (3) - mailbox", "mailbox",
         "web:mailbox"},
        // Both dash forms with blanks become " - "; a bare dash stays.
        {"firefox.exe", "Funny cats \xE2\x80\x93 Videos \xE2\x80\x94 Mozilla Firefox",
         "funny cats - videos", "videos", "web:videos"},
        {"chrome.exe",
         "a\xE2\x80\x94"
         "b - C",
         "a\xE2\x80\x94"
         "b - c",
         "c", "web:c"},
        // The bar becomes " - "; a catalog title word outranks the hint.
        {"chrome.exe", "Home | Board - Google Chrome", "home - board", "boardshop.com",
         "web:boardshop.com"},
        {"chrome.exe", "Google Chrome", "", {}, "app:chrome.exe"},
        {"chrome.exe", "Inbox (3) - Mailbox - Chromium", "inbox (3) - mailbox", "mailbox",
         "web:mailbox"},
        // Zero width space, browser part, profile word, then the page counter.
        {"msedge.exe",
         "Quarterly report and 2 more pages - Work - Microsoft\xE2\x80\x8B Edge",
         "quarterly report",
         {},
         "app:msedge.exe"},
        {"brave.exe", "Settings - Profile 2 - Brave", "settings", {}, "app:brave.exe"},
        {"chrome.exe", "pricing - Guest", "pricing", {}, "app:chrome.exe"},
        {"msedge.exe", "Page - InPrivate - Microsoft Edge", "page", {}, "app:msedge.exe"},
        // A lone profile word is the page's own title.
        {"chrome.exe", "Work - Google Chrome", "work", {}, "app:chrome.exe"},
        // Browser names are prefixes.
        {"chrome.exe", "Site - Archive", "site", {}, "app:chrome.exe"},
        {"chrome.exe", "Plan - Operations - braveheart", "plan", {}, "app:chrome.exe"},
        // The counter is cut from the last part only, and the hint is what is left.
        {"chrome.exe", "Mail - Draft and 1 more page", "mail - draft", "draft", "web:draft"},
        {"chrome.exe", "Notes - report and two more pages", "notes - report and two more pages",
         "report and two more pages", "web:report and two more pages"},
        {"chrome.exe",
         "a and 3 more pages extra",
         "a and 3 more pages extra",
         {},
         "app:chrome.exe"},
        // Empty and blank parts disappear; parts are trimmed at Unicode white space.
        {"chrome.exe",
         "a -  - \xC2\xA0"
         "b\xC2\xA0 - ",
         "a - b", "b", "web:b"},
        // The replacements run one after another over the whole text.
        {"chrome.exe", "a \xE2\x80\x93 \xE2\x80\x94 b", "a - - b", "- b", "web:- b"},
        // A catalog domain or title word anywhere in the cleaned title.
        {"chrome.exe", "r/cats - Reddit - Google Chrome", "r/cats - reddit", "reddit.com",
         "web:reddit.com"},
        {"chrome.exe",
         "\xC3\x89"
         "cole - Google Chrome",
         "\xC3\xA9"
         "cole",
         {},
         "app:chrome.exe"},
    };
    for (const auto& c : cases) {
        const Target target = classify_app(catalog, c.exe, c.title);
        EXPECT_EQ(target.title, c.clean) << c.title;
        EXPECT_EQ(target.site, c.site) << c.title;
        EXPECT_EQ(target_key(target), c.key) << c.title;
        EXPECT_FALSE(target.host) << c.title;
    }
}

TEST(ClassifyUrl, TakesTheBareHostAndNothingElse) {
    const Catalog catalog = small_catalog();
    struct Case {
        const char* address;
        const char* host;
    };
    const Case cases[] = {
        {"  HTTPS://User:Pw@WWW.Example.COM:8443/Path?q=1#frag \t", "example.com"},
        {"http://www.www.example.com", "www.example.com"},
        {"https://a@b@host.com/x@y", "host.com"},
        {"https://host.com?next=/a", "host.com"},
        {"https://host.com#a/b", "host.com"},
        {"https://www", "www"},
        // Only A to Z are lowered, and percent escapes stay as they are.
        {"https://\xC3\x84"
         "B.com/",
         "\xC3\x84"
         "b.com"},
        {"https://ex%41mple.com", "ex%41mple.com"},
        // The root's dot names the same host, as do several.
        {"https://www.youtube.com./watch", "youtube.com"},
        {"https://youtube.com...:443/", "youtube.com"},
        // A bracketed address is taken whole, its port dropped.
        {"http://[::1]:8080/", "[::1]"},
        {"https://user@[2001:DB8::1]/x", "[2001:db8::1]"},
        {"http://[::1]", "[::1]"},
    };
    for (const auto& c : cases) {
        const Target target = classify_url(catalog, "Browser", c.address, "Docs - Google Chrome");
        EXPECT_EQ(target.host, c.host) << c.address;
        EXPECT_EQ(target.site, c.host) << c.address;
        EXPECT_TRUE(target.is_browser);
        EXPECT_EQ(target.app, "browser");
        // Tab titles are lower-cased, never cleaned.
        EXPECT_EQ(target.title, "docs - google chrome");
        EXPECT_EQ(target_key(target), std::string("web:") + c.host);
    }
}

TEST(ClassifyUrl, FallsBackToTheWindowWhenTheAddressHasNoHost) {
    const Catalog catalog = small_catalog();
    for (const char* address :
         {"https://www.", "https://", "http://:80/x", "https://user@", "https://.", "https://www..",
          "http://..:80/", "ftp://example.com", "chrome://newtab", "example.com", ""}) {
        EXPECT_EQ(classify_url(catalog, "Chrome.exe", address, "Mail - Inbox - Google Chrome"),
                  classify_app(catalog, "Chrome.exe", "Mail - Inbox - Google Chrome"))
            << address;
    }
}

TEST(Target, ListsCompareExactlyAndTitlesSplitAtDashes) {
    const std::vector<std::string> list = {"chrome.exe"};
    EXPECT_TRUE(list_contains(list, "chrome.exe"));
    EXPECT_FALSE(list_contains(list, "Chrome.exe"));
    EXPECT_FALSE(list_contains(list, " chrome.exe"));

    TitleSplitter splitter{" one -  - two -three - "};
    std::vector<std::string> parts;
    while (const auto part = title_parts_next(splitter)) parts.emplace_back(*part);
    EXPECT_EQ(parts, (std::vector<std::string>{"one", "two -three"}));
}

TEST(Target, SubstringSearch) {
    struct Case {
        const char* text;
        const char* part;
        bool found;
    };
    const Case cases[] = {
        {"aaab", "aab", true}, {"abc", "abc", true}, {"xabc", "bc", true},   {"abc", "", true},
        {"", "a", false},      {"ab", "abc", false}, {"abab", "abb", false}, {"a.b", ".", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(text_contains(c.text, c.part), c.found) << c.text << " / " << c.part;
    }
}

TEST(ClassifyApp, BadBytesNeverBreakTheTitle) {
    const Catalog catalog = small_catalog();
    const Target target = classify_app(catalog, "chrome.exe", "Caf\xC3 - \xFF\xFE - Google Chrome");
    EXPECT_EQ(target.title, "caf\xEF\xBF\xBD - \xEF\xBF\xBD\xEF\xBF\xBD");
    EXPECT_EQ(target.site, "\xEF\xBF\xBD\xEF\xBF\xBD");
}

}  // namespace
}  // namespace harnwick

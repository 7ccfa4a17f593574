/*
 * Tests serve_page_request, which maps a request path to a body, a content type and, for HTML
 * only, a content security policy. The first two tests run it against MapPageStore, an in-memory
 * store with seven fixed files and two fixed hashes, so that each path rule shows on short bodies.
 * The third runs it against built_in_pages() and checks every packed file. Across the cases, a
 * path that finds no file gets the main page's body but keeps the type its extension asks for, and
 * the policy is content_security_policy() extended by a script-src built from the store's hashes.
 */
#include "app/pages/page_request.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "app/app_context.h"
#include "app/pages/embedded_page_store.h"

namespace harnwick {
namespace {

// A page store of plain texts standing in for the embedded one.
class MapPageStore final : public PageStore {
public:
    // Returns a copy of the stored text, or no value for any path not in the map, which is what
    // sends the request code to its main-page fallback.
    std::optional<std::string> lookup(std::string_view path) const override {
        const auto it = m_files.find(std::string(path));
        if (it == m_files.end()) return std::nullopt;
        return it->second;
    }
    // Ignores the path, so every HTML page gets the same two hashes, in this order.
    std::vector<std::string> policy_hashes(std::string_view) const override {
        return {"'sha256-one='", "'sha256-two='"};
    }

private:
    std::map<std::string, std::string> m_files{
        {"/index.html", "main page"},         {"/nudge.html", "nudge page"},
        {"/block.html", "block page"},        {"/assets/api-abc.js", "api script"},
        {"/assets/api-abc.css", "api style"}, {"/assets/font-x.woff2", "font"},
        {"/docs/index.html", "docs index"},
    };
};

TEST(PageRequest, PathsGiveTheirFilesOrTheMainPageTypedByWhatWasAsked) {
    const MapPageStore store;
    struct Case {
        std::string path;
        std::string body;
        std::string type;
    };
    // Query and fragment are dropped before lookup; a name without an extension finds its .html
    // file, and a folder finds its index.html with or without a trailing slash. Unknown,
    // traversing, percent-encoded, NUL-carrying (the explicit length 13 keeps the "\0x" in the
    // string) and slash-less paths all end on the main page. A missing .js or .css keeps its own
    // type even though the body is HTML, and .txt is typed text/html.
    const std::vector<Case> cases = {
        {"/", "main page", "text/html"},
        {"", "main page", "text/html"},
        {"/index.html", "main page", "text/html"},
        {"/nudge.html", "nudge page", "text/html"},
        {"/block.html?x=1#top", "block page", "text/html"},
        {"/nudge", "nudge page", "text/html"},
        {"/docs", "docs index", "text/html"},
        {"/docs/", "docs index", "text/html"},
        {"/assets/api-abc.js", "api script", "text/javascript"},
        {"/assets/api-abc.css", "api style", "text/css"},
        {"/assets/font-x.woff2", "font", "application/font-woff"},
        {"/assets/missing.js", "main page", "text/javascript"},
        {"/assets/missing.css", "main page", "text/css"},
        {"/missing", "main page", "text/html"},
        {"/missing.txt", "main page", "text/html"},
        {"/../../etc/passwd", "main page", "text/html"},
        {"/index%2Ehtml", "main page", "text/html"},
        {std::string("/index.html\0x", 13), "main page", "text/html"},
        {"index.html", "main page", "text/html"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const PageResponse r = serve_page_request(store, c.path);
        EXPECT_EQ(r.body, c.body);
        EXPECT_EQ(r.content_type, c.type);
        // The policy is present exactly when the type is text/html, so a missing script answered
        // with the main page's body carries none.
        EXPECT_EQ(r.content_security_policy.has_value(), c.type == "text/html");
    }
}

TEST(PageRequest, HtmlCarriesThePolicyWithTheShellScriptHashes) {
    const MapPageStore store;
    const PageResponse r = serve_page_request(store, "/");
    ASSERT_TRUE(r.content_security_policy.has_value());
    // The hashes follow 'self' in the store's order, separated by single spaces, and the
    // script-src part is joined to the base policy with "; ".
    EXPECT_EQ(*r.content_security_policy,
              content_security_policy() + "; script-src 'self' 'sha256-one=' 'sha256-two='");
}

// The same rules against the pages built into the program.
TEST(PageRequest, TheBuiltInPagesAreServedWithTheirTypesAndOnlyHtmlCarriesThePolicy) {
    const auto store = built_in_pages();
    const auto main_page = store->lookup("/index.html");
    ASSERT_TRUE(main_page.has_value());
    // The shell's own scripts are allowed by their hashes, whatever they are.
    std::string policy = content_security_policy() + "; script-src 'self'";
    for (const std::string& hash : store->policy_hashes("/index.html")) policy += " " + hash;

    // An empty path, and a query or fragment after the root, all resolve to the main page with the
    // full policy.
    for (const char* root : {"/", "", "/?from=tray", "/#top"}) {
        const PageResponse r = serve_page_request(*store, root);
        EXPECT_EQ(r.body, *main_page) << root;
        EXPECT_EQ(r.content_type, "text/html") << root;
        EXPECT_EQ(r.content_security_policy, policy) << root;
    }
    // The other pages differ from the main page but are each an HTML document, reachable with and
    // without .html; they are expected to carry the policy built from the main page's hashes, so
    // the built-in store must give every page those same hashes.
    for (const char* page : {"/nudge.html", "/block.html", "/nudge", "/block"}) {
        const PageResponse r = serve_page_request(*store, page);
        EXPECT_NE(r.body, *main_page) << page;
        EXPECT_NE(r.body.find("<!doctype html>"), std::string::npos) << page;
        EXPECT_EQ(r.content_type, "text/html") << page;
        EXPECT_EQ(r.content_security_policy, policy) << page;
    }

    // As with the map store, a missing script falls back to the main page's body, typed as a
    // script and with no policy.
    const PageResponse missing = serve_page_request(*store, "/assets/api-missing.js");
    EXPECT_EQ(missing.body, *main_page);
    EXPECT_EQ(missing.content_type, "text/javascript");
    EXPECT_FALSE(missing.content_security_policy.has_value());

    std::size_t fonts = 0;
    std::vector<std::size_t> font_sizes;
    // Every packed path must serve exactly its own bytes, with the policy only on .html; fonts
    // must also begin with the WOFF2 signature "wOF2".
    for (const std::string_view path : store->paths()) {
        const PageResponse r = serve_page_request(*store, path);
        EXPECT_EQ(r.body, store->lookup(path)) << path;
        EXPECT_EQ(r.content_security_policy.has_value(), path.ends_with(".html")) << path;
        if (path.ends_with(".woff2")) {
            ++fonts;
            font_sizes.push_back(r.body.size());
            EXPECT_EQ(r.content_type, "application/font-woff");
            EXPECT_EQ(r.body.substr(0, 4), "wOF2") << path;
        } else if (path.ends_with(".js")) {
            EXPECT_EQ(r.content_type, "text/javascript") << path;
        } else if (path.ends_with(".css")) {
            EXPECT_EQ(r.content_type, "text/css") << path;
        }
    }
    // Exactly two fonts; their sizes are sorted so that the check does not depend on the order
    // paths() gives.
    EXPECT_EQ(fonts, 2u);
    std::sort(font_sizes.begin(), font_sizes.end());
    // The Latin Extended and the Latin subsets, as the font package ships them.
    EXPECT_EQ(font_sizes, (std::vector<std::size_t>{11'144, 30'092}));
}

}  // namespace
}  // namespace harnwick

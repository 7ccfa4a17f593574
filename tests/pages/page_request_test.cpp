#include "app/pages/page_request.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "app/app_context.h"

namespace harnwick {
namespace {

// A page store of plain texts standing in for the embedded one.
class MapPageStore final : public PageStore {
public:
    std::optional<std::string> lookup(std::string_view path) const override {
        const auto it = m_files.find(std::string(path));
        if (it == m_files.end()) return std::nullopt;
        return it->second;
    }
    std::vector<std::string> policy_hashes(std::string_view) const override {
        return {"'sha256-one='", "'sha256-two='"};
    }

private:
    std::map<std::string, std::string> m_files{
        {"/index.html", "main page"},
        {"/nudge.html", "nudge page"},
        {"/block.html", "block page"},
        {"/assets/api-abc.js", "api script"},
        {"/assets/api-abc.css", "api style"},
        {"/assets/font-x.woff2", "font"},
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
        EXPECT_EQ(r.content_security_policy.has_value(), c.type == "text/html");
    }
}

TEST(PageRequest, HtmlCarriesThePolicyWithTheShellScriptHashes) {
    const MapPageStore store;
    const PageResponse r = serve_page_request(store, "/");
    ASSERT_TRUE(r.content_security_policy.has_value());
    EXPECT_EQ(*r.content_security_policy,
              content_security_policy() + "; script-src 'self' 'sha256-one=' 'sha256-two='");
}

}  // namespace
}  // namespace harnwick

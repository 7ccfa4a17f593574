/*
 * Maps a request path to a page of the store, the content type it is served with and, for HTML
 * only, a policy header. serve_page_request strips query and fragment, then tries the exact path,
 * the path plus ".html" and the path's own index.html, and falls back to the main page.
 * page_content_type reads the last segment's extension against a small table, and policy_for adds
 * the store's hashes for the file found to script-src.
 */
#include "app/pages/page_request.h"

#include <array>
#include <utility>

#include "app/app_context.h"
#include "app/base/ascii_text.h"

namespace harnwick {

namespace {

constexpr std::string_view k_main_page = "/index.html";
constexpr std::string_view k_html_type = "text/html";

struct ExtensionType {
    std::string_view extension;
    std::string_view type;
};

constexpr std::array k_types{
    ExtensionType{".html", "text/html"},
    ExtensionType{".js", "text/javascript"},
    ExtensionType{".css", "text/css"},
    ExtensionType{".woff2", "application/font-woff"},
};

std::string_view strip_query_and_fragment(std::string_view path) {
    // Cuts at whichever of '?' or '#' comes first, so "/a.js?v=1#x" gives "/a.js".
    const std::size_t cut = path.find_first_of("?#");
    return cut == std::string_view::npos ? path : path.substr(0, cut);
}

std::string policy_for(const PageStore& store, std::string_view page_path) {
    std::string policy = content_security_policy();
    policy += "; script-src 'self'";
    for (const std::string& hash : store.policy_hashes(page_path)) {
        policy += ' ';
        policy += hash;
    }
    return policy;
}

}  // namespace

std::optional<std::string_view> page_content_type(std::string_view path) {
    // Only the last segment is searched for a dot, so "/v1.2/app" gives no type. The extension is
    // lowercased, so ".JS" still gives text/javascript.
    const std::size_t slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) return std::nullopt;
    const std::string extension = lowercase_ascii(name.substr(dot));
    for (const ExtensionType& t : k_types)
        if (t.extension == extension) return t.type;
    return std::nullopt;
}

PageResponse serve_page_request(const PageStore& store, std::string_view request_path) {
    std::string path(strip_query_and_fragment(request_path));
    // An empty path becomes "/" and "about" becomes "/about", so every key is absolute like the
    // store's paths.
    if (path.empty() || path.front() != '/') path.insert(path.begin(), '/');

    std::string found_path;
    std::optional<std::string> body;
    bool exact = false;
    if (path != "/") {
        if ((body = store.lookup(path))) {
            found_path = path;
            exact = true;
        } else if ((body = store.lookup(path + ".html"))) {
            found_path = path + ".html";
        } else {
            // "/docs/" and "/docs" both give "/docs/index.html"; the trailing slash goes first so
            // no double slash forms.
            const std::string index =
                (path.back() == '/' ? path.substr(0, path.size() - 1) : path) +
                std::string(k_main_page);
            if ((body = store.lookup(index))) found_path = index;
        }
    }
    if (!body) {
        found_path = std::string(k_main_page);
        body = store.lookup(found_path);
        // The main page counts as asked for only for "/" or "/index.html"; any other fallback is
        // typed by the path asked.
        exact = path == "/" || path == found_path;
    }

    PageResponse out;
    // A store without a main page gives an empty body rather than failing.
    out.body = body ? std::move(*body) : std::string();
    // A fallback is typed by what was asked for, so a missing script stays a
    // script to the browser; a path without a known extension gets the type
    // of the file it found.
    const auto asked = page_content_type(path);
    const auto served = page_content_type(found_path);
    // A missing "/app.js" gets the main page's body but stays text/javascript; "/about" found as
    // "/about.html" has no extension of its own, so it takes text/html.
    out.content_type = std::string(exact ? served.value_or(k_html_type)
                                         : asked.value_or(served.value_or(k_html_type)));
    if (out.content_type == k_html_type)
        out.content_security_policy = policy_for(store, found_path);
    return out;
}

}  // namespace harnwick

#include "app/rules/target.h"

#include <array>
#include <cstring>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "app/base/address_text.h"
#include "app/base/ascii_text.h"
#include "app/base/unicode_text.h"
#include "app/records/catalog.h"
#include "app/rules/block_rules.h"

namespace harnwick {

namespace {

// Last parts of a browser title that only name the browser. They are prefixes:
// "firefox nightly" and, by the same rule, "archive" go too. Chromium (the
// browser most Linux distributions ship) runs as "chrome.exe" and ends its
// titles with its own name: without it every page of a site the catalog does not
// know would share the one key "web:chromium".
constexpr std::array<std::string_view, 10> k_browser_names = {
    "google chrome", "chromium", "microsoft edge", "mozilla firefox", "firefox", "brave", "opera",
    "vivaldi",       "arc",      "zen browser",
};

// Profile names that browsers append after the page's own title.
constexpr std::array<std::string_view, 4> k_profile_words = {"work", "guest", "school", "personal"};

constexpr std::string_view k_zero_width_space = "\xE2\x80\x8B";

// Replaces every non-overlapping `from`, left to right, by `to`.
void replace_all(std::string& text, std::string_view from, std::string_view to) {
    auto at = text.find(from);
    if (at == std::string::npos) return;
    std::string out;
    out.reserve(text.size());
    std::size_t done = 0;
    while (at != std::string::npos) {
        out.append(text, done, at - done);
        out.append(to);
        done = at + from.size();
        at = text.find(from, done);
    }
    out.append(text, done);
    text = std::move(out);
}

bool names_browser(std::string_view part) {
    for (const auto name : k_browser_names) {
        if (part.starts_with(name)) return true;
    }
    return false;
}

bool names_profile(std::string_view part) {
    for (const auto word : k_profile_words) {
        if (part == word) return true;
    }
    return part.starts_with("profile ") || text_contains(part, "inprivate") ||
           text_contains(part, "incognito");
}

bool ascii_digits(std::string_view word) {
    for (const char c : word) {
        if (c < '0' || c > '9') return false;
    }
    return !word.empty();
}

// "report and 2 more pages" -> "report"; anything else is returned as it is.
std::string_view cut_page_counter(std::string_view part) {
    constexpr std::string_view k_and = " and ";
    const auto at = part.rfind(k_and);
    if (at == std::string_view::npos) return part;
    const auto words = split_white_space(part.substr(at + k_and.size()));
    if (words.size() != 3 || !ascii_digits(words[0]) || words[1] != "more" ||
        (words[2] != "page" && words[2] != "pages")) {
        return part;
    }
    return trim_white_space(part.substr(0, at));
}

// The domain of the first catalog site that the (cleaned) browser title names.
std::optional<std::string> site_in_title(const Catalog& catalog, const Target& target) {
    for (const auto& category : catalog.categories) {
        for (const auto& site : category.sites) {
            if (site_matches(site, target)) return site.domain;
        }
    }
    return std::nullopt;
}

}  // namespace

std::string target_key(const Target& target) {
    if (target.is_browser && target.site) return fmt::format("web:{}", *target.site);
    return fmt::format("app:{}", target.app);
}

bool text_contains(std::string_view text, std::string_view part) {
    if (part.empty()) return true;
    if (part.size() > text.size()) return false;
    const char* at = text.data();
    const char* const last = text.data() + (text.size() - part.size());
    while (at <= last) {
        const auto* found =
            static_cast<const char*>(std::memchr(at, part.front(),
                                                 static_cast<std::size_t>(last - at) + 1));
        if (!found) return false;
        if (std::memcmp(found + 1, part.data() + 1, part.size() - 1) == 0) return true;
        at = found + 1;
    }
    return false;
}

bool list_contains(std::span<const std::string> list, std::string_view text) {
    for (const auto& entry : list) {
        if (entry == text) return true;
    }
    return false;
}

std::optional<std::string_view> title_parts_next(TitleSplitter& splitter) {
    constexpr std::string_view k_separator = " - ";
    while (!splitter.done) {
        std::string_view part;
        const auto at = splitter.rest.find(k_separator);
        if (at == std::string_view::npos) {
            part = splitter.rest;
            splitter.rest = {};
            splitter.done = true;
        } else {
            part = splitter.rest.substr(0, at);
            splitter.rest.remove_prefix(at + k_separator.size());
        }
        part = trim_white_space(part);
        if (!part.empty()) return part;
    }
    return std::nullopt;
}

Target classify_app(const Catalog& catalog, std::string_view exe, std::string_view title) {
    Target target;
    target.app = lowercase_ascii(exe);
    std::string lowered = lowercase_full(title);
    if (!list_contains(catalog.browsers, target.app)) {
        target.title = std::move(lowered);
        return target;
    }
    target.is_browser = true;

    replace_all(lowered, k_zero_width_space, "");
    replace_all(lowered, " \xE2\x80\x94 ", " - ");  // em dash
    replace_all(lowered, " \xE2\x80\x93 ", " - ");  // en dash
    replace_all(lowered, " | ", " - ");

    std::vector<std::string_view> parts;
    TitleSplitter splitter{lowered};
    while (const auto part = title_parts_next(splitter)) parts.push_back(*part);

    while (!parts.empty()) {
        if (names_browser(parts.back())) {
            parts.pop_back();
            continue;
        }
        if (parts.size() == 1 || !names_profile(parts.back())) break;
        parts.pop_back();
    }

    if (!parts.empty()) parts.back() = cut_page_counter(parts.back());
    std::optional<std::string_view> hint;
    if (parts.size() >= 2) hint = parts.back();

    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) target.title += " - ";
        target.title.append(parts[i]);
    }

    target.site = site_in_title(catalog, target);
    if (!target.site && hint) target.site = std::string(*hint);
    return target;
}

Target classify_url(const Catalog& catalog, std::string_view app, std::string_view address,
                    std::string_view title) {
    const std::string url = lowercase_ascii(trim_white_space(address));
    const auto split = split_scheme(url);
    if (!split || (split->scheme != "https" && split->scheme != "http")) {
        return classify_app(catalog, app, title);
    }
    const auto authority = authority_host(split->rest);
    if (!authority) return classify_app(catalog, app, title);

    std::string_view host = *authority;
    if (host.starts_with("www.")) host.remove_prefix(4);
    // A browser opens "youtube.com." (the root's dot, once or more) as the same
    // site as "youtube.com"; keeping the dots would let that spelling past the
    // block rules and store its decisions under another key.
    while (host.ends_with('.')) host.remove_suffix(1);
    if (host.empty()) return classify_app(catalog, app, title);

    Target target;
    target.app = lowercase_ascii(app);
    target.title = lowercase_full(title);
    target.host = std::string(host);
    target.site = target.host;
    target.is_browser = true;
    return target;
}

}  // namespace harnwick

/*
 * Decides whether a window or browser tab, described by a Target, is blocked, and reports the
 * first rule that fires. With a non-empty session allow list, only that list and the catalog's
 * neutral apps decide. Otherwise the enabled catalog categories are tried in catalog order, then
 * the user's custom entries in list order. An entry matches by executable name, by domain when the
 * target's host is known, or by text in the window title.
 */
#include "app/rules/block_rules.h"

#include "app/base/unicode_text.h"
#include "app/records/catalog.h"
#include "app/records/session_options.h"
#include "app/records/settings.h"
#include "app/rules/target.h"

namespace harnwick {

namespace {

void remove_every_prefix(std::string_view& text, std::string_view prefix) {
    while (text.starts_with(prefix)) text.remove_prefix(prefix.size());
}

// A browser window without a page yet: the allow list leaves it alone so that
// the user can open one of the allowed sites.
bool is_blank_tab(const Target& target) {
    return !target.host && (target.title.empty() || target.title.starts_with("new tab"));
}

bool allow_list_admits(const Catalog& catalog, const AllowList& allow, const Target& target) {
    // Order: neutral catalog apps, then listed apps; past that only a browser can pass, by showing
    // a blank tab or a listed site.
    if (list_contains(catalog.neutral_apps, target.app)) return true;
    if (list_contains(allow.apps, target.app)) return true;
    if (!target.is_browser) return false;
    if (is_blank_tab(target)) return true;
    for (const auto& site : allow.sites) {
        if (entry_matches(site, target)) return true;
    }
    return false;
}

}  // namespace

std::optional<BlockVerdict> block_decision(const Catalog& catalog, const BlockList& blocks,
                                           const std::optional<AllowList>& allow,
                                           const Target& target) {
    // An allow list whose two parts are both empty counts as no list, so the user's block list
    // applies.
    if (allow && (!allow->apps.empty() || !allow->sites.empty())) {
        // While the session's list is in force, nothing else blocks or unblocks.
        if (allow_list_admits(catalog, *allow, target)) return std::nullopt;
        return BlockVerdict{"allow_only", std::string(k_allow_only_label)};
    }
    // Walking the catalog, not blocks.categories, means catalog order decides which category is
    // reported when several match.
    for (const auto& category : catalog.categories) {
        if (list_contains(blocks.categories, category.id) && category_matches(category, target)) {
            return BlockVerdict{category.id, category.label};
        }
    }
    for (const auto& entry : blocks.custom) {
        if (entry_matches(entry, target)) {
            // The label is the entry trimmed but in its original case.
            return BlockVerdict{"custom", std::string(trim_white_space(entry))};
        }
    }
    return std::nullopt;
}

bool entry_matches(std::string_view entry, const Target& target) {
    // Trimmed and lower-cased here so raw entries can be passed, then compared byte for byte; "
    // Notes.EXE" compares as "notes.exe".
    const std::string lowered = lowercase_full(trim_white_space(entry));
    std::string_view e = lowered;
    if (e.empty()) return false;
    if (e.size() >= 4 && e.ends_with(".exe")) return target.app == e;
    if (!target.is_browser) return false;

    // "https://www.example.com/page" names the same site as "example.com".
    remove_every_prefix(e, "https://");
    remove_every_prefix(e, "http://");
    remove_every_prefix(e, "www.");
    // Everything from the first slash on is a path and is dropped; with no slash, find gives npos
    // and substr keeps the whole text.
    e = e.substr(0, e.find('/'));

    const auto dot = e.find('.');
    // A short entry with no dot never matches: "ab" is refused, while "abc" can still match by
    // title.
    if (e.size() <= 2 && dot == std::string_view::npos) return false;
    // With a known host, a dotted entry matches by domain alone and the title is never consulted.
    if (target.host && dot != std::string_view::npos) return domain_matches(*target.host, e);

    if (text_contains(target.title, e)) return true;
    // "example.com" also matches a window titled "example": the name before the
    // first dot, unless it is too short to mean anything on its own.
    const auto name_length = dot == std::string_view::npos ? e.size() : dot;
    // For example "youtube.com" also tries "youtube" in the title, while "ab.com" stops at "ab",
    // which is too short.
    return name_length >= 3 && text_contains(target.title, e.substr(0, name_length));
}

bool category_matches(const Category& category, const Target& target) {
    // A non-browser target matches only by the category's apps, and a browser only by its sites.
    if (!target.is_browser) return list_contains(category.apps, target.app);
    for (const auto& site : category.sites) {
        if (site_matches(site, target)) return true;
    }
    return false;
}

bool site_matches(const Site& site, const Target& target) {
    // A known host decides alone; the title is tried only when the host is unknown.
    if (target.host) return domain_matches(*target.host, site.domain);
    if (text_contains(target.title, site.domain)) return true;
    for (const auto& word : site.title) {
        if (text_contains(target.title, word)) return true;
    }
    return false;
}

bool domain_matches(std::string_view host, std::string_view domain) {
    if (host == domain) return true;
    // The byte before the suffix must be a dot, so "mail.example.com" matches "example.com" but
    // "badexample.com" does not. The size test keeps that index in range.
    return host.size() > domain.size() && host.ends_with(domain) &&
           host[host.size() - domain.size() - 1] == '.';
}

}  // namespace harnwick

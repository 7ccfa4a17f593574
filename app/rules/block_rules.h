#pragma once
// Whether a target is blocked right now: outside the running session's allow
// list, or, without one, in a category the user blocks or named by one of the
// user's own entries. The first rule that fires is reported, in a fixed order.

#include <optional>
#include <string>
#include <string_view>

namespace harnwick {

struct AllowList;
struct BlockList;
struct Catalog;
struct Category;
struct Site;
struct Target;

struct BlockVerdict {
    std::string kind;   // "allow_only", "custom", or a category id
    std::string label;  // what the block overlay shows

    bool operator==(const BlockVerdict&) const = default;
};

inline constexpr std::string_view k_allow_only_label = "Anything outside this session's list";

// `allow` is the running session's allow list; absent without a session or list.
std::optional<BlockVerdict> block_decision(const Catalog& catalog, const BlockList& blocks,
                                           const std::optional<AllowList>& allow,
                                           const Target& target);

// Whether one user entry (an allow-list site or a custom block entry) names `target`.
bool entry_matches(std::string_view entry, const Target& target);

bool category_matches(const Category& category, const Target& target);
bool site_matches(const Site& site, const Target& target);

// `host` is `domain` or one of its sub-domains.
bool domain_matches(std::string_view host, std::string_view domain);

}  // namespace harnwick

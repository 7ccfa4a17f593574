#pragma once
// One verdict per sample of a session: blocked, on task, off task or neutral.
// Decided in a fixed order: the block rules, the user's own earlier answer for
// this task and target, the catalog's neutral apps, and last a score that weighs
// the task's words against the page and the catalog's knowledge.

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/rules/block_rules.h"
#include "app/rules/task_words.h"

namespace harnwick {

class OnTaskCache;
class Store;
struct AllowList;
struct BlockList;
struct Catalog;
struct Target;

namespace verdict {
struct OnTask {
    bool operator==(const OnTask&) const = default;
};
struct OffTask {
    bool operator==(const OffTask&) const = default;
};
struct Blocked {
    BlockVerdict block;
    bool operator==(const Blocked&) const = default;
};
struct Neutral {
    bool operator==(const Neutral&) const = default;
};
// A window of this program is in front; only the poller says so.
struct OwnWindow {
    bool operator==(const OwnWindow&) const = default;
};
}  // namespace verdict

using Verdict = std::variant<verdict::OnTask, verdict::OffTask, verdict::Blocked, verdict::Neutral,
                             verdict::OwnWindow>;

// The label of one contribution to a score.
using Reason = std::string_view;

// Only `total` decides; the reasons say why, in the order they were added.
struct Score {
    float total = 0.0f;
    std::vector<Reason> reasons;
};

inline constexpr float k_on_task_score = 2.0f;
inline constexpr float k_off_task_score = -2.0f;
inline constexpr float k_min_similarity = 0.25f;

// The verdict on `target` for the running session's `task`; never OwnWindow.
// `allow` is the session's allow list, absent when it has none.
Verdict judge_target(Store& store, const Catalog& catalog, const BlockList& blocks,
                     const std::optional<AllowList>& allow, const OnTaskCache& marks,
                     std::string_view task, const Target& target);

// The heuristic that decides when nothing else does.
Score score_target(const Catalog& catalog, const OnTaskCache& marks, std::string_view task,
                   const Target& target);

// The catalog's related words of the task words that the page shows.
WordSet count_related_hits(const std::vector<std::string>& words, const Catalog& catalog,
                           const WordSet& page_words, std::string_view page_text);

// Adds `related` to `hits` when the page shows it: a phrase (with a blank) word for
// word in the page text, a single word by its stem among the page words.
void add_related_hit(std::string_view page_text, const WordSet& page_words, WordSet& hits,
                     std::string_view related);

void push_reason(Score& score, float weight, Reason label);

}  // namespace harnwick

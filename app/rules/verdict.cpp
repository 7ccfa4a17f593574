/*
 * Decides a sample's verdict in a fixed order: the block rules, then a stored decision keyed by
 * the normalized task and the target key, then the catalog's neutral apps, and last a weighted
 * score. score_with_key builds stems from the task's significant words and a word set from the
 * page's title and host. It then adds weighted reasons for task words, related words, work sites,
 * work words or work apps, and similar earlier marks, and subtracts for distraction categories.
 * judge_target computes the target key once and uses it for both the stored lookup and the
 * similarity score.
 */
#include "app/rules/verdict.h"

#include <algorithm>

#include "app/base/log.h"
#include "app/records/catalog.h"
#include "app/records/session_options.h"
#include "app/records/settings.h"
#include "app/rules/on_task_cache.h"
#include "app/rules/target.h"
#include "app/store/store.h"

namespace harnwick {

namespace {

Verdict stored_verdict(DecisionVerdict stored) {
    switch (stored) {
        case DecisionVerdict::on_task: return verdict::OnTask{};
        case DecisionVerdict::off_task: return verdict::OffTask{};
        case DecisionVerdict::neutral: return verdict::Neutral{};
    }
    return verdict::Neutral{};  // not reached: the cases name every value
}

const std::vector<std::string>* related_words(const Catalog& catalog, const std::string& key) {
    const auto found = catalog.related.find(key);
    return found == catalog.related.end() ? nullptr : &found->second;
}

// Caps a hit count at 2, so task words add at most 6 and related words at most 4 to the score.
float capped(std::size_t count) { return static_cast<float>(std::min<std::size_t>(count, 2)); }

bool on_work_site(const Catalog& catalog, const Target& target) {
    for (const auto& site : catalog.work_sites) {
        // A page known by its address is matched by domain; a browser window without a host is
        // matched only by the site text appearing in its title.
        if (target.host ? domain_matches(*target.host, site) : text_contains(target.title, site)) {
            return true;
        }
    }
    return false;
}

bool has_work_words(const Catalog& catalog, const Target& target) {
    for (const auto& word : catalog.work_title_words) {
        if (text_contains(target.title, word)) return true;
    }
    return false;
}

bool in_any_category(const Catalog& catalog, const Target& target) {
    for (const auto& category : catalog.categories) {
        if (category_matches(category, target)) return true;
    }
    return false;
}

Score score_with_key(const Catalog& catalog, const OnTaskCache& marks, std::string_view task,
                     const Target& target, std::string_view key) {
    Score score;
    const std::vector<std::string> words = significant_words(task);
    WordSet task_set;
    std::vector<std::string> stems;
    stems.reserve(words.size());
    for (const auto& word : words) {
        stems.push_back(stem_word(word));
        task_set.insert(stems.back());
    }
    // Uses the stems of the significant words only, the same way remember_user_decision builds its
    // marks through word_set.
    const float similarity = similar_task_score(marks, key, task_set);

    WordSet page_words;
    add_page_words(page_words, target.title);
    if (target.host) add_page_words(page_words, *target.host);
    // The raw text keeps its blanks so that related phrases can be found word for word, which
    // page_words alone would lose. The separating blank is added even when there is no host.
    std::string page_text = target.title;
    page_text += ' ';
    if (target.host) page_text += *target.host;

    const auto found =
        static_cast<std::size_t>(std::count_if(stems.begin(), stems.end(),
                                               [&](const std::string& stem) {
                                                   return set_contains(page_words, stem);
                                               }));
    if (found > 0) push_reason(score, 3.0f * capped(found), "task words in title");

    const std::size_t related = count_related_hits(words, catalog, page_words, page_text).size();
    if (related > 0) push_reason(score, 2.0f * capped(related), "related words in title");

    if (target.is_browser) {
        if (on_work_site(catalog, target)) push_reason(score, 1.0f, "work site");
        if (has_work_words(catalog, target)) push_reason(score, 1.0f, "work words in title");
    } else if (list_contains(catalog.work_apps, target.app)) {
        push_reason(score, 2.0f, "work app");
    }

    if (similarity >= k_min_similarity) {
        // Worth up to 6: a similarity of 0.5 adds 3, which alone passes the on-task threshold of
        // 2, while a similarity below 0.25 adds nothing.
        push_reason(score, 6.0f * similarity, "marked for a similar task");
    }

    // Categories count against the task whether or not the user blocks them.
    if (in_any_category(catalog, target)) push_reason(score, -3.0f, "distraction category");
    return score;
}

}  // namespace

void push_reason(Score& score, float weight, Reason label) {
    score.total += weight;
    score.reasons.push_back(label);
}

void add_related_hit(std::string_view page_text, const WordSet& page_words, WordSet& hits,
                     std::string_view related) {
    const bool shown = text_contains(related, " ") ? text_contains(page_text, related)
                                                   : set_contains(page_words, stem_word(related));
    if (shown) hits.emplace(related);
}

WordSet count_related_hits(const std::vector<std::string>& words, const Catalog& catalog,
                           const WordSet& page_words, std::string_view page_text) {
    WordSet hits;
    for (const auto& word : words) {
        // The related list is looked up by the stem first, and by the word as written only when
        // the stem has no entry.
        const auto* list = related_words(catalog, stem_word(word));
        if (!list) list = related_words(catalog, word);
        if (!list) continue;
        for (const auto& related : *list) add_related_hit(page_text, page_words, hits, related);
    }
    return hits;
}

Score score_target(const Catalog& catalog, const OnTaskCache& marks, std::string_view task,
                   const Target& target) {
    return score_with_key(catalog, marks, task, target, target_key(target));
}

Verdict judge_target(Store& store, const Catalog& catalog, const BlockList& blocks,
                     const std::optional<AllowList>& allow, const OnTaskCache& marks,
                     std::string_view task, const Target& target) {
    if (auto block = block_decision(catalog, blocks, allow, target)) {
        return verdict::Blocked{std::move(*block)};
    }

    const std::string key = target_key(target);
    const auto decision =
        ok_or_log("read decision", find_decision(store, normalize_text(task), key));
    // A decision found without a verdict falls through to the neutral-app check and then the
    // score.
    if (decision && decision->verdict) return stored_verdict(*decision->verdict);

    if (list_contains(catalog.neutral_apps, target.app)) return verdict::Neutral{};

    const Score score = score_with_key(catalog, marks, task, target, key);
    // Totals strictly between -2 and 2 are neutral. For example, one work site (1) plus a
    // distraction category (-3) totals -2, which is off task.
    if (score.total >= k_on_task_score) return verdict::OnTask{};
    if (score.total <= k_off_task_score) return verdict::OffTask{};
    return verdict::Neutral{};
}

}  // namespace harnwick

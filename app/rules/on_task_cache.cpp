/*
 * Keeps the user's on-task answers as word sets grouped by target key, and scores a task against
 * them. append stores each mark in m_marks and records its position under its target key in
 * m_by_target, so marks_for returns only the positions for one key. remember_user_decision skips
 * empty and repeated word sets before appending. similar_task_score takes the best Jaccard overlap
 * across the positions for one key.
 */
#include "app/rules/on_task_cache.h"

namespace harnwick {

namespace {

// Members of `small` that `large` lacks, with `small` the smaller set.
std::size_t missing_from(const WordSet& small, const WordSet& large) {
    std::size_t missing = 0;
    for (const auto& word : small) {
        if (large.find(word) == large.end()) ++missing;
    }
    return missing;
}

float jaccard(const WordSet& a, const WordSet& b) {
    if (a.empty() || b.empty()) return 0.0f;
    const bool a_smaller = a.size() <= b.size();
    const WordSet& small = a_smaller ? a : b;
    const WordSet& large = a_smaller ? b : a;
    // The intersection is the smaller set minus its missing words, and the union is the larger set
    // plus them: a={x,y} and b={y,z,w} give missing 1, both 1, either 4, so the score is 0.25.
    const std::size_t missing = missing_from(small, large);
    const std::size_t both = small.size() - missing;
    const std::size_t either = large.size() + missing;
    return static_cast<float>(both) / static_cast<float>(either);
}

}  // namespace

std::span<const std::uint32_t> OnTaskCache::marks_for(std::string_view target_key) const {
    const auto found = m_by_target.find(target_key);
    if (found == m_by_target.end()) return {};
    return found->second;
}

void OnTaskCache::append(OnTaskMark mark) {
    // Read before the push_back below, so it is the index the mark will occupy in m_marks; the map
    // entry and the vector stay in step only because both updates happen together here.
    const auto position = static_cast<std::uint32_t>(m_marks.size());
    auto found = m_by_target.find(std::string_view(mark.target_key));
    if (found == m_by_target.end()) {
        found = m_by_target.emplace(mark.target_key, std::vector<std::uint32_t>{}).first;
    }
    found->second.push_back(position);
    m_marks.push_back(std::move(mark));
}

void remember_user_decision(OnTaskCache& cache, std::string_view task_key,
                            std::string_view target_key) {
    WordSet words = word_set(task_key);
    if (words.empty()) return;
    const auto marks = cache.marks();
    for (const auto position : cache.marks_for(target_key)) {
        // WordSet equality: same size and every member present.
        if (marks[position].words == words) return;
    }
    cache.append(OnTaskMark{std::move(words), std::string(target_key)});
}

float similar_task_score(const OnTaskCache& cache, std::string_view target_key,
                         const WordSet& task_words) {
    float best = 0.0f;
    const auto marks = cache.marks();
    for (const auto position : cache.marks_for(target_key)) {
        const float overlap = jaccard(task_words, marks[position].words);
        if (overlap > best) best = overlap;
    }
    return best;
}

}  // namespace harnwick

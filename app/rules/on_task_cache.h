#pragma once
// The similar-task memory: the user's on-task answers as (task words, target key)
// pairs, so that a target marked on task for one task counts for tasks worded
// alike. Filled once from the stored decisions at start-up and grown by each
// answer to a drift nudge; nothing is ever removed while the program runs.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "app/rules/task_words.h"

namespace harnwick {

struct OnTaskMark {
    WordSet words;           // word_set of the task key
    std::string target_key;  // target_key of the target marked on task
};

// The marks in the order they were added, with an index by target key: the
// score looks up one target key on every tick, and the cache holds up to 2000
// marks from the store plus every answer since start-up.
class OnTaskCache {
public:
    std::span<const OnTaskMark> marks() const { return m_marks; }
    std::size_t size() const { return m_marks.size(); }
    bool empty() const { return m_marks.empty(); }

    // Positions in marks() of the marks for `target_key`, oldest first.
    std::span<const std::uint32_t> marks_for(std::string_view target_key) const;

    // Appends without any check; remember_user_decision is the one caller.
    void append(OnTaskMark mark);

private:
    std::vector<OnTaskMark> m_marks;
    std::unordered_map<std::string, std::vector<std::uint32_t>, TextHash, std::equal_to<>>
        m_by_target;
};

// Adds {word_set(task_key), target_key} unless its word set is empty or the
// cache already holds the same words for the same target key.
void remember_user_decision(OnTaskCache& cache, std::string_view task_key,
                            std::string_view target_key);

// The largest Jaccard overlap, in 32-bit floats, between `task_words` and the
// words of a mark for `target_key`; 0 when there is none or a set is empty.
float similar_task_score(const OnTaskCache& cache, std::string_view target_key,
                         const WordSet& task_words);

}  // namespace harnwick

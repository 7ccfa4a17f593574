#pragma once
// Word tools shared by the score and the stored decisions: the task key, the
// significant words of a task, stems and word sets. Titles and tasks may hold any
// bytes; invalid UTF-8 is read as U+FFFD, which is no letter and so separates words.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace harnwick {

// Hashes texts so that sets and maps of std::string can be searched with a
// std::string_view without building a std::string first.
struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const noexcept {
        return std::hash<std::string_view>{}(text);
    }
};

// A set of words; members compare byte for byte.
using WordSet = std::unordered_set<std::string, TextHash, std::equal_to<>>;

// The task key of a decision: the words of `text` split at white space, joined
// with single blanks, then lower-cased.
std::string normalize_text(std::string_view text);

// The lower-cased alphanumeric runs of `text` of at least three characters that
// are not stop words, each once, in order of first appearance; not stemmed.
std::vector<std::string> significant_words(std::string_view text);

// `word` lower-cased, then cut by the first stem rule that fits it.
std::string stem_word(std::string_view word);

// The stems of the significant words of `text`.
WordSet word_set(std::string_view text);

// Adds the stem of every alphanumeric run of `text` to `words`: no length limit,
// no stop words.
void add_page_words(WordSet& words, std::string_view text);

bool set_contains(const WordSet& words, std::string_view word);

}  // namespace harnwick

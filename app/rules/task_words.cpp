#include "app/rules/task_words.h"

#include <array>

#include "app/base/unicode_text.h"

namespace harnwick {

namespace {

// Words that say nothing about what a task is about.
constexpr std::array<std::string_view, 26> k_stop_words = {
    "the",     "and",    "for",   "with", "from",  "into",   "that",  "this",   "work",
    "working", "finish", "start", "make", "write", "update", "fix",   "about",  "our",
    "your",    "new",    "get",   "some", "more",  "done",   "stuff", "things",
};

bool is_stop_word(std::string_view word) {
    for (const auto stop : k_stop_words) {
        if (stop == word) return true;
    }
    return false;
}

bool ascii_alphanumeric(unsigned char b) {
    return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9');
}

// Calls `visit(run, characters)` for every maximal run of alphanumeric characters
// of `text`, with the run's length in code points. ASCII is checked byte-wise,
// since titles are mostly ASCII and ICU's property lookup is the slow part.
template <class Visit>
void for_each_alphanumeric_run(std::string_view text, Visit&& visit) {
    std::size_t pos = 0;
    std::size_t run_start = std::string_view::npos;
    std::size_t characters = 0;
    while (pos < text.size()) {
        const std::size_t at = pos;
        const auto byte = static_cast<unsigned char>(text[pos]);
        bool alphanumeric = false;
        if (byte < 0x80) {
            ++pos;
            alphanumeric = ascii_alphanumeric(byte);
        } else {
            alphanumeric = is_alphanumeric(next_code_point(text, pos));
        }
        if (alphanumeric) {
            if (run_start == std::string_view::npos) {
                run_start = at;
                characters = 0;
            }
            ++characters;
        } else if (run_start != std::string_view::npos) {
            visit(text.substr(run_start, at - run_start), characters);
            run_start = std::string_view::npos;
        }
    }
    if (run_start != std::string_view::npos) visit(text.substr(run_start), characters);
}

bool ends_with(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// The stem rules on a word that is already lower case, in place.
void apply_stem_rules(std::string& word) {
    if (ends_with(word, "ing") && word.size() >= 6) {
        word.resize(word.size() - 3);
    } else if (ends_with(word, "ies") && word.size() >= 5) {
        word.resize(word.size() - 3);
        word += 'y';
    } else if (ends_with(word, "ed") && word.size() >= 5) {
        word.resize(word.size() - 2);
    } else if (ends_with(word, "s") && word.size() >= 4) {
        word.resize(word.size() - 1);
    }
}

}  // namespace

std::string normalize_text(std::string_view text) { return lowercase_full(clean_text(text)); }

std::vector<std::string> significant_words(std::string_view text) {
    const std::string lowered = lowercase_full(text);
    std::vector<std::string> kept;
    // Views into `lowered`, which outlives the loop; a long pasted text must not
    // turn the repeat check quadratic.
    std::unordered_set<std::string_view> seen;
    for_each_alphanumeric_run(lowered, [&](std::string_view run, std::size_t characters) {
        if (characters < 3 || is_stop_word(run)) return;
        if (!seen.insert(run).second) return;
        kept.emplace_back(run);
    });
    return kept;
}

std::string stem_word(std::string_view word) {
    std::string stem = lowercase_full(word);
    apply_stem_rules(stem);
    return stem;
}

WordSet word_set(std::string_view text) {
    WordSet set;
    for (const auto& word : significant_words(text)) set.insert(stem_word(word));
    return set;
}

void add_page_words(WordSet& words, std::string_view text) {
    for_each_alphanumeric_run(text, [&](std::string_view run, std::size_t) {
        words.insert(stem_word(run));
    });
}

bool set_contains(const WordSet& words, std::string_view word) {
    return words.find(word) != words.end();
}

}  // namespace harnwick

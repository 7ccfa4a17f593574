#pragma once
// Byte-wise text helpers for executable names and page addresses. These never
// touch non-ASCII bytes; titles, tasks and words use unicode_text.h instead.

#include <string>
#include <string_view>

namespace harnwick {

// A copy with each byte A to Z turned into a to z; every other byte unchanged.
std::string lowercase_ascii(std::string_view text);

// The part of `text` after the last `a` or `b`, or the whole text when neither occurs.
std::string_view rfind_path_separator(std::string_view text, char a, char b);

}  // namespace harnwick

#pragma once
// Unicode as the rules and records need it, through ICU: full lower-casing (not
// per code point), the White_Space property for trimming and splitting, and
// alphanumeric as Alphabetic or a number (Nd, Nl, No). Input may be any bytes:
// invalid UTF-8 is decoded with U+FFFD in its place.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace harnwick {

// Full Unicode lower case of `text` (root locale), as UTF-8.
std::string lowercase_full(std::string_view text);

// `text` with every invalid UTF-8 sequence replaced by U+FFFD.
std::string valid_utf8(std::string_view text);

bool is_white_space(char32_t c);
bool is_alphanumeric(char32_t c);

// `text` without leading and trailing White_Space.
std::string_view trim_white_space(std::string_view text);

// The runs of non-White_Space characters of `text`, in order.
std::vector<std::string_view> split_white_space(std::string_view text);

// The words of `text` joined by single blanks: no White_Space around it, no
// runs of it inside. A text of only White_Space comes out empty.
std::string clean_text(std::string_view text);

// Decodes the next code point of `text` at `pos` and advances `pos` past it. An
// overlong form, a surrogate, a code point past U+10FFFF or a truncated sequence
// gives none and advances past its maximal subpart (the bytes one U+FFFD stands
// for).
std::optional<char32_t> decode_utf8(std::string_view text, std::size_t& pos);

// The same with U+FFFD in place of an invalid sequence.
char32_t next_code_point(std::string_view text, std::size_t& pos);

// Appends the UTF-8 form of `c` to `out`.
void append_utf8(std::string& out, char32_t c);

// The longest start of `text` (valid UTF-8) that takes at most `max_units`
// UTF-16 units and ends on a whole character: window titles are bounded in
// UTF-16 units, the way Windows counts them, on every platform.
std::string_view utf16_prefix(std::string_view text, std::size_t max_units);

}  // namespace harnwick

/*
 * Implements the text helpers over ICU: full lower-casing, UTF-8 decoding and repair, bounding by
 * UTF-16 length, White_Space trimming and splitting, and the alphanumeric test. decode_utf8 is the
 * one decoder, and next_code_point, valid_utf8, utf16_prefix, trim_white_space and
 * split_white_space all walk the text through it. So each of them treats an invalid sequence the
 * same way: as one U+FFFD covering its maximal subpart. The views they return point into the
 * caller's text and are valid only while it is.
 */
#include "app/base/unicode_text.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

namespace harnwick {

namespace {

// Bytes from 0x80 up belong to multi-byte sequences or are invalid; below that each byte is a
// whole ASCII character.
bool all_ascii(std::string_view text) {
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    }
    return true;
}

}  // namespace

std::string lowercase_full(std::string_view text) {
    if (all_ascii(text)) {
        // ASCII lowers the same under full mapping; skip the ICU round trip.
        std::string out(text);
        for (char& c : out) {
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        }
        return out;
    }
    // Full mapping can change the length, e.g. U+0130 lowers to "i" plus a combining dot, which is
    // why non-ASCII text goes through ICU rather than per code point; the root locale keeps the
    // result independent of the user's language.
    icu::UnicodeString u =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(),
                                                      static_cast<int32_t>(text.size())));
    u.toLower(icu::Locale::getRoot());
    std::string out;
    u.toUTF8String(out);
    return out;
}

std::optional<char32_t> decode_utf8(std::string_view text, std::size_t& pos) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    auto i = static_cast<int32_t>(pos);
    UChar32 c = 0;
    // U8_NEXT always moves `i` forward by at least one byte and sets `c` negative for an
    // ill-formed sequence. For example, a lone "\xE2\x82" at the end gives none and advances `pos`
    // by 2. `pos` must be below the text's size.
    U8_NEXT(bytes, i, length, c);
    pos = static_cast<std::size_t>(i);
    if (c < 0) return std::nullopt;
    return static_cast<char32_t>(c);
}

char32_t next_code_point(std::string_view text, std::size_t& pos) {
    return decode_utf8(text, pos).value_or(U'\uFFFD');
}

void append_utf8(std::string& out, char32_t c) {
    uint8_t buffer[U8_MAX_LENGTH];
    int32_t n = 0;
    UBool error = false;
    U8_APPEND(buffer, n, U8_MAX_LENGTH, static_cast<UChar32>(c), error);
    // A surrogate or a value past U+10FFFF has no UTF-8 form, so the three bytes of U+FFFD go in
    // instead.
    if (error) {
        out += "\xEF\xBF\xBD";
        return;
    }
    out.append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(n));
}

std::string valid_utf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        const auto start = pos;
        // Valid sequences are copied byte for byte and each invalid subpart becomes one U+FFFD:
        // "a\xC3" comes out as "a" followed by U+FFFD.
        if (decode_utf8(text, pos)) {
            out.append(text.substr(start, pos - start));
        } else {
            out += "\xEF\xBF\xBD";
        }
    }
    return out;
}

std::string_view utf16_prefix(std::string_view text, std::size_t max_units) {
    std::size_t units = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t next = pos;
        // Code points from U+10000 up take a surrogate pair, and a U+FFFD that replaces invalid
        // input takes one unit. For "a😀b" with max_units 2, "a" uses 1 unit and the emoji would
        // make 3, so "a" is returned.
        const std::size_t needed = next_code_point(text, next) >= 0x10000 ? 2 : 1;
        if (units + needed > max_units) break;
        units += needed;
        pos = next;
    }
    return text.substr(0, pos);
}

bool is_white_space(char32_t c) {
    // The ASCII White_Space characters: tab to carriage return, and the blank.
    if (c < 0x80) return c == U' ' || (c >= U'\t' && c <= U'\r');
    return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE);
}

bool is_alphanumeric(char32_t c) {
    const auto u = static_cast<UChar32>(c);
    if (u_hasBinaryProperty(u, UCHAR_ALPHABETIC)) return true;
    const auto type = u_charType(u);
    return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

std::string_view trim_white_space(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t next = begin;
        if (!is_white_space(next_code_point(text, next))) break;
        begin = next;
    }
    // `end` is moved just past each non-blank code point, so after the loop it sits past the last
    // one; an all-blank text leaves end == begin and gives an empty view. For example, "  ab \t"
    // gives begin 2, end 4, "ab".
    std::size_t end = begin;
    std::size_t pos = begin;
    while (pos < text.size()) {
        if (!is_white_space(next_code_point(text, pos))) end = pos;
    }
    return text.substr(begin, end - begin);
}

std::vector<std::string_view> split_white_space(std::string_view text) {
    std::vector<std::string_view> words;
    std::size_t pos = 0;
    // npos means the walk is between words.
    std::size_t word_start = std::string_view::npos;
    while (pos < text.size()) {
        const auto start = pos;
        const bool space = is_white_space(next_code_point(text, pos));
        if (space && word_start != std::string_view::npos) {
            words.push_back(text.substr(word_start, start - word_start));
            word_start = std::string_view::npos;
        } else if (!space && word_start == std::string_view::npos) {
            word_start = start;
        }
    }
    // A word that runs to the end of the text has no blank after it to close it.
    if (word_start != std::string_view::npos) words.push_back(text.substr(word_start));
    return words;
}

std::string clean_text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const std::string_view word : split_white_space(text)) {
        if (!out.empty()) out += ' ';
        out += word;
    }
    return out;
}

}  // namespace harnwick

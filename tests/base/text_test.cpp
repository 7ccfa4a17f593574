/*
 * Tests the text helpers: ASCII-only lowercasing and file-name extraction, splitting a web address
 * into scheme, rest and host, lower-case hex, and the UTF-8 routines for full lowercasing, white
 * space, repair, decoding and cutting at a UTF-16 length. Most checks are table driven, so a new
 * case is one more row.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/base/address_text.h"
#include "app/base/ascii_text.h"
#include "app/base/hex_text.h"
#include "app/base/unicode_text.h"

namespace harnwick {
namespace {

TEST(AsciiText, LowersOnlyAToZ) {
    // Only the bytes A to Z change, and the bytes of the two-byte UTF-8 letter pass through
    // untouched.
    EXPECT_EQ(lowercase_ascii("\xC3\x84PP.EXE"), "\xC3\x84pp.exe");  // ÄPP.EXE -> Äpp.exe
    EXPECT_EQ(rfind_path_separator("C:\\Program Files\\App\\app.exe", '\\', '/'), "app.exe");
    EXPECT_EQ(rfind_path_separator("/usr/bin/firefox", '\\', '/'), "firefox");
    EXPECT_EQ(rfind_path_separator("plain", '\\', '/'), "plain");
    // The text after the last of either separator is returned, which is empty when the path ends
    // in a separator.
    EXPECT_EQ(rfind_path_separator("dir/", '\\', '/'), "");
}

TEST(AddressText, SplitsTheSchemeAndTheHostOfAWebAddress) {
    const struct {
        const char* address;
        std::optional<std::string> scheme;  // none: no scheme
        std::string_view rest;
        std::optional<std::string_view> host;  // none: no authority
    } cases[] = {
        // Only the scheme is lowered; the rest comes back as written.
        {"HTTPS://User:Pw@Example.COM:8443/Path?q=1", "https",
         "//User:Pw@Example.COM:8443/Path?q=1", "Example.COM"},
        {"http://a@b@host.test/x@y", "http", "//a@b@host.test/x@y", "host.test"},
        {"https://host.test?next=/a", "https", "//host.test?next=/a", "host.test"},
        {"https://host.test#a/b", "https", "//host.test#a/b", "host.test"},
        {"http://[2001:db8::1]:8080/", "http", "//[2001:db8::1]:8080/", "[2001:db8::1]"},
        {"https://", "https", "//", ""},
        {"https:/path", "https", "/path", std::nullopt},
        {"mailto:a@b.test", "mailto", "a@b.test", std::nullopt},
        {"tel:", "tel", "", std::nullopt},
        {"example.test", std::nullopt, {}, std::nullopt},
        {":no-scheme", std::nullopt, {}, std::nullopt},
        {"", std::nullopt, {}, std::nullopt},
    };
    // No scheme means split_scheme returned nothing, so an empty or missing scheme ends the case.
    // Only a rest that starts with '//' has a host: it follows the last '@' of the authority,
    // stops at '/', '?' or '#', and loses its port but keeps IPv6 brackets.
    for (const auto& c : cases) {
        const auto split = split_scheme(c.address);
        ASSERT_EQ(split.has_value(), c.scheme.has_value()) << c.address;
        if (!split) continue;
        EXPECT_EQ(split->scheme, *c.scheme) << c.address;
        EXPECT_EQ(split->rest, c.rest) << c.address;
        EXPECT_EQ(authority_host(split->rest), c.host) << c.address;
    }
}

TEST(HexText, TwoLowerCaseDigitsPerByteHighNibbleFirst) {
    const std::uint8_t bytes[] = {0x00, 0x09, 0x0a, 0x10, 0xa5, 0xff};
    // Each byte becomes two lower-case digits, high nibble first, so 0x0a prints as '0a'. An empty
    // span gives an empty string.
    EXPECT_EQ(hex_lower(bytes), "00090a10a5ff");
    EXPECT_EQ(hex_lower({}), "");
}

TEST(UnicodeText, FullLowerCaseWhiteSpaceAndAlphanumeric) {
    EXPECT_EQ(lowercase_full("Stra\xC3\x9F"
                             "E"),
              "stra\xC3\x9F"
              "e");
    // U+0130 lowers to i + combining dot above under full mapping.
    EXPECT_EQ(lowercase_full("\xC4\xB0"), "i\xCC\x87");
    EXPECT_EQ(lowercase_full("\xCE\xA3\xCE\x91"), "\xCF\x83\xCE\xB1");
    // No-break space and ideographic space are White_Space; ZERO WIDTH SPACE is not.
    EXPECT_EQ(trim_white_space("\xC2\xA0 a b\xE3\x80\x80"), "a b");
    EXPECT_EQ(trim_white_space(" \t "), "");
    // The first separator is a multi-byte white space character, and the double space is a single
    // break, so three words result. The zero-width space stays inside the last word.
    const auto words = split_white_space("one\xE2\x80\x83two  three\xE2\x80\x8B");
    ASSERT_EQ(words.size(), 3u);
    EXPECT_EQ(words[2], "three\xE2\x80\x8B");
    EXPECT_TRUE(is_alphanumeric(U'\u00E9'));
    EXPECT_TRUE(is_alphanumeric(U'\u00BD'));  // No
    EXPECT_TRUE(is_alphanumeric(U'\u2167'));  // Nl
    EXPECT_FALSE(is_alphanumeric(U'-'));
}

// Each invalid byte or cut-short sequence becomes the three-byte encoding of U+FFFD, and a U+FFFD
// already present is kept. lowercase_full repairs its input the same way.
TEST(UnicodeText, InvalidBytesBecomeReplacementCharacters) {
    EXPECT_EQ(valid_utf8("a\xFF"
                         "b"),
              "a\xEF\xBF\xBD"
              "b");
    EXPECT_EQ(valid_utf8("\xE2\x82"), "\xEF\xBF\xBD");
    EXPECT_EQ(valid_utf8("ok \xEF\xBF\xBD"), "ok \xEF\xBF\xBD");
    EXPECT_EQ(lowercase_full("A\xC0"), "a\xEF\xBF\xBD");
}

TEST(UnicodeText, DecodesOnlyWellFormedUtf8) {
    struct Case {
        const char* bytes;
        std::optional<char32_t> code_point;
        std::size_t advance;  // a bad sequence: the bytes one U+FFFD stands for
    };
    // On a bad sequence decode_utf8 returns nothing and moves pos past the bytes that one U+FFFD
    // replaces. That is 1 for a bad lead byte or an overlong, surrogate or too-large form, and
    // otherwise the valid prefix of a cut-short sequence: the last case advances 3 and leaves the
    // 'A' for the next call.
    const Case cases[] = {
        {"A", U'A', 1},
        {"\xC3\xA9", U'\u00E9', 2},
        {"\xEF\xBF\xBD", U'\uFFFD', 3},
        {"\xF0\x9F\x98\x80", U'\U0001F600', 4},
        {"\x80", std::nullopt, 1},
        {"\xC0\xAF", std::nullopt, 1},          // overlong
        {"\xE0\x80\x80", std::nullopt, 1},      // overlong
        {"\xED\xA0\x80", std::nullopt, 1},      // surrogate
        {"\xF4\x90\x80\x80", std::nullopt, 1},  // past U+10FFFF
        {"\xE2\x82", std::nullopt, 2},          // cut short
        {"\xF0\x9F\x98"
         "A",
         std::nullopt, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        std::size_t pos = 0;
        EXPECT_EQ(decode_utf8(c.bytes, pos), c.code_point);
        EXPECT_EQ(pos, c.advance);
    }
}

TEST(UnicodeText, Utf16PrefixKeepsWholeCharacters) {
    // utf16_prefix counts UTF-16 units, so a four-byte UTF-8 character costs two and is dropped
    // whole when only one is left, while two- and three-byte characters cost one each. With 2047
    // x's and a limit of 2048 there is one unit left, so the pair and everything after it go.
    const std::string target = "\xF0\x9F\x8E\xAF";  // U+1F3AF: two UTF-16 units
    const struct {
        std::string text;
        std::size_t max_units;
        std::string expected;
    } cases[] = {
        {"", 5, ""},
        {"short", 5, "short"},
        {"longer", 5, "longe"},
        {"ab" + target, 4, "ab" + target},
        {"ab" + target, 3, "ab"},  // the pair does not fit: never half of it
        {"\xC3\xA9\xE6\xB3\xA8x", 2, "\xC3\xA9\xE6\xB3\xA8"},
        {std::string(2047, 'x') + target + "y", 2048, std::string(2047, 'x')},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(utf16_prefix(c.text, c.max_units), c.expected) << c.text.substr(0, 20);
    }
}

}  // namespace
}  // namespace harnwick

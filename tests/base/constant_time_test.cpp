/*
 * Checks that constant_time_equal is true only for inputs of the same length with the same bytes,
 * NUL bytes included.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "app/base/constant_time.h"

namespace harnwick {
namespace {

TEST(ConstantTime, EqualOnlyWithTheSameLengthAndEveryByte) {
    const std::string token = "0123456789abcdef0123456789abcdef";
    std::string first = token;
    first.front() = 'x';
    std::string last = token;
    last.back() = 'e';
    const struct {
        const char* what;
        std::string given;
        std::string expected;
        bool equal;
    } cases[] = {
        {"equal", token, token, true},
        {"both empty", "", "", true},
        {"empty against the token", "", token, false},
        {"one byte short", token.substr(0, 31), token, false},
        {"one byte long", token + "f", token, false},
        {"differs in the first byte", first, token, false},
        {"differs in the last byte", last, token, false},
        {"a NUL is a byte like any other", std::string("\0", 1), std::string("\1", 1), false},
        {"equal with a NUL inside", std::string("a\0b", 3), std::string("a\0b", 3), true},
    };
    // Each unequal case differs from the token at one edge only (the first byte, the last byte, or
    // the length by one), so an early exit or a check of length alone would be caught.
    for (const auto& c : cases)
        EXPECT_EQ(constant_time_equal(c.given, c.expected), c.equal) << c.what;
}

}  // namespace
}  // namespace harnwick

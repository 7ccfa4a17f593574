# Run as a script: turns INPUT into a C++ source defining SYMBOL.
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hex_len)
math(EXPR size "${hex_len} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){16})" "\\1\n" bytes "${bytes}")
file(WRITE "${OUTPUT}.tmp"
"// Generated from ${INPUT}; do not edit.
#include <cstddef>
#include <span>
namespace harnwick::embedded {
namespace {
const unsigned char k_bytes[${size} + 1] = {
${bytes}0x00};
}
extern const std::span<const unsigned char> ${SYMBOL};
const std::span<const unsigned char> ${SYMBOL}{k_bytes, ${size}};
}
")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")

#pragma once
// UTF-16 as Windows hands it out, turned into the UTF-8 the core works in.

#include <cstddef>
#include <string>
#include <string_view>

namespace harnwick {

// UTF-8 of `units` UTF-16 units; an unpaired surrogate becomes U+FFFD.
std::string wide_to_utf8(std::wstring_view units);

// UTF-16 of well-formed UTF-8; a malformed sequence becomes U+FFFD.
std::wstring utf8_to_wide(std::string_view text);

}  // namespace harnwick

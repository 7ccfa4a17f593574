#pragma once
// The parts of an address that the program reads by hand: its scheme, and the
// host of a web address. The page rules and the shell's opener each decide
// for themselves which schemes they take and what a host must look like;
// this is only the splitting they share. Byte-wise, like ascii_text.h.

#include <optional>
#include <string>
#include <string_view>

namespace harnwick {

struct AddressScheme {
    std::string scheme;     // A to Z lowered
    std::string_view rest;  // what follows the colon, as written
};

// The text before the first colon as the scheme and the text after it; none
// when there is no colon or nothing before it. The scheme's characters are not
// judged: a caller compares it with the schemes it takes.
std::optional<AddressScheme> split_scheme(std::string_view address);

// The host of the authority that `rest` (an address after its "scheme:")
// opens with "//": up to the first "/", "?" or "#", without user information
// (up to the last "@") and port. A bracketed address ("[::1]") is taken whole,
// since it holds colons of its own. None when `rest` does not open with "//";
// the host may be empty.
std::optional<std::string_view> authority_host(std::string_view rest);

}  // namespace harnwick

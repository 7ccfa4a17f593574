/*
 * Byte-wise lowering, and trimming a path down to its last component.
 */
#include "app/base/ascii_text.h"

namespace harnwick {

std::string lowercase_ascii(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

std::string_view rfind_path_separator(std::string_view text, char a, char b) {
    const char separators[2] = {a, b};
    // For "C:\bin/app.exe" with '/' and '\\', the cut falls after the slash, giving "app.exe".
    const auto cut = text.find_last_of(std::string_view(separators, 2));
    return cut == std::string_view::npos ? text : text.substr(cut + 1);
}

}  // namespace harnwick

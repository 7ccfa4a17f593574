#include "app/base/log.h"

#include <cstdio>

namespace harnwick {

void log_line(std::string_view context, std::string_view text) {
    // One buffer and one write, so that lines from the poll, bridge and main
    // threads never interleave mid-line.
    std::string line;
    line.reserve(context.size() + text.size() + 14);
    line.append("harnwick: ").append(context).append(": ").append(text).push_back('\n');
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

}  // namespace harnwick

#include "app/base/log.h"

#include <cstdio>
#include <initializer_list>

namespace harnwick {

namespace {

void write_line(std::initializer_list<std::string_view> parts) {
    // One buffer and one write, so that lines from the poll, bridge and main
    // threads never interleave mid-line.
    std::string line = "harnwick: ";
    for (const std::string_view part : parts) line.append(part);
    line.push_back('\n');
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

}  // namespace

void log_line(std::string_view context, std::string_view text) {
    write_line({context, ": ", text});
}

void log_line(std::string_view text) { write_line({text}); }

}  // namespace harnwick

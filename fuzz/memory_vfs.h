#pragma once
// Files kept in memory, seen by SQLite as a file system of their own: a fuzz
// target opens the store on them as on disk (the database, its write-ahead log
// and the log's shared index), without a system call or a file left behind.
// For one connection at a time, on one thread.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace harnwick::fuzzing {

// Makes the memory files SQLite's default file system for this process.
void use_memory_files();

// Every file goes.
void clear_memory_files();
void put_memory_file(const std::string& path, std::string_view bytes);
// The file's bytes, valid until the files change; none when there is no such file.
std::optional<std::string_view> memory_file(const std::string& path);
// Moves a file over another, as a rename does; false when there is no such file.
bool rename_memory_file(const std::string& from, const std::string& to);
std::vector<std::string> memory_file_names();

}  // namespace harnwick::fuzzing

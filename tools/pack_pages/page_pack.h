#pragma once
// Packs the page build into the program: checks that the dist folder holds
// exactly the files the pages need, compresses each one as a Brotli stream and
// writes the table of the embedded page store as a C++ source. The output
// depends only on the files' contents and names, so the same pages give the
// same source.

#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace harnwick::pack {

struct PackedFile {
    std::string path;  // absolute in the store: "/assets/api-x.js"
    std::string content_type;
    std::size_t size = 0;
    std::string brotli;
};

// The dist folder's files relative to it ("index.html", "assets/api-x.js"),
// in path order, when they are exactly the three pages, one script and one
// style sheet each for the shared module and the three pages, and the two
// font files; otherwise what is wrong, in words.
std::expected<std::vector<std::string>, std::string> check_page_set(
    std::vector<std::string> relative_paths);

// Every file below `dist`, relative to it with "/" between parts; an entry
// that is neither a folder nor a regular file is an error.
std::expected<std::vector<std::string>, std::string> list_dist(const std::filesystem::path& dist);

// A file's bytes as a Brotli stream: quality 11, 22-bit window.
std::expected<std::string, std::string> compress(std::string_view bytes, bool font);

std::expected<std::vector<PackedFile>, std::string> pack_dist(const std::filesystem::path& dist);

// "'sha256-<Base64>'" of the file's bytes, as a policy source expression.
std::expected<std::string, std::string> script_hash(const std::filesystem::path& script);

// The generated source: the table `harnwick::embedded::k_built_in_page_table`.
std::string generated_source(const std::vector<PackedFile>& files,
                             const std::vector<std::string>& shell_script_hashes);

}  // namespace harnwick::pack

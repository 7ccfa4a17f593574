#include "tools/pack_pages/page_pack.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>

#include <brotli/encode.h>
#include <sodium.h>

#include "app/base/base64.h"
#include "app/pages/page_request.h"

namespace harnwick::pack {

namespace {

// One file the pages need: a fixed name, or a name with the build's content
// hash between a prefix and the extension ("assets/api-" HASH ".js").
struct Wanted {
    std::string_view what;
    std::string_view prefix;
    std::string_view extension;  // empty: the prefix is the whole name
};

constexpr std::array k_wanted{
    Wanted{"the main page", "index.html", ""},
    Wanted{"the nudge page", "nudge.html", ""},
    Wanted{"the block page", "block.html", ""},
    Wanted{"the shared script", "assets/api-", ".js"},
    Wanted{"the shared style sheet", "assets/api-", ".css"},
    Wanted{"the main page's script", "assets/main-", ".js"},
    Wanted{"the main page's style sheet", "assets/main-", ".css"},
    Wanted{"the nudge page's script", "assets/nudge-", ".js"},
    Wanted{"the nudge page's style sheet", "assets/nudge-", ".css"},
    Wanted{"the block page's script", "assets/block-", ".js"},
    Wanted{"the block page's style sheet", "assets/block-", ".css"},
    Wanted{"the Latin font", "assets/instrument-sans-latin-wght-normal-", ".woff2"},
    Wanted{"the Latin Extended font", "assets/instrument-sans-latin-ext-wght-normal-", ".woff2"},
};

bool hash_char(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-';
}

bool matches(const Wanted& wanted, std::string_view path) {
    if (wanted.extension.empty()) return path == wanted.prefix;
    if (path.size() <= wanted.prefix.size() + wanted.extension.size()) return false;
    if (!path.starts_with(wanted.prefix) || !path.ends_with(wanted.extension)) return false;
    const std::string_view hash =
        path.substr(wanted.prefix.size(),
                    path.size() - wanted.prefix.size() - wanted.extension.size());
    return std::all_of(hash.begin(), hash.end(), hash_char);
}

std::expected<std::string, std::string> read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::unexpected("cannot read " + path.string());
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (in.bad()) return std::unexpected("cannot read " + path.string());
    return bytes.str();
}

void write_string_literal(std::string& out, std::string_view text) {
    out += '"';
    for (const char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    out += '"';
}

}  // namespace

std::expected<std::vector<std::string>, std::string> check_page_set(
    std::vector<std::string> relative_paths) {
    std::sort(relative_paths.begin(), relative_paths.end());
    std::vector<std::string> problems;
    std::vector<bool> used(relative_paths.size(), false);
    for (const Wanted& wanted : k_wanted) {
        std::vector<std::string_view> found;
        for (std::size_t i = 0; i < relative_paths.size(); ++i) {
            if (matches(wanted, relative_paths[i])) {
                found.push_back(relative_paths[i]);
                used[i] = true;
            }
        }
        if (found.empty()) {
            problems.push_back("no " + std::string(wanted.what) + " (" +
                               std::string(wanted.prefix) + (wanted.extension.empty() ? "" : "…") +
                               std::string(wanted.extension) + ")");
        } else if (found.size() > 1) {
            std::string names;
            for (const std::string_view name : found)
                names += (names.empty() ? "" : ", ") + std::string(name);
            problems.push_back("more than one file for " + std::string(wanted.what) + ": " + names);
        }
    }
    for (std::size_t i = 0; i < relative_paths.size(); ++i) {
        if (!used[i]) problems.push_back("a file the pages do not use: " + relative_paths[i]);
    }
    if (problems.empty()) return relative_paths;
    std::string text = "the page build is not the pages' file set:";
    for (const std::string& p : problems) text += "\n  " + p;
    return std::unexpected(text);
}

std::expected<std::vector<std::string>, std::string> list_dist(const std::filesystem::path& dist) {
    std::error_code error;
    if (!std::filesystem::is_directory(dist, error))
        return std::unexpected("no page build at " + dist.string());
    std::vector<std::string> out;
    std::filesystem::recursive_directory_iterator it(dist, error);
    if (error) return std::unexpected("cannot list " + dist.string() + ": " + error.message());
    for (; it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        if (error) return std::unexpected("cannot list " + dist.string() + ": " + error.message());
        const auto status = it->symlink_status(error);
        if (std::filesystem::is_directory(status)) continue;
        const std::string relative = it->path().lexically_relative(dist).generic_string();
        if (!std::filesystem::is_regular_file(status))
            return std::unexpected("not a plain file in the page build: " + relative);
        out.push_back(relative);
    }
    if (error) return std::unexpected("cannot list " + dist.string() + ": " + error.message());
    return out;
}

std::expected<std::string, std::string> compress(std::string_view bytes, bool font) {
    std::string out(BrotliEncoderMaxCompressedSize(bytes.size()), '\0');
    if (out.empty()) out.resize(16);
    std::size_t size = out.size();
    const int ok = BrotliEncoderCompress(11, 22, font ? BROTLI_MODE_FONT : BROTLI_MODE_TEXT,
                                         bytes.size(),
                                         reinterpret_cast<const std::uint8_t*>(bytes.data()), &size,
                                         reinterpret_cast<std::uint8_t*>(out.data()));
    if (ok != BROTLI_TRUE) return std::unexpected(std::string("Brotli could not compress a file"));
    out.resize(size);
    return out;
}

std::expected<std::vector<PackedFile>, std::string> pack_dist(const std::filesystem::path& dist) {
    auto listed = list_dist(dist);
    if (!listed) return std::unexpected(listed.error());
    auto checked = check_page_set(std::move(*listed));
    if (!checked) return std::unexpected(checked.error());
    std::vector<PackedFile> out;
    for (const std::string& relative : *checked) {
        auto bytes = read_file(dist / relative);
        if (!bytes) return std::unexpected(bytes.error());
        PackedFile file;
        file.path = "/" + relative;
        file.content_type = std::string(page_content_type(file.path).value_or("text/html"));
        file.size = bytes->size();
        auto brotli = compress(*bytes, file.content_type == "application/font-woff");
        if (!brotli) return std::unexpected(brotli.error() + ": " + relative);
        file.brotli = std::move(*brotli);
        out.push_back(std::move(file));
    }
    return out;
}

std::expected<std::string, std::string> script_hash(const std::filesystem::path& script) {
    auto bytes = read_file(script);
    if (!bytes) return std::unexpected(bytes.error());
    std::array<std::uint8_t, crypto_hash_sha256_BYTES> digest{};
    crypto_hash_sha256(digest.data(), reinterpret_cast<const unsigned char*>(bytes->data()),
                       bytes->size());
    return "'sha256-" + base64_encode(digest) + "'";
}

std::string generated_source(const std::vector<PackedFile>& files,
                             const std::vector<std::string>& shell_script_hashes) {
    static constexpr std::string_view k_hex = "0123456789abcdef";
    std::string out =
        "// Generated by pack_pages from the page build (web/); do not edit.\n"
        "#include <array>\n"
        "#include <string_view>\n\n"
        "#include \"app/pages/embedded_page_store.h\"\n\n"
        "namespace harnwick::embedded {\n"
        "namespace {\n\n";
    for (std::size_t i = 0; i < files.size(); ++i) {
        out += "// " + files[i].path + ": " + std::to_string(files[i].brotli.size()) +
               " bytes for " + std::to_string(files[i].size) + "\n";
        out += "const unsigned char k_file_" + std::to_string(i) + "[] = {";
        const std::string& bytes = files[i].brotli;
        for (std::size_t b = 0; b < bytes.size(); ++b) {
            out += b % 20 == 0 ? "\n    " : " ";
            const auto byte = static_cast<unsigned char>(bytes[b]);
            out += "0x";
            out += k_hex[byte >> 4];
            out += k_hex[byte & 0xf];
            out += ',';
        }
        out += "\n};\n\n";
    }
    out += "const std::array<EmbeddedPageFile, " + std::to_string(files.size()) + "> k_files{{\n";
    for (std::size_t i = 0; i < files.size(); ++i) {
        out += "    {";
        write_string_literal(out, files[i].path);
        out += ", ";
        write_string_literal(out, files[i].content_type);
        out += ", " + std::to_string(files[i].size) + ", k_file_" + std::to_string(i) + "},\n";
    }
    out += "}};\n\n";
    out += "const std::array<std::string_view, " + std::to_string(shell_script_hashes.size()) +
           "> k_shell_script_hashes{{\n";
    for (const std::string& hash : shell_script_hashes) {
        out += "    ";
        write_string_literal(out, hash);
        out += ",\n";
    }
    out += "}};\n\n";
    out +=
        "}  // namespace\n\n"
        "extern const EmbeddedPageTable k_built_in_page_table;\n"
        "const EmbeddedPageTable k_built_in_page_table{k_files, k_shell_script_hashes};\n\n"
        "}  // namespace harnwick::embedded\n";
    return out;
}

}  // namespace harnwick::pack

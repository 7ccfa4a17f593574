// pack_pages --dist DIR --out FILE [--shell-script FILE]...
// Turns the page build into the source of the embedded page store. Refuses a
// page build that is not the pages' file set, so a broken or stale build never
// reaches the program.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include <sodium.h>

#include "tools/pack_pages/page_pack.h"

namespace {

// Returns the exit status, so main can `return fail(...)`.
int fail(const std::string& message) {
    std::fprintf(stderr, "pack_pages: %s\n", message.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    std::filesystem::path dist;
    std::filesystem::path out;
    std::vector<std::filesystem::path> scripts;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // Every option takes a value, so a flag in the last place fails instead of reading past
        // argv.
        if (i + 1 >= argc) return fail("missing value after " + std::string(arg));
        if (arg == "--dist") {
            dist = argv[++i];
        } else if (arg == "--out") {
            out = argv[++i];
        } else if (arg == "--shell-script") {
            scripts.emplace_back(argv[++i]);
        } else {
            return fail("unknown argument " + std::string(arg));
        }
    }
    if (dist.empty() || out.empty())
        return fail("usage: pack_pages --dist DIR --out FILE [--shell-script FILE]...");
    // libsodium must be started before script_hash computes SHA-256 digests.
    if (sodium_init() < 0) return fail("libsodium could not start");

    auto files = harnwick::pack::pack_dist(dist);
    if (!files) return fail(files.error());
    std::vector<std::string> hashes;
    for (const auto& script : scripts) {
        auto hash = harnwick::pack::script_hash(script);
        if (!hash) return fail(hash.error());
        hashes.push_back(std::move(*hash));
    }

    const std::string source = harnwick::pack::generated_source(*files, hashes);
    // The source is written to a side file and renamed over `out`, so `out` never holds a
    // half-written file.
    const std::filesystem::path temporary = out.string() + ".tmp";
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        file << source;
        // The inner scope closes the stream before the rename.
        if (!file.flush()) return fail("cannot write " + temporary.string());
    }
    std::error_code error;
    std::filesystem::rename(temporary, out, error);
    if (error) return fail("cannot write " + out.string() + ": " + error.message());

    // Totals for the summary: the compressed bytes embedded against the bytes the pages serve.
    std::size_t stored = 0;
    std::size_t served = 0;
    for (const auto& f : *files) {
        stored += f.brotli.size();
        served += f.size;
    }
    std::printf("pack_pages: %zu files, %zu bytes stored for %zu served, %zu shell script hashes\n",
                files->size(), stored, served, hashes.size());
    return 0;
}

/*
 * Serves the pages from a generated table of Brotli-compressed files. find locates a file by
 * binary search on its path. lookup decompresses that file into a fresh string and rejects any
 * output whose length differs from the recorded size. built_in_pages hands every caller one shared
 * store built from the generated table.
 */
#include "app/pages/embedded_page_store.h"

#include <algorithm>

#include <brotli/decode.h>

namespace harnwick {

namespace embedded {
// Defined by the generated source of the page build.
extern const EmbeddedPageTable k_built_in_page_table;
}  // namespace embedded

EmbeddedPageStore::EmbeddedPageStore(EmbeddedPageTable table) : m_table(table) {}

const EmbeddedPageFile* EmbeddedPageStore::find(std::string_view path) const {
    const auto files = m_table.files;
    // lower_bound needs the table's files sorted ascending by path under this same less-than;
    // otherwise lookups can miss files that exist.
    const auto it = std::lower_bound(files.begin(), files.end(), path,
                                     [](const EmbeddedPageFile& file, std::string_view p) {
                                         return file.path < p;
                                     });
    // Only an exact path match counts; a path that merely sorts near another finds nothing.
    if (it == files.end() || it->path != path) return nullptr;
    return &*it;
}

std::optional<std::string> EmbeddedPageStore::lookup(std::string_view path) const {
    const EmbeddedPageFile* file = find(path);
    if (!file) return std::nullopt;
    // One byte of room past the recorded size, so a stream longer than its
    // record fails instead of being cut to fit.
    std::string out(file->size + 1, '\0');
    std::size_t decoded = out.size();
    const BrotliDecoderResult result =
        BrotliDecoderDecompress(file->brotli.size(), file->brotli.data(), &decoded,
                                reinterpret_cast<std::uint8_t*>(out.data()));
    // Any decoder failure or length mismatch gives none. For example, a record of 100 bytes whose
    // stream decodes to 99 bytes is rejected.
    if (result != BROTLI_DECODER_RESULT_SUCCESS || decoded != file->size) return std::nullopt;
    out.resize(decoded);
    return out;
}

// Every page gets the same list, the table's shell script hashes; the path argument is not
// consulted.
std::vector<std::string> EmbeddedPageStore::policy_hashes(std::string_view) const {
    return {m_table.shell_script_hashes.begin(), m_table.shell_script_hashes.end()};
}

std::vector<std::string_view> EmbeddedPageStore::paths() const {
    std::vector<std::string_view> out;
    out.reserve(m_table.files.size());
    for (const EmbeddedPageFile& file : m_table.files) out.push_back(file.path);
    return out;
}

std::shared_ptr<const EmbeddedPageStore> built_in_pages() {
    // A function-local static is initialized once, even with concurrent first callers; later calls
    // return the same shared store.
    static const auto store =
        std::make_shared<const EmbeddedPageStore>(embedded::k_built_in_page_table);
    return store;
}

}  // namespace harnwick

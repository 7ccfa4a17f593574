#pragma once
// The pages built into the program: each file of the page build kept as a
// Brotli stream, decompressed on every lookup. The table itself is generated
// at build time from web/ (tools/pack_pages).

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/page_store.h"

namespace harnwick {

struct EmbeddedPageFile {
    std::string_view path;          // absolute: "/index.html"
    std::string_view content_type;  // as the request rules serve it
    std::size_t size = 0;           // decompressed
    std::span<const unsigned char> brotli;
};

struct EmbeddedPageTable {
    std::span<const EmbeddedPageFile> files;  // sorted by path
    // Source expressions ("'sha256-…'") of the scripts every shell adds to
    // every page, in the order the build was given them.
    std::span<const std::string_view> shell_script_hashes;
};

class EmbeddedPageStore final : public PageStore {
public:
    explicit EmbeddedPageStore(EmbeddedPageTable table);

    // None as well for a stream that does not decode to its recorded size:
    // half a file is never served.
    std::optional<std::string> lookup(std::string_view path) const override;
    // The shell's script hashes; the pages have no inline script or style of
    // their own, so nothing follows them.
    std::vector<std::string> policy_hashes(std::string_view page_path) const override;

    std::vector<std::string_view> paths() const;
    const EmbeddedPageFile* find(std::string_view path) const;

private:
    EmbeddedPageTable m_table;
};

// The store of the pages this program was built with; one for the process.
std::shared_ptr<const EmbeddedPageStore> built_in_pages();

}  // namespace harnwick

#pragma once
// The embedded pages as the shell serves them. The real store is generated from
// web/ at build time; the shells reach it only through the request rules of
// app/pages, which decide paths, fallbacks, content types and headers.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace harnwick {

class PageStore {
public:
    virtual ~PageStore() = default;
    // The file at the absolute `path` ("/index.html"), decompressed into a fresh
    // buffer; none when the store has no such path. No other transformation.
    virtual std::optional<std::string> lookup(std::string_view path) const = 0;
    // The policy's source expressions for `page_path`: the hashes of the scripts
    // every shell adds to every page, then the page's own ("'sha256-…'").
    virtual std::vector<std::string> policy_hashes(std::string_view page_path) const = 0;
};

}  // namespace harnwick

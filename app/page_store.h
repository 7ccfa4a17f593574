#pragma once
// The embedded pages as the shell serves them: a path inside the pages ("index.html")
// to its bytes and content type. The real store, built from web/ at build time,
// implements this; the core only hands it on.

#include <optional>
#include <string>
#include <string_view>

namespace harnwick {

struct PageAsset {
    std::string bytes;
    std::string content_type;
};

class PageStore {
public:
    virtual ~PageStore() = default;
    // The asset at `path` (no leading slash), or none.
    virtual std::optional<PageAsset> find(std::string_view path) const = 0;
};

}  // namespace harnwick

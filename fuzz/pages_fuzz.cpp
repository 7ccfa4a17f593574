// Raw bytes as the path of a page request, answered by the request rules from
// the pages built into the program: whatever the path (very long, "..",
// percent-encoding, NUL, invalid UTF-8), the answer is one of the store's
// files, typed as the pages are served, with the policy on HTML only.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "app/pages/embedded_page_store.h"
#include "app/pages/page_request.h"

namespace {

using namespace harnwick;

void check(bool condition) {
    if (!condition) std::abort();
}

const std::vector<std::string>& store_files() {
    static const std::vector<std::string> files = [] {
        std::vector<std::string> out;
        const auto store = built_in_pages();
        for (const std::string_view path : store->paths()) out.push_back(*store->lookup(path));
        return out;
    }();
    return files;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const auto store = built_in_pages();
    static constexpr std::array<std::string_view, 4> k_types{"text/html", "text/javascript",
                                                             "text/css", "application/font-woff"};
    const std::string_view path(reinterpret_cast<const char*>(data), size);

    const PageResponse response = serve_page_request(*store, path);
    const auto& files = store_files();
    check(std::find(files.begin(), files.end(), response.body) != files.end());
    check(std::find(k_types.begin(), k_types.end(), response.content_type) != k_types.end());
    check(response.content_security_policy.has_value() == (response.content_type == "text/html"));

    // A lookup finds a path exactly or not at all.
    if (const auto found = store->lookup(path)) {
        check(store->find(path) != nullptr && found->size() == store->find(path)->size);
    }
    return 0;
}

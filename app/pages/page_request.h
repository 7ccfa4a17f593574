#pragma once
// The rules by which every shell answers a page request from the embedded
// store: which file a path gives, its content type, and the policy header.
// The shells' scheme handlers call this and serve what it says.

#include <optional>
#include <string>
#include <string_view>

#include "app/page_store.h"

namespace harnwick {

struct PageResponse {
    std::string body;
    std::string content_type;
    // The "Content-Security-Policy" header's value; only HTML carries one.
    std::optional<std::string> content_security_policy;
};

// The path of a request (with or without query and fragment) to the file the
// page gets. Every path gives a page of the store: an unknown one gives the
// main page. Nothing is read from disk.
PageResponse serve_page_request(const PageStore& store, std::string_view request_path);

// The content type the pages are served with for a path's extension; none for
// an extension the pages do not use.
std::optional<std::string_view> page_content_type(std::string_view path);

}  // namespace harnwick

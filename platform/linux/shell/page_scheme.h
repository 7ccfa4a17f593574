#pragma once
// The pages' URI scheme: every request of the program's origin is answered
// from the embedded page store by the core's request rules, with the content
// type and, for HTML, the security policy header those rules give.

#include <memory>

#include "app/page_store.h"

typedef struct _WebKitWebContext WebKitWebContext;

namespace harnwick::linux_shell {

// Registers the scheme on `context` as secure and local; the store is kept
// for as long as the context lives.
void register_page_scheme(WebKitWebContext* context, std::shared_ptr<const PageStore> pages);

}  // namespace harnwick::linux_shell

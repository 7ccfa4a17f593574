#pragma once
// The one web context of every window: the pages' scheme, no network (a
// content filter refuses every load outside the program's origin), no
// website data on disk, and the shell's own scripts and message channel in
// every view. Views are made here, each with a content manager of its own so
// that a message names the view it came from, all of them sharing one web
// process.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/page_store.h"

typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitSettings WebKitSettings;
typedef struct _WebKitUserContentFilter WebKitUserContentFilter;
typedef struct _WebKitUserContentFilterStore WebKitUserContentFilterStore;
typedef struct _GAsyncResult GAsyncResult;
typedef struct _GObject GObject;

namespace harnwick::linux_shell {

struct PageContextOptions {
    std::shared_ptr<const PageStore> pages;
    std::string key;                      // the process key of the shell's scripts
    bool opener = false;                  // add the opener's script
    std::filesystem::path filter_folder;  // where WebKit keeps the compiled filter
};

class PageContext {
public:
    explicit PageContext(PageContextOptions options);
    ~PageContext();
    PageContext(const PageContext&) = delete;
    PageContext& operator=(const PageContext&) = delete;

    // A new view; `related`, when given, is a view whose web process it shares.
    WebKitWebView* create_view(WebKitWebView* related);

    // Loads `uri` in `view` once the network filter is in force (at once when
    // it is). Nothing is loaded before: a filter that cannot be made leaves
    // the pages unloaded rather than open to the network.
    void load(WebKitWebView* view, std::string uri);
    bool ready() const { return m_filter != nullptr; }

private:
    struct Waiting;
    static void on_filter_saved(GObject* store, GAsyncResult* result, void* data);
    void load_now(WebKitWebView* view, const std::string& uri);

    PageContextOptions m_options;
    WebKitWebContext* m_context = nullptr;
    WebKitSettings* m_settings = nullptr;
    WebKitUserContentFilterStore* m_filter_store = nullptr;
    WebKitUserContentFilter* m_filter = nullptr;
    std::vector<std::unique_ptr<Waiting>> m_waiting;
    std::shared_ptr<PageContext*> m_alive = std::make_shared<PageContext*>(this);
};

}  // namespace harnwick::linux_shell

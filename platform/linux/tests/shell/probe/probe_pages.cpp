/*
 * Holds the files a probe web page is served from, as a map from request path to content. The map
 * starts with three HTML pages built from one template, a script and a style sheet; load_folder
 * can replace them all with a folder's files. lookup answers a request by exact path.
 * policy_hashes returns the extra sources given at construction, whatever page is asked.
 */
#include "probe_pages.h"

#include <fstream>
#include <iterator>

namespace harnwick::testing {

namespace {

// The name goes into the title, the header and the body's data-page attribute, which the script
// adds to every report. The inline script sets window.inlineRan, so the module script can report
// whether inline script ran.
std::string page(const std::string& name) {
    return R"(<!doctype html>
<html><head><meta charset="utf-8"><title>)" +
           name + R"(</title>
<link rel="stylesheet" href="/probe.css">
<script type="module" crossorigin src="/assets/probe.js"></script>
</head><body data-page=")" +
           name + R"("><div class="panel">
<header id="drag" data-drag-region>)" +
           name + R"( <button id="button">button</button></header>
<p><a id="web" href="https://example.test/page?x=1" target="_blank">web</a>
<a id="mail" href="mailto:someone@example.test" target="_blank">mail</a>
<a id="file" href="file:///etc/hostname" target="_blank">file</a>
<a id="plain" href="https://example.test/plain">plain</a></p>
<img id="dot" alt="" src="data:image/gif;base64,R0lGODlhAQABAIAAAAAAAP///ywAAAAAAQABAAACAUwAOw==">
</div><script>window.inlineRan = true;</script>
</body></html>
)";
}

// Reports through the shell's invoke call: policy violations, the reply to a call made during
// loading, each ping, state and toast event, and, at load, what the page sees of the shell object
// and its key.
constexpr const char* k_script = R"(// Tells the probe what the page sees.
const shell = window.__HARNWICK__;
const report = (what, fields) => shell.invoke('report', Object.assign({ what, page: document.body.dataset.page }, fields));
document.addEventListener('securitypolicyviolation', (e) =>
  report('csp', { directive: e.violatedDirective, policy: e.originalPolicy }));
// A call made while the page's script still runs, before the page is ready
// for events, still gets its reply.
shell.invoke('echo', { early: true }).then((reply) => report('early', { reply }));
for (const name of ['ping', 'state', 'toast']) {
  shell.listen(name, (event) => report('event', { name, payload: event.payload }));
}
report('loaded', {
  inline: window.inlineRan === true,
  frozen: Object.isFrozen(shell),
  replaceable: Object.getOwnPropertyDescriptor(window, '__HARNWICK__').writable,
  key: typeof window.__HARNWICK_KEY__,
  href: location.href,
});
)";

// The page background is transparent, so only the rounded panel is drawn.
constexpr const char* k_style =
    R"(html, body { margin: 0; height: 100%; background: transparent; overflow: hidden; }
.panel { font: 14px sans-serif; color: #edeff2; background: rgba(28, 31, 36, .9); height: 100%;
         border-radius: 20px; box-sizing: border-box; padding: 8px; }
header { height: 48px; user-select: none; background: #86b3c7; color: #1c1f24; border-radius: 12px;
         display: flex; align-items: center; justify-content: space-between; padding: 0 12px; }
a { color: #e2a868; }
)";

}  // namespace

ProbePages::ProbePages(std::vector<std::string> extra_sources)
    : m_extra_sources(std::move(extra_sources)) {
    m_files["/index.html"] = page("main");
    m_files["/nudge.html"] = page("nudge");
    m_files["/block.html"] = page("block");
    m_files["/assets/probe.js"] = k_script;
    m_files["/probe.css"] = k_style;
}

void ProbePages::load_folder(const std::filesystem::path& folder) {
    // Clearing first drops the built-in pages, so afterwards only the folder's files are served.
    m_files.clear();
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream file(entry.path(), std::ios::binary);
        // Keys are a slash followed by the path below the folder with forward slashes:
        // folder/assets/app.js is served as /assets/app.js.
        m_files["/" + std::filesystem::relative(entry.path(), folder).generic_string()] =
            std::string(std::istreambuf_iterator<char>(file), {});
    }
}

std::optional<std::string> ProbePages::lookup(std::string_view path) const {
    const auto it = m_files.find(path);
    // A path not in the map gives no content.
    if (it == m_files.end()) return std::nullopt;
    return it->second;
}

// The page path is ignored, so every page gets the same list.
std::vector<std::string> ProbePages::policy_hashes(std::string_view) const {
    return m_extra_sources;
}

}  // namespace harnwick::testing

#pragma once
// What is in front of the user as the rules see it: an application, a browser
// window, or a page the browser extension reported. Built from raw observations
// by classify_app and classify_url; target_key names it in the stored decisions.

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace harnwick {

struct Catalog;

struct Target {
    std::string app;                  // executable name, only A to Z lowered ("chrome.exe")
    std::string title;                // fully lower-cased; cleaned for browser windows
    std::optional<std::string> host;  // only for a page known by its address
    std::optional<std::string> site;  // the host, or the site a browser title names
    bool is_browser = false;

    bool operator==(const Target&) const = default;
};

// "web:" and the site for a browser item that has one, else "app:" and the app.
std::string target_key(const Target& target);

// Whether `part` occurs in `text` as a plain substring. Every catalog site and
// title word is looked for in every title, so this searches with memchr for the
// first byte rather than stepping through the text byte by byte.
bool text_contains(std::string_view text, std::string_view part);

// Whether an entry of `list` equals `text` byte for byte.
bool list_contains(std::span<const std::string> list, std::string_view text);

// Splits a browser title at " - ": each part trimmed, empty parts skipped.
struct TitleSplitter {
    std::string_view rest;
    bool done = false;
};
std::optional<std::string_view> title_parts_next(TitleSplitter& splitter);

// A window: its executable name and title. Browser titles lose the browser's and
// profile's decoration and the page counter, and the site is guessed from the
// catalog or the title's last part.
Target classify_app(const Catalog& catalog, std::string_view exe, std::string_view title);

// A page reported with its address: the host, without user information, port,
// one leading "www." and trailing dots (a bracketed address whole). An address
// that is not http(s) or has no host falls back to classify_app with the same
// app and title.
Target classify_url(const Catalog& catalog, std::string_view app, std::string_view address,
                    std::string_view title);

}  // namespace harnwick

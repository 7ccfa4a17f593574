#pragma once
// A small catalog in the shape of the built-in one, for the rules tests: a few
// browsers and apps, categories whose order matters, and related words.

#include <optional>
#include <string>

#include "app/records/catalog.h"
#include "app/rules/target.h"

namespace harnwick::rules_test {

inline Catalog small_catalog() {
    Catalog c;
    c.browsers = {"chrome.exe", "msedge.exe", "firefox.exe", "brave.exe"};
    c.work_apps = {"code.exe", "winword.exe"};
    c.neutral_apps = {"explorer.exe", "harnwick.exe"};
    c.categories = {
        {"social",
         "Social",
         {"discord.exe"},
         {{"reddit.com", {"reddit"}}, {"x.com", {"/ x", "on x:", "twitter"}}}},
        {"entertainment",
         "Entertainment",
         {"vlc.exe"},
         {{"youtube.com", {"youtube"}}, {"twitch.tv", {"twitch"}}}},
        {"news", "News", {}, {{"news.ycombinator.com", {"hacker news"}}}},
        {"shopping", "Shopping", {}, {{"boardshop.com", {"board"}}}},
    };
    c.work_sites = {"docs.google.com", "github.com", "localhost"};
    c.work_title_words = {"documentation", "pull request", "issue"};
    c.related = {
        {"essay", {"docs", "drafts", "cover letter"}},
        {"study", {"notes", "anki"}},
        {"code", {"github", "terminal"}},
        // Its own stem ("analytic") is no key: looked up by the word itself.
        {"analytics", {"dashboards"}},
    };
    return c;
}

inline Target window(std::string app, std::string title, bool browser = false,
                     std::optional<std::string> site = std::nullopt) {
    return Target{std::move(app), std::move(title), std::nullopt, std::move(site), browser};
}

inline Target page(std::string host, std::string title, std::string app = "browser") {
    return Target{std::move(app), std::move(title), host, host, true};
}

}  // namespace harnwick::rules_test

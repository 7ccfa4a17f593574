#pragma once
// The program's built-in knowledge of the desktop: which executables are browsers,
// work apps or neutral system apps, which sites and title words mark work, which words
// relate to which task words, and the distraction categories with their apps and
// sites. Compiled in from resources/categories.json and read once at start-up.

#include <expected>
#include <map>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "app/records/json_record.h"

namespace harnwick {

struct Site {
    std::string domain;              // a domain or host name
    std::vector<std::string> title;  // lower-case words that mark it in a window title

    bool operator==(const Site&) const = default;
};

struct Category {
    std::string id;  // what the settings' block list names
    std::string label;
    std::vector<std::string> apps;  // lower-case executable names
    std::vector<Site> sites;

    bool operator==(const Category&) const = default;
};

// Lists keep the order of the file: rules scan them in that order, first match wins.
struct Catalog {
    std::vector<std::string> browsers;
    std::vector<std::string> work_apps;
    std::vector<std::string> neutral_apps;
    std::vector<Category> categories;
    std::vector<std::string> work_sites;
    std::vector<std::string> work_title_words;
    // Lower-case task word to its related lower-case words; looked up by word only.
    std::map<std::string, std::vector<std::string>> related;

    bool operator==(const Catalog&) const = default;
};

// Reads a catalog text. The built-in text failing here is a fault of the build.
std::expected<Catalog, RecordError> read_catalog(std::string_view text);

// The compiled-in categories.json.
std::string_view builtin_catalog_text();

template <>
struct RecordTraits<Site> {
    static constexpr std::string_view name = "site";
    static constexpr auto fields = std::tuple{
        field("domain", &Site::domain),
        field("title", &Site::title),
    };
    static Site base() { return {}; }
};

template <>
struct RecordTraits<Category> {
    static constexpr std::string_view name = "category";
    static constexpr auto fields = std::tuple{
        field("id", &Category::id),
        field("label", &Category::label),
        field("apps", &Category::apps),
        field("sites", &Category::sites),
    };
    static Category base() { return {}; }
};

template <>
struct RecordTraits<Catalog> {
    static constexpr std::string_view name = "catalog";
    static constexpr auto fields = std::tuple{
        field("browsers", &Catalog::browsers),
        field("work_apps", &Catalog::work_apps),
        field("neutral_apps", &Catalog::neutral_apps),
        field("categories", &Catalog::categories),
        field("work_sites", &Catalog::work_sites, WhenMissing::default_),
        field("work_title_words", &Catalog::work_title_words, WhenMissing::default_),
        field("related", &Catalog::related, WhenMissing::default_),
    };
    static Catalog base() { return {}; }
};

}  // namespace harnwick

// The built-in update configuration, its interval and the start-up decision.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/updates/update_config.h"
#include "app/updates/web_address.h"
#include "tests/support/temp_dir.h"

namespace harnwick {
namespace {

TEST(UpdateConfig, ShippedFileIsThePlaceholderAndKeepsItsForm) {
    // The path goes up from the tests folder into app/resources, so the test reads the resource
    // file itself and not a copy.
    const std::string shipped = testing::read_file_bytes(std::string(HARNWICK_TESTS_DIR) +
                                                         "/../app/resources/updates.json");
    // An empty read stops the test here rather than comparing against or parsing nothing.
    ASSERT_FALSE(shipped.empty());
    EXPECT_EQ(shipped,
              "{\r\n"
              "  \"endpoint\": "
              "\"https://updates.REPLACE-WITH-RELEASE-HOST.invalid/harnwick/latest.json\",\r\n"
              "  \"check_hours\": 24\r\n"
              "}\r\n");
    const auto config = parse_update_config(shipped);
    ASSERT_TRUE(config) << config.error().text();
    const auto address = parse_web_address(config->endpoint);
    ASSERT_TRUE(address);
    EXPECT_EQ(address->scheme, "https");
    EXPECT_NE(address->host.find("REPLACE"), std::string::npos);
    EXPECT_TRUE(config->endpoint.ends_with("/harnwick/latest.json"));
    EXPECT_EQ(updates_plan(*config), std::nullopt);

    // The compiled-in text is the shipped file unless the build named a real
    // endpoint; either way it reads, and only a real endpoint starts the thread.
    const auto built_in = parse_update_config(builtin_update_config_text());
    ASSERT_TRUE(built_in) << built_in.error().text();
    EXPECT_EQ(built_in->check_hours, 24u);
    // The compiled-in text depends on the build. Matching the shipped file means the placeholder,
    // so no thread. Any other text must yield a plan.
    if (builtin_update_config_text() == shipped) {
        EXPECT_EQ(updates_plan(*built_in), std::nullopt);
    } else {
        EXPECT_TRUE(updates_plan(*built_in));
    }
}

// Accepts an object with its keys in any order and unknown keys ignored, the two-element array
// form [endpoint, hours], and trailing whitespace. Rejects a missing field, a short array, a
// repeated key, a negative number, a non-integer number, trailing text and an endpoint of the
// wrong type.
TEST(UpdateConfig, ReadsWithTheRecordRules) {
    struct Case {
        std::string text;
        bool ok;
    };
    const std::vector<Case> cases = {
        {R"({"check_hours": 3, "endpoint": "https://a.example/x", "other": [1, {}]})", true},
        {R"(["https://a.example/x", 3])", true},
        {"{\"endpoint\": \"https://a.example/x\", \"check_hours\": 3}\r\n\t ", true},
        {R"({"endpoint": "https://a.example/x"})", false},                       // missing
        {R"(["https://a.example/x"])", false},                                   // short array
        {R"({"endpoint": "a", "endpoint": "b", "check_hours": 1})", false},      // repeated
        {R"({"endpoint": "https://a.example/x", "check_hours": -1})", false},    // negative
        {R"({"endpoint": "https://a.example/x", "check_hours": 24.0})", false},  // not an integer
        {R"({"endpoint": "https://a.example/x", "check_hours": 1} x)", false},   // trailing text
        {R"({"endpoint": 5, "check_hours": 1})", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto config = parse_update_config(c.text);
        EXPECT_EQ(config.has_value(), c.ok);
        if (config) {
            // Every accepted case carries the same endpoint and 3 hours, so one whole-struct
            // comparison checks both fields.
            EXPECT_EQ(*config, (UpdateConfig{"https://a.example/x", 3}));
        }
    }
}

// Hours are kept between 1 and 168 and then multiplied by 3600: 0 becomes 3,600 and 1000 becomes
// 604,800. UINT64_MAX also gives 604,800, so a huge value cannot wrap around into a short
// interval.
TEST(UpdateConfig, IntervalIsAnHourToAWeek) {
    EXPECT_EQ(check_interval_secs(0), 3'600u);
    EXPECT_EQ(check_interval_secs(1), 3'600u);
    EXPECT_EQ(check_interval_secs(24), 86'400u);
    EXPECT_EQ(check_interval_secs(168), 604'800u);
    EXPECT_EQ(check_interval_secs(1000), 604'800u);
    EXPECT_EQ(check_interval_secs(UINT64_MAX), 604'800u);
}

// A plan needs the https scheme, in any letter case. The endpoint must not contain the upper-case
// marker in its host or its path, and it must be absolute and have a host.
TEST(UpdateConfig, OnlyARealHttpsEndpointStartsTheThread) {
    struct Case {
        std::string endpoint;
        std::optional<std::string> started_with;
    };
    const std::vector<Case> cases = {
        {"https://releases.example.org/harnwick/latest.json",
         "https://releases.example.org/harnwick/latest.json"},
        {"HTTPS://releases.example.org/harnwick/latest.json",
         "https://releases.example.org/harnwick/latest.json"},
        // The marker is case sensitive: "replace" is an ordinary word.
        {"https://replace.example.org/harnwick/latest.json",
         "https://replace.example.org/harnwick/latest.json"},
        {"https://REPLACE.example.org/harnwick/latest.json", std::nullopt},
        {"https://releases.example.org/REPLACE/latest.json", std::nullopt},
        {"http://releases.example.org/harnwick/latest.json", std::nullopt},
        {"http://REPLACE.example.org/harnwick/latest.json", std::nullopt},
        {"ftp://releases.example.org/harnwick/latest.json", std::nullopt},
        {"/harnwick/latest.json", std::nullopt},
        {"releases.example.org/harnwick/latest.json", std::nullopt},
        {"https://", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.endpoint);
        // 1000 hours is used so that every accepted plan also shows the one-week clamp checked
        // below.
        const auto plan = updates_plan(UpdateConfig{c.endpoint, 1000});
        ASSERT_EQ(plan.has_value(), c.started_with.has_value());
        if (plan) {
            EXPECT_EQ(plan->endpoint, *c.started_with);
            EXPECT_EQ(plan->interval_secs, 604'800u);
        }
    }
}

}  // namespace
}  // namespace harnwick

// Settings and schedule records: defaults, array forms, normalisation and the writer.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "app/records/schedule.h"
#include "app/records/settings.h"

namespace harnwick {
namespace {

const char k_default_text[] =
    R"({"blocks":{"categories":["social","entertainment","games"],"custom":[]},)"
    R"("blocked_app_action":"minimize","nudge_after_secs":30,"idle_after_secs":120,)"
    R"("count_media_active":true,"onboarded":false,"daily_goal_mins":90,)"
    R"("shortcut":"Ctrl+Alt+L","guide":null,)"
    R"("schedule":{"enabled":false,"days":[0,1,2,3,4],"start_minute":540,"length_mins":50}})";

TEST(RecordsSettings, DefaultsAndTheirText) {
    const Settings d = default_settings();
    EXPECT_EQ(d.blocks.categories, (std::vector<std::string>{"social", "entertainment", "games"}));
    EXPECT_TRUE(d.blocks.custom.empty());
    EXPECT_EQ(d.blocked_app_action, BlockedAppAction::minimize);
    EXPECT_EQ(d.nudge_after_secs, 30);
    EXPECT_EQ(d.idle_after_secs, 120u);
    EXPECT_TRUE(d.count_media_active);
    EXPECT_FALSE(d.onboarded);
    EXPECT_EQ(d.daily_goal_mins, 90);
    EXPECT_EQ(d.shortcut, "Ctrl+Alt+L");
    EXPECT_FALSE(d.guide);
    EXPECT_EQ(d.schedule, default_schedule());
    EXPECT_EQ(serialize_settings(d).value(), k_default_text);
    EXPECT_EQ(read_settings("{}").value(), d);
    EXPECT_EQ(read_settings("[]").value(), d);
}

TEST(RecordsSettings, ArrayFormTakesLeadingFields) {
    const auto three = read_settings(R"([[["news"],["x.exe"]],"close",-5])");
    ASSERT_TRUE(three);
    Settings expected = default_settings();
    expected.blocks = {{"news"}, {"x.exe"}};
    expected.blocked_app_action = BlockedAppAction::close;
    expected.nudge_after_secs = -5;
    EXPECT_EQ(*three, expected);

    const char ten[] =
        R"([{"categories":[],"custom":[]},"minimize",30,120,true,false,90,"Ctrl+Alt+L",null,[]])";
    EXPECT_TRUE(read_settings(ten));
    const std::string eleven = std::string(ten, sizeof ten - 2) + ",1]";
    const auto refused = read_settings(eleven);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().field, "");
}

TEST(RecordsSettings, FieldRules) {
    struct Case {
        const char* text;
        bool accepted;
    };
    const Case cases[] = {
        {R"({"guide":{"nudge":null}})", true},
        {R"({"guide":"break"})", true},
        {R"({"guide":null})", true},
        {R"({"guide":"later"})", false},
        {R"({"idle_after_secs":-1})", false},
        {R"({"nudge_after_secs":-1})", true},
        {R"({"daily_goal_mins":-1})", true},
        {R"({"daily_goal_mins":30.0})", false},
        {R"({"blocks":{"categories":["social"]}})", false},
        {R"({"blocks":null})", false},
        {R"({"schedule":null})", false},
        {R"({"schedule":{"days":[7]}})", true},
        {R"({"schedule":{"days":[256]}})", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(read_settings(c.text).has_value(), c.accepted) << c.text;
    }
    EXPECT_EQ(read_settings(R"({"guide":{"nudge":null}})")->guide, Guide::nudge);
    EXPECT_EQ(read_settings(R"({"nudge_after_secs":-1})")->nudge_after_secs, -1);
    EXPECT_EQ(normalize_settings(*read_settings(R"({"nudge_after_secs":-1})")).nudge_after_secs,
              -1);
}

TEST(RecordsSettings, NormalizeCleansListsGoalAndShortcut) {
    Settings s = default_settings();
    s.blocks.custom = {" Notes.exe ", "notes.exe", "", "  ", "Game.exe"};
    s.blocks.categories = {"social", "Social", "social", "", " news"};
    s.shortcut = " \tCtrl+Alt+K\xE2\x80\x83";  // ends in an em space
    s.guide = Guide::task;
    s.schedule.days = {3, 3};
    const Settings n = normalize_settings(s);
    EXPECT_EQ(n.blocks.custom, (std::vector<std::string>{"Notes.exe", "Game.exe"}));
    EXPECT_EQ(n.blocks.categories, (std::vector<std::string>{"social", "Social", " news"}));
    EXPECT_EQ(n.shortcut, "Ctrl+Alt+K");
    EXPECT_EQ(n.guide, Guide::task);
    EXPECT_EQ(n.schedule.days, (std::vector<std::uint8_t>{3}));
    EXPECT_EQ(normalize_settings(n), n);

    // Custom keys compare under full Unicode lower case, not ASCII only.
    s.blocks.custom = {"\xC3\x84PFEL.COM", "\xC3\xA4pfel.com", "STRASSE.DE",
                       "stra\xC3\x9F"
                       "e.de"};
    EXPECT_EQ(normalize_settings(s).blocks.custom,
              (std::vector<std::string>{"\xC3\x84PFEL.COM", "STRASSE.DE",
                                        "stra\xC3\x9F"
                                        "e.de"}));
}

TEST(RecordsSettings, NormalizeClampsDailyGoal) {
    const std::pair<std::int64_t, std::int64_t> cases[] = {
        {5, 10},    {0, 10},    {-40, 10},        {10, 10},       {11, 11},
        {720, 720}, {721, 720}, {INT64_MAX, 720}, {INT64_MIN, 10}};
    for (const auto& [in, out] : cases) {
        Settings s = default_settings();
        s.daily_goal_mins = in;
        EXPECT_EQ(normalize_settings(s).daily_goal_mins, out) << in;
    }
}

TEST(RecordsSettings, WriterRoundTrips) {
    Settings s = default_settings();
    s.blocks = {{"news", "shopping"}, {"Work \"notes\".exe", "\xE4\xBE\x8B.com"}};
    s.blocked_app_action = BlockedAppAction::close;
    s.nudge_after_secs = INT64_MIN;
    s.idle_after_secs = UINT64_MAX;
    s.count_media_active = false;
    s.onboarded = true;
    s.daily_goal_mins = INT64_MAX;
    s.shortcut = "";
    s.guide = Guide::break_;
    s.schedule = {true, {}, 0, 65535};
    const auto text = serialize_settings(s);
    ASSERT_TRUE(text);
    EXPECT_NE(text->find(R"("guide":"break","schedule":{"enabled":true,"days":[],)"
                         R"("start_minute":0,"length_mins":65535}})"),
              std::string::npos);
    EXPECT_EQ(read_settings(*text).value(), s);
}

TEST(RecordsSchedule, ReadingRules) {
    struct Case {
        const char* text;
        bool accepted;
    };
    const Case cases[] = {
        {"[true]", true},
        {"[true,[],0,0]", true},
        {"[true,[],0,0,0]", false},
        {R"({"days":[256]})", false},
        {R"({"days":[-1]})", false},
        {R"({"days":[1.0]})", false},
        {R"({"days":["1"]})", false},
        {R"({"days":null})", false},
        {R"({"days":[7,255]})", true},
        {R"({"start_minute":65535})", true},
        {R"({"start_minute":65536})", false},
        {R"({"length_mins":-1})", false},
        {R"({"enabled":0})", false},
        {R"({"enabled":true,"enabled":false})", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(read_schedule(c.text).has_value(), c.accepted) << c.text;
    }
    const Schedule d = read_schedule("{}").value();
    EXPECT_FALSE(d.enabled);
    EXPECT_EQ(d.days, (std::vector<std::uint8_t>{0, 1, 2, 3, 4}));
    EXPECT_EQ(d.start_minute, 540);
    EXPECT_EQ(d.length_mins, 50);
    Schedule enabled = default_schedule();
    enabled.enabled = true;
    EXPECT_EQ(read_schedule("[true]").value(), enabled);
    EXPECT_EQ(read_schedule_value(nlohmann::json{{"days", {6}}}).value().days,
              (std::vector<std::uint8_t>{6}));
}

TEST(RecordsSchedule, Normalize) {
    struct Case {
        std::vector<std::uint8_t> days;
        std::uint16_t start;
        std::uint16_t length;
        std::vector<std::uint8_t> days_out;
        std::uint16_t start_out;
        std::uint16_t length_out;
    };
    const Case cases[] = {
        {{6, 2, 9, 2, 0}, 540, 50, {0, 2, 6}, 540, 50},
        {{}, 1439, 1, {}, 1439, 1},
        {{7, 255}, 1440, 0, {}, 1439, 1},
        {{5}, 65535, 721, {5}, 1439, 720},
        {{0}, 0, 720, {0}, 0, 720},
    };
    for (const auto& c : cases) {
        Schedule s{true, c.days, c.start, c.length};
        const Schedule n = normalize_schedule(s);
        EXPECT_TRUE(n.enabled);
        EXPECT_EQ(n.days, c.days_out);
        EXPECT_EQ(n.start_minute, c.start_out);
        EXPECT_EQ(n.length_mins, c.length_out);
    }
    EXPECT_EQ(serialize_schedule(default_schedule()).value(),
              R"({"enabled":false,"days":[0,1,2,3,4],"start_minute":540,"length_mins":50})");
}

}  // namespace
}  // namespace harnwick

// The strict reading rules shared by every record, shown on small records of each kind.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

#include "app/records/json_record.h"
#include "app/records/session_options.h"
#include "app/records/settings.h"

namespace harnwick {
namespace {

using namespace std::string_view_literals;

// field holds the dotted path the error names. It stays empty when the whole text is refused
// before any field is read, as with syntax errors or a top-level value that is not an object.
struct TextCase {
    std::string_view text;
    bool accepted;
    const char* field;  // the named field when refused
};

TEST(RecordsReader, WholeTextRules) {
    // Only space, tab, CR and LF may surround the single value. Form feed, a byte order mark,
    // comments, a second value, empty or blank text, raw control characters and invalid byte
    // sequences in strings are all refused with no field. Cases with an embedded NUL use the sv
    // suffix so the NUL and the bytes after it stay inside the view instead of ending the literal.
    // Repeated keys pass inside skipped unknown members, but a repeated known member is refused
    // even when both values are equal.
    const TextCase cases[] = {
        {"{}", true, ""},
        {" \t\r\n{} \t\r\n", true, ""},
        {"{} x", false, ""},
        {"{}{}", false, ""},
        {"{} \f", false, ""},
        {"", false, ""},
        {"   ", false, ""},
        {"\xEF\xBB\xBF{}", false, ""},
        {"{} // note", false, ""},
        {"/* note */ {}", false, ""},
        {"{\"shortcut\":\"\xC3\x28\"}", false, ""},
        {"{\"shortcut\":\"a\nb\"}", false, ""},
        // JSON has no raw NUL, not even in a string; the parser would take one for
        // the end of the text.
        {"{}\0"sv, false, ""},
        {"{}\0GARBAGE"sv, false, ""},
        {"{\"onboarded\":true}\n\0{\"onboarded\":1}"sv, false, ""},
        {"{\"zoom\":1e400}\0"sv, false, ""},
        {"\0{}"sv, false, ""},
        {"{\"shortcut\":\"a\0b\"}"sv, false, ""},
        {"{\"x\":[1,2,{\"y\":null}],\"z\":{\"a\":1,\"a\":2}}", true, ""},
        {"{\"x\":1,\"x\":2}", true, ""},
        {"{\"onboarded\":true,\"onboarded\":true}", false, "onboarded"},
        {"{\"blocks\":{\"categories\":[],\"custom\":[],\"custom\":[]}}", false, "blocks.custom"},
        {"{\"blocks\":{\"categories\":[]}}", false, "blocks.custom"},
        {"{\"blocks\":[[\"social\"]]}", false, "blocks.custom"},
        {"{\"blocks\":[[\"social\"],[]]}", true, ""},
        {"{\"blocks\":[[],[],[]]}", false, "blocks"},
        {"{\"blocks\":{\"categories\":[1],\"custom\":[]}}", false, "blocks.categories[0]"},
        {"{\"blocks\":{\"categories\":null,\"custom\":[]}}", false, "blocks.categories"},
        {"{\"shortcut\":null}", false, "shortcut"},
        {"{\"onboarded\":1}", false, "onboarded"},
        {"{\"onboarded\":\"true\"}", false, "onboarded"},
        {"5", false, ""},
        {"null", false, ""},
        {"\"settings\"", false, ""},
    };
    // SCOPED_TRACE attaches the input text to any failure reported inside this iteration.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto settings = read_settings(c.text);
        EXPECT_EQ(settings.has_value(), c.accepted);
        if (!settings) {
            EXPECT_EQ(settings.error().field, c.field);
        }
    }
    EXPECT_EQ(read_settings("{}\n  \0x"sv).error().text(),
              "settings: parse error at line 2, column 3: a NUL byte, which JSON text never holds");
}

TEST(RecordsReader, IntegersOnlyAsIntegersInRange) {
    struct Case {
        const char* member;
        const char* value;
        bool accepted;
    };
    // nudge_after_secs accepts exactly the signed 64-bit range and idle_after_secs the unsigned
    // 64-bit range. So -1 is refused for idle_after_secs, while -0 reads as 0. daily_goal_mins
    // refuses any fraction or exponent, even a whole value such as 30.0 or 1e2, as well as
    // strings, booleans and null.
    const Case cases[] = {
        {"nudge_after_secs", "-9223372036854775808", true},
        {"nudge_after_secs", "9223372036854775807", true},
        {"nudge_after_secs", "9223372036854775808", false},
        {"nudge_after_secs", "-9223372036854775809", false},
        {"idle_after_secs", "18446744073709551615", true},
        {"idle_after_secs", "18446744073709551616", false},
        {"idle_after_secs", "-1", false},
        {"idle_after_secs", "0", true},
        {"idle_after_secs", "-0", true},
        {"daily_goal_mins", "30.0", false},
        {"daily_goal_mins", "1e2", false},
        {"daily_goal_mins", "1E2", false},
        {"daily_goal_mins", "30.5", false},
        {"daily_goal_mins", "\"30\"", false},
        {"daily_goal_mins", "true", false},
        {"daily_goal_mins", "null", false},
    };
    for (const auto& c : cases) {
        // Each case becomes a one-member object such as {"idle_after_secs":-1}. A refused case
        // must name that member as the field.
        const std::string text = std::string("{\"") + c.member + "\":" + c.value + "}";
        SCOPED_TRACE(text);
        const auto settings = read_settings(text);
        EXPECT_EQ(settings.has_value(), c.accepted);
        if (!settings) {
            EXPECT_EQ(settings.error().field, c.member);
        }
    }
}

TEST(RecordsReader, NumbersJsonDoesNotAllowAreSyntaxErrors) {
    // 1e999 is JSON, only too large for a double: the field refuses it (below).
    for (const char* text :
         {"{\"daily_goal_mins\":030}", "{\"daily_goal_mins\":+30}", "{\"daily_goal_mins\":.5}",
          "{\"daily_goal_mins\":NaN}", "{\"daily_goal_mins\":0x10}"}) {
        // Leading zeros, a plus sign, a bare fraction, NaN and hex are outside JSON number syntax,
        // so the whole text fails and no field is named.
        const auto settings = read_settings(text);
        ASSERT_FALSE(settings) << text;
        EXPECT_EQ(settings.error().field, "") << text;
    }
}

TEST(RecordsReader, NumbersTooLargeForADoubleAreSkippedLikeAnyValue) {
    const std::string huge_integer(400, '9');
    for (const std::string& text : {
             std::string("{\"zoom\":1e400}"),
             std::string("{\"zoom\":-1e400,\"onboarded\":true}"),
             std::string("{\"zoom\":[1E+999,{\"x\":-0.5e309}],\"onboarded\":true}"),
             "{\"zoom\":" + huge_integer + ",\"onboarded\":true}",
             std::string("{\"zoom\":\"1e400\",\"1e400\":1e400,\"onboarded\":true}"),
         }) {
        SCOPED_TRACE(text);
        const auto settings = read_settings(text);
        ASSERT_TRUE(settings) << settings.error().text();
        // An unknown member holding such a number, even inside nested arrays and objects or as a
        // 400-digit integer, is skipped and the rest is still read. Only the first text has no
        // onboarded member, so it alone reads false.
        EXPECT_EQ(settings->onboarded, text != "{\"zoom\":1e400}");
    }

    // A field that holds one refuses it by its own rule.
    struct Case {
        std::string text;
        const char* field;
    };
    const Case refused[] = {
        {"{\"daily_goal_mins\":1e999}", "daily_goal_mins"},
        {"{\"daily_goal_mins\":" + huge_integer + "}", "daily_goal_mins"},
        {"{\"shortcut\":-1e400}", "shortcut"},
        {"{\"blocks\":{\"categories\":[\"a\",1e400],\"custom\":[]}}", "blocks.categories[1]"},
    };
    // When a known member holds a huge number, the refusal names that member, with the element
    // index when it sits in a list.
    for (const Case& c : refused) {
        SCOPED_TRACE(c.text);
        const auto settings = read_settings(c.text);
        ASSERT_FALSE(settings);
        EXPECT_EQ(settings.error().field, c.field);
    }

    // Text that is not JSON stays refused as a whole, wherever the large number is.
    for (const char* text : {"{\"zoom\":1e400,}", "{\"zoom\":01e400}", "{\"zoom\":1e400e1}",
                             "{\"zoom\":1e400 1}", "[1e400"}) {
        // A syntax error anywhere still fails the whole text with an empty field, whatever number
        // sits near it.
        const auto settings = read_settings(text);
        ASSERT_FALSE(settings) << text;
        EXPECT_EQ(settings.error().field, "") << text;
    }
}

TEST(RecordsReader, EnumerationForms) {
    struct Case {
        const char* value;
        bool accepted;
        BlockedAppAction action;
    };
    // An enumeration is either a lower-case string or an object with exactly one member whose
    // value is null. That member's name picks the variant. Case differences, non-null values, two
    // members, {}, arrays, null and numbers are refused, and each refusal names
    // blocked_app_action. For refused rows the action column is an unused value-initialised
    // placeholder.
    const Case cases[] = {
        {"\"close\"", true, BlockedAppAction::close},
        {"{\"close\":null}", true, BlockedAppAction::close},
        {"{\"minimize\":null}", true, BlockedAppAction::minimize},
        {"\"Close\"", false, {}},
        {"{\"close\":1}", false, {}},
        {"{\"close\":{}}", false, {}},
        {"{\"close\":null,\"minimize\":null}", false, {}},
        {"{}", false, {}},
        {"[\"close\"]", false, {}},
        {"null", false, {}},
        {"0", false, {}},
    };
    for (const auto& c : cases) {
        const std::string text = std::string("{\"blocked_app_action\":") + c.value + "}";
        SCOPED_TRACE(text);
        const auto settings = read_settings(text);
        ASSERT_EQ(settings.has_value(), c.accepted);
        if (settings) {
            EXPECT_EQ(settings->blocked_app_action, c.action);
        } else {
            EXPECT_EQ(settings.error().field, "blocked_app_action");
        }
    }
}

TEST(RecordsReader, DeepNestingIsRefusedNotCrashed) {
    // The brackets go 100000 deep. The reader must refuse with a message mentioning "nested"
    // rather than recursing all the way, while 100 levels are within its limit.
    const std::string deep = "{\"x\":" + std::string(100000, '[') + std::string(100000, ']') + "}";
    const auto settings = read_settings(deep);
    ASSERT_FALSE(settings);
    EXPECT_NE(settings.error().message.find("nested"), std::string::npos);

    // Within the limit, an unknown member's nested value is simply skipped.
    const std::string shallow = "{\"x\":" + std::string(100, '[') + std::string(100, ']') + "}";
    EXPECT_TRUE(read_settings(shallow));

    nlohmann::json value = nlohmann::json::array();
    // The loop wraps the empty array 1000 times, giving a parsed value 1001 arrays deep.
    // parse_session_options must refuse it just as the text reader refuses deep text.
    for (int i = 0; i < 1000; ++i) value = nlohmann::json::array({value});
    EXPECT_FALSE(parse_session_options(nlohmann::json{{"steps", value}}));
}

TEST(RecordsReader, CommandValuesFollowTheSameRules) {
    using nlohmann::json;
    // read_settings_value takes an already parsed value. An empty object and an empty array both
    // yield the defaults, and type and range rules match read_settings.
    EXPECT_EQ(read_settings_value(json::object()), default_settings());
    EXPECT_EQ(read_settings_value(json::array()), default_settings());
    EXPECT_FALSE(read_settings_value(json{{"daily_goal_mins", 30.0}}));
    EXPECT_FALSE(read_settings_value(json{{"idle_after_secs", -1}}));
    EXPECT_FALSE(read_settings_value(json("settings")));
    // An unknown member is ignored here too, and a negative nudge_after_secs is within its signed
    // range.
    const auto read = read_settings_value(json{{"nudge_after_secs", -1}, {"unknown", {1, 2}}});
    ASSERT_TRUE(read);
    EXPECT_EQ(read->nudge_after_secs, -1);
}

TEST(RecordsReader, ErrorTextNamesRecordAndField) {
    const auto settings = read_settings("{\"schedule\":{\"days\":[1,2,300]}}");
    ASSERT_FALSE(settings);
    // text() joins the record name, the field path with its index and the message. Here 300 is
    // outside 0 to 255, so the error names element 2.
    EXPECT_EQ(settings.error().text(),
              "settings: schedule.days[2]: expected an integer from 0 to 255");
    const auto missing = read_settings("{\"blocks\":{\"categories\":[]}}");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().text(), "settings: blocks.custom: missing");
}

TEST(RecordsWriter, EscapesTextsAndRefusesInvalidUtf8) {
    Settings settings;
    settings.shortcut = "q\"\\/\b\f\n\r\t\x01\x7f \xC3\xA9 \xF0\x9F\x98\x80";
    const auto text = serialize_settings(settings);
    ASSERT_TRUE(text);
    EXPECT_NE(text->find(R"("shortcut":"q\"\\/\b\f\n\r\t\u0001)"
                         "\x7f \xC3\xA9 \xF0\x9F\x98\x80\""),
              std::string::npos);
    const auto back = read_settings(*text);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, settings);

    // Each bad sequence makes serialization fail, and the error names the list's own name, custom,
    // not the blocks.custom path the reader uses.
    for (const char* bad : {"\xC3", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xFF"}) {
        settings.blocks.custom = {"ok", bad};
        const auto refused = serialize_settings(settings);
        ASSERT_FALSE(refused) << bad;
        EXPECT_EQ(refused.error().field, "custom");
    }
    SessionExtra extra;
    extra.steps = {{"\xFF", false}};
    // Unlike serialize_settings, serialize_session_extra does not fail on an invalid step text; it
    // yields "{}" instead.
    EXPECT_EQ(serialize_session_extra(extra), "{}");
}

TEST(RecordsWriter, ReplacesInvalidUtf8OnlyWhenAsked) {
    // One U+FFFD for each bad sequence, as much of it as could start a character.
    const Step step{
        "a\xFF"
        "b\xE2\x82"
        "c\xF0\x9F\x98",
        true};
    // In replace mode a truncated multi-byte start is replaced once as a whole, not byte by byte,
    // and the valid letters between the bad sequences are kept.
    EXPECT_EQ(write_record(step, BadUtf8::replace).value(),
              "{\"text\":\"a\xEF\xBF\xBD"
              "b\xEF\xBF\xBD"
              "c\xEF\xBF\xBD\",\"done\":true}");
    // Without BadUtf8::replace, write_record refuses the text and names the record as step and the
    // field as text.
    const auto refused = write_record(step);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), (RecordError{"step", "text", "text is not valid UTF-8"}));
}

TEST(RecordsWriter, PlacesCommasInNestedValues) {
    // The writer must insert commas between members and array elements at each nesting level.
    // raw_value puts its text in verbatim as one element, a uint8_t is written as the number 7
    // rather than a character, and finish takes the record name and returns the text.
    JsonWriter w;
    w.begin_object();
    w.key("a");
    w.integer(-5);
    w.key("b");
    w.begin_array();
    w.integer(std::uint8_t{7});
    w.raw_value(R"({"x":1})");
    w.begin_object();
    w.end_object();
    w.null();
    w.end_array();
    w.key("c");
    w.boolean(false);
    w.end_object();
    EXPECT_EQ(std::move(w).finish("test").value(), R"({"a":-5,"b":[7,{"x":1},{},null],"c":false})");
}

}  // namespace
}  // namespace harnwick

// Session options from the start command and the extras kept with a session row.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "app/records/session_options.h"

namespace harnwick {
namespace {

using nlohmann::json;

TEST(RecordsSessionOptions, ReadingRules) {
    struct Case {
        const char* text;
        bool accepted;
        const char* field;  // named when refused
    };
    // Options may be an object or a three-element array; a fourth element is refused with no
    // field. A cycle may be null (none), an object or a three-element array whose rounds slot must
    // be present, even as null. rounds must fit in 0 to 4294967295, while negative or zero minutes
    // are accepted. Fractional minutes and a repeated member are refused, naming the member.
    const Case cases[] = {
        {"{}", true, ""},
        {"[]", true, ""},
        {R"([["a"],null,["x.exe"]])", true, ""},
        {R"([["a"],null,["x.exe"],1])", false, ""},
        {R"({"steps":null})", false, "steps"},
        {R"({"steps":[1]})", false, "steps[0]"},
        {R"({"allow_only":null})", false, "allow_only"},
        {R"({"cycle":null})", true, ""},
        {R"({"cycle":{"work_mins":25}})", false, "cycle.break_mins"},
        {R"({"cycle":[25,5]})", false, "cycle.rounds"},
        {R"({"cycle":[25,5,null,1]})", false, "cycle"},
        {R"({"cycle":{"work_mins":25,"break_mins":5,"rounds":-1}})", false, "cycle.rounds"},
        {R"({"cycle":{"work_mins":25,"break_mins":5,"rounds":4294967296}})", false, "cycle.rounds"},
        {R"({"cycle":{"work_mins":25,"break_mins":5,"rounds":4294967295}})", true, ""},
        {R"({"cycle":{"work_mins":-3,"break_mins":0,"rounds":0}})", true, ""},
        {R"({"cycle":{"work_mins":25.0,"break_mins":5}})", false, "cycle.work_mins"},
        {R"({"cycle":{"work_mins":25,"break_mins":5,"break_mins":5}})", false, "cycle.break_mins"},
        {R"({"cycle":"25/5"})", false, "cycle"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto options = parse_session_options_text(c.text);
        EXPECT_EQ(options.has_value(), c.accepted);
        if (!options) {
            EXPECT_EQ(options.error().field, c.field);
        }
        // The command argument arrives as a parsed value: same answer (except for
        // duplicates, which the shell's parser has already merged).
        if (std::string(c.text).find("\"break_mins\":5,\"break_mins\"") == std::string::npos) {
            // The skipped case is the one with a repeated break_mins. nlohmann's parse keeps only
            // one value for a repeated key, so the parsed-value path cannot see the duplicate that
            // the text reader refuses.
            EXPECT_EQ(parse_session_options(json::parse(c.text)).has_value(), c.accepted);
        }
    }
}

TEST(RecordsSessionOptions, Values) {
    const auto steps = parse_session_options(json{{"steps", {"Outline", "Draft"}}});
    ASSERT_TRUE(steps);
    EXPECT_EQ(steps->steps, (std::vector<std::string>{"Outline", "Draft"}));
    EXPECT_FALSE(steps->cycle);
    EXPECT_TRUE(steps->allow_only.empty());

    // The cycle as the options argument carries it.
    const auto cycle = [](json value) -> std::expected<std::optional<Cycle>, RecordError> {
        auto options = parse_session_options(json{{"cycle", std::move(value)}});
        if (!options) return std::unexpected(std::move(options.error()));
        return options->cycle;
    };
    const Cycle no_rounds{25, 5, std::nullopt};
    EXPECT_EQ(cycle(json{{"work_mins", 25}, {"break_mins", 5}}).value(), no_rounds);
    EXPECT_EQ(cycle(json::parse("[25,5,null]")).value(), no_rounds);
    EXPECT_EQ(cycle(json::parse("[25,5,4]")).value(), (Cycle{25, 5, 4}));
    // A null cycle is accepted and means no cycle, not an error.
    EXPECT_EQ(cycle(json(nullptr)).value(), std::nullopt);
    EXPECT_FALSE(cycle(json::parse("[25,5]")));
    // A rounds of 0 is kept as 0, which is distinct from rounds being absent.
    EXPECT_EQ(cycle(json{{"work_mins", 1}, {"break_mins", 1}, {"rounds", 0}}).value()->rounds, 0u);
}

TEST(RecordsSessionExtra, ReadingRules) {
    struct Case {
        const char* text;
        bool accepted;
    };
    // The stored extra uses the same strict text rules as settings: empty or blank text and a
    // trailing second value are refused. allow_only is either null, a pair [apps, sites] or an
    // object with both lists. Steps must be a list, and each step is a [text, done] pair or an
    // object holding both with done a boolean.
    const Case cases[] = {
        {"{}", true},
        {"[]", true},
        {"", false},
        {"  ", false},
        {R"({"allow_only":null,"cycle":null})", true},
        {R"({"allow_only":{"apps":[]}})", false},
        {R"({"allow_only":[[],[]]})", true},
        {R"({"allow_only":[[]]})", false},
        {R"({"steps":[{"text":"a"}]})", false},
        {R"({"steps":[["a",true]]})", true},
        {R"({"steps":[["a"]]})", false},
        {R"({"steps":{"text":"a","done":true}})", false},
        {R"({"steps":[{"text":"a","done":1}]})", false},
        {R"({"steps":[]} {})", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(read_session_extra(c.text).has_value(), c.accepted) << c.text;
    }
    // Every member is optional on read, so {} gives a default SessionExtra.
    EXPECT_EQ(read_session_extra("{}").value(), SessionExtra{});
}

TEST(RecordsSessionExtra, WriterFormAndRoundTrip) {
    // The writer always emits all three members in object form, with null for an absent cycle or
    // allow_only. The reader accepts that form back.
    EXPECT_EQ(serialize_session_extra({}), R"({"steps":[],"cycle":null,"allow_only":null})");

    SessionExtra extra;
    extra.steps = {{"Outline \"intro\"", true}, {"Draft", false}};
    extra.cycle = Cycle{25, 5, std::nullopt};
    extra.allow_only = AllowList{{"code.exe"}, {"docs.python.org", "\xE4\xBE\x8B.jp"}};
    const std::string text = serialize_session_extra(extra);
    EXPECT_EQ(
        text,
        R"({"steps":[{"text":"Outline \"intro\"","done":true},{"text":"Draft","done":false}],)"
        R"("cycle":{"work_mins":25,"break_mins":5,"rounds":null},)"
        R"("allow_only":{"apps":["code.exe"],"sites":["docs.python.org","例.jp"]}})");
    EXPECT_EQ(read_session_extra(text).value(), extra);

    // The extreme values of each cycle field, INT64_MIN, INT64_MAX and UINT32_MAX, must survive a
    // write and read unchanged.
    extra.cycle = Cycle{INT64_MIN, INT64_MAX, UINT32_MAX};
    EXPECT_EQ(read_session_extra(serialize_session_extra(extra)).value(), extra);

    // Aggregate order is steps, cycle, allow_only, so this builds an extra that keeps only the
    // steps.
    EXPECT_EQ(
        serialize_session_extra({extra.steps, std::nullopt, std::nullopt}),
        R"({"steps":[{"text":"Outline \"intro\"","done":true},{"text":"Draft","done":false}],)"
        R"("cycle":null,"allow_only":null})");
}

}  // namespace
}  // namespace harnwick

#pragma once
// The running program as a page sees it: the in-memory shell with its
// windows and tray, the scripted platform and a real store file (the surface
// tests' fixture), the built-in catalog, a fixed clock, and calls made the way
// a page makes them, a command name and its argument object as JSON text.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/base/clock.h"
#include "app/commands/command_dispatcher.h"
#include "app/records/catalog.h"
#include "app/store/store_settings.h"
#include "tests/support/store_raw.h"
#include "tests/support/surfaces_fixture.h"

namespace harnwick {

class CommandsTest : public SurfacesAppTest {
protected:
    // 15 December 2026, around noon UTC.
    static constexpr std::int64_t k_now = 1'797'336'000;

    void SetUp() override {
        SurfacesAppTest::SetUp();
        shell.set_monitors({{1.0, 0, 0, 1920, 1080}});
        auto state = shared->lock();
        auto catalog = read_catalog(builtin_catalog_text());
        ASSERT_TRUE(catalog);
        state->catalog = std::move(*catalog);
        state->settings.onboarded = true;
        state->pair_token = "0123456789abcdef0123456789abcdef";
    }

    // One call; every handled call must reply exactly once.
    std::optional<CommandReply> call(std::string_view name, std::string_view args = "{}") {
        std::vector<CommandReply> replies;
        const bool handled = invoke_handler(app, name, args, [&](CommandReply reply) {
            replies.push_back(std::move(reply));
        });
        EXPECT_EQ(replies.size(), handled ? 1u : 0u) << name;
        EXPECT_FALSE(state_lock_held_by_this_thread()) << name;
        if (!handled || replies.empty()) return std::nullopt;
        EXPECT_TRUE(nlohmann::json::accept(replies.front().json)) << replies.front().json;
        return replies.front();
    }

    // The reply value of a call that must succeed.
    nlohmann::json ok(std::string_view name, std::string_view args = "{}") {
        const auto reply = call(name, args);
        if (!reply) {
            ADD_FAILURE() << name << " was not handled";
            return nullptr;
        }
        EXPECT_TRUE(reply->ok) << name << " " << args << ": " << reply->json;
        return nlohmann::json::parse(reply->json, nullptr, false);
    }

    // The error text of a call that must fail.
    std::string error(std::string_view name, std::string_view args = "{}") {
        const auto reply = call(name, args);
        if (!reply) {
            ADD_FAILURE() << name << " was not handled";
            return {};
        }
        EXPECT_FALSE(reply->ok) << name << " " << args << ": " << reply->json;
        const auto text = nlohmann::json::parse(reply->json, nullptr, false);
        return text.is_string() ? text.get<std::string>() : std::string("(not a string)");
    }

    // How many "state" events went out since the last clear.
    std::size_t published() const {
        std::size_t n = 0;
        for (const auto& e : shell.events()) n += e.name == "state" ? 1 : 0;
        return n;
    }

    // A running session, as the engine would have started it.
    void run_session(std::optional<std::int64_t> ends_at, bool locked = false,
                     std::vector<Step> steps = {}, std::string task = "Write the report") {
        auto state = shared->lock();
        ActiveSession s;
        s.task = std::move(task);
        s.steps = std::move(steps);
        s.started_at = k_now - 600;
        s.ends_at = ends_at;
        s.locked = locked && ends_at;
        auto id = insert_session(state->db,
                                 NewSessionRow{s.task, s.started_at, s.ends_at, s.locked, "{}"});
        ASSERT_TRUE(id);
        s.id = *id;
        state->session = std::move(s);
    }

    Settings stored_settings() {
        auto state = shared->lock();
        return load_settings(state->db);
    }

    ManualClock clock{k_now};
};

}  // namespace harnwick

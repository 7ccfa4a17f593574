// The system's zone changed under a running program (travel, a corrected
// setting): the next tick's day, schedule and clock follow the new zone.

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>

#include "app/base/clock.h"
#include "app/engine/session_core.h"
#include "app/poll/poll_tick.h"
#include "app/store/store.h"
#include "tests/poll/poller_fixture.h"
#include "tests/support/private_mount.h"

namespace harnwick {
namespace {

namespace fs = std::filesystem;

const fs::path k_zones = "/usr/share/zoneinfo";

class ZoneChange : public PollerTest {
protected:
    std::int64_t focus_on(const std::string& day) {
        auto totals = read_day_totals(state.db, day);
        EXPECT_TRUE(totals);
        return totals && *totals ? (*totals)->focus_secs : 0;
    }
};

// /etc/localtime switched from Berlin to New York, TZ unset, as a system's
// settings switch it. Fixed UTC times throughout: the test's own local_time
// would look at the zone again and so hide a core that does not.
TEST_F(ZoneChange, ASwitchedSystemZoneIsFollowedFromTheNextTick) {
    for (const char* zone : {"Europe/Berlin", "America/New_York"}) {
        if (!fs::exists(k_zones / zone)) GTEST_SKIP() << "no zone file for " << zone;
    }
    testing::ScopedTimeZone system_zone(nullptr);
    std::optional<std::string> no_bind;
    const auto refused = testing::on_private_mounts([&] {
        no_bind = testing::bind_file(k_zones / "Europe/Berlin", "/etc/localtime");
        if (no_bind) return;
        ::tzset();  // the program started in Berlin

        // Wed 2026-12-16 23:30 UTC: already Thursday 00:30 in Berlin.
        clock.set(1'797'463'800);
        ASSERT_TRUE(start_session_core(state, "Write the quarterly report", 30, true, {},
                                       std::nullopt, std::nullopt));
        tick(editor);
        step(editor);
        EXPECT_EQ(focus_on("2026-12-17"), 3);

        // Six hours west: Wednesday 17:30 in New York.
        no_bind = testing::bind_file(k_zones / "America/New_York", "/etc/localtime");
        if (no_bind) return;
        step(editor);
        EXPECT_EQ(focus_on("2026-12-16"), 3);
        EXPECT_EQ(focus_on("2026-12-17"), 3);
        // The lock ends at 00:00 UTC: 7:00 PM in New York, 1:00 AM in Berlin.
        const auto busy =
            start_session_core(state, "Other", 30, false, {}, std::nullopt, std::nullopt);
        ASSERT_FALSE(busy);
        EXPECT_EQ(busy.error(), "A locked session is running until 7:00 PM.");
        clock.advance(30 * 60);
        tick(editor);
        ASSERT_FALSE(state.session) << "the session did not end at its time";

        // Thu 00:01 UTC is Wednesday 19:01 in New York and Thursday 01:01 in
        // Berlin: a Thursday 01:01 schedule waits, a Wednesday 19:01 one starts.
        clock.set(1'797'465'660);
        state.settings.schedule = Schedule{true, {2, 3}, 61, 30};
        tick(editor);
        EXPECT_FALSE(state.session);
        state.settings.schedule.start_minute = 19 * 60 + 1;
        tick(editor);
        EXPECT_TRUE(state.session);
        EXPECT_EQ(state.schedule_fired, "2026-12-16");
    });
    if (refused) GTEST_SKIP() << "no mount namespace for another system zone: " << *refused;
    if (no_bind) GTEST_SKIP() << "cannot bind another zone over /etc/localtime: " << *no_bind;
}

}  // namespace
}  // namespace harnwick

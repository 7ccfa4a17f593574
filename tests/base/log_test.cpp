// The error log line and the day key.

#include <gtest/gtest.h>

#include <optional>
#include <regex>
#include <string>

#include "app/base/clock.h"
#include "app/base/log.h"
#include "app/store/store.h"
#include "tests/support/local_time.h"

namespace harnwick {
namespace {

// A fixed sqlite error with a non-empty message, so the logged line shows that message.
StoreError boom() { return StoreError{StoreError::Origin::sqlite, 5, 517, "database is locked"}; }

TEST(StoreLog, LogErrPrintsOneLineForAnErrorAndNothingForSuccess) {
    ::testing::internal::CaptureStderr();
    // A success prints nothing, while each failure writes one line of prefix, context and error
    // text, whether the error is a StoreError or a plain string.
    log_err("add totals", StoreResult<void>{});
    log_err("add totals", StoreResult<void>(std::unexpected(boom())));
    log_err("settings", std::expected<void, std::string>(std::unexpected("bad record")));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "harnwick: add totals: database is locked\n"
              "harnwick: settings: bad record\n");
}

// ok_or_log writes only failures, so stderr holds one line per error case and none for the query
// that succeeded with no row.
TEST(StoreLog, OkOrLogGivesTheValueOrNone) {
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(ok_or_log("read totals", StoreResult<int>(4)), std::optional<int>(4));
    EXPECT_EQ(ok_or_log("read totals", StoreResult<int>(std::unexpected(boom()))), std::nullopt);
    // A query that may find no row flattens: none for no row and for an error.
    using MaybeText = StoreResult<std::optional<std::string>>;
    EXPECT_EQ(ok_or_log("schedule", MaybeText(std::optional<std::string>("2026-03-09"))),
              std::optional<std::string>("2026-03-09"));
    EXPECT_EQ(ok_or_log("schedule", MaybeText(std::nullopt)), std::nullopt);
    EXPECT_EQ(ok_or_log("schedule", MaybeText(std::unexpected(boom()))), std::nullopt);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "harnwick: read totals: database is locked\n"
              "harnwick: schedule: database is locked\n");
}

TEST(StoreLog, ErrorWithoutMessageShowsSqlitesDescription) {
    // With an empty message, text() falls back to sqlite's own description of the code.
    const StoreError error{StoreError::Origin::sqlite, 11, 11, ""};
    EXPECT_EQ(error.text(), "database disk image is malformed");
}

TEST(DayKey, LocalDateOfATime) {
    // 2026-03-09 23:30 UTC is already the 10th east of UTC+1.
    const std::int64_t t = 1773099000;
    {
        const testing::ScopedTimeZone zone("UTC");
        EXPECT_EQ(day_key(t), "2026-03-09");
        EXPECT_EQ(day_key(0), "1970-01-01");
    }
    {
        const testing::ScopedTimeZone zone("XYZ-2");  // POSIX form: two hours east of UTC
        EXPECT_EQ(day_key(t), "2026-03-10");
    }

    // The real today_key is checked for its shape only, since its value depends on when the test
    // runs.
    EXPECT_TRUE(std::regex_match(today_key(), std::regex(R"(\d{4}-\d{2}-\d{2})")));
}

}  // namespace
}  // namespace harnwick

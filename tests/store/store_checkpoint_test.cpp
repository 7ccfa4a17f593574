// The log's copy back into the database file: the store's commits leave it
// to the checkpointer, which copies it from a connection of its own.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>

#include "app/store/store.h"
#include "app/store/store_checkpoint.h"
#include "tests/support/temp_dir.h"

namespace harnwick {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

void exec(Store& store, const char* sql) {
    ASSERT_EQ(sqlite3_exec(store.handle(), sql, nullptr, nullptr, nullptr), SQLITE_OK)
        << sqlite3_errmsg(store.handle());
}

TEST(LogCheckpointer, CopiesTheLogTheStoresCommitsLeaveAndTheStoreThenStartsItAfresh) {
    TempDir dir;
    const fs::path file = dir.path() / "harnwick.db";
    auto store = open_db(file);
    ASSERT_TRUE(store) << store.error().text();
    auto checkpointer = open_checkpointer(*store);
    ASSERT_TRUE(checkpointer) << checkpointer.error().text();
    ASSERT_TRUE(checkpointer->is_open());

    // Well past SQLite's usual 1000-page limit, in commits of their own:
    // none of them may copy the log on the committing thread.
    exec(*store, "CREATE TABLE filler (x BLOB)");
    for (int i = 0; i < 30; ++i)
        exec(*store,
             "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 50) "
             "INSERT INTO filler SELECT randomblob(3000) FROM n");
    const auto grown = fs::file_size(fs::path(file.string() + "-wal"));

    auto count = checkpointer->checkpoint();
    ASSERT_TRUE(count) << count.error().text();
    EXPECT_GT(count->log_frames, 1500);
    EXPECT_EQ(count->copied_frames, count->log_frames);

    // All of it copied: the next commit writes the log from its start again
    // instead of growing it.
    exec(*store, "INSERT INTO filler VALUES (randomblob(3000))");
    EXPECT_EQ(fs::file_size(fs::path(file.string() + "-wal")), grown);
    auto after = checkpointer->checkpoint();
    ASSERT_TRUE(after);
    EXPECT_LT(after->log_frames, 10);
}

TEST(LogCheckpointer, DoesNothingForAStoreWithoutALogFile) {
    auto store = open_db(":memory:");
    ASSERT_TRUE(store) << store.error().text();
    auto checkpointer = open_checkpointer(*store);
    ASSERT_TRUE(checkpointer) << checkpointer.error().text();
    EXPECT_FALSE(checkpointer->is_open());
    auto count = checkpointer->checkpoint();
    ASSERT_TRUE(count);
    EXPECT_EQ(count->log_frames, 0);

    EXPECT_FALSE(open_checkpointer(Store()));
}

}  // namespace
}  // namespace harnwick

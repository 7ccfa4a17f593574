// Opening the database file: first start, migrations of old files, the
// integrity check and the recovery of unreadable files, on real files.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sqlite3.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/store/store.h"
#include "tests/support/other_user.h"
#include "tests/support/private_mount.h"
#include "tests/support/store_raw.h"
#include "tests/support/temp_dir.h"

namespace harnwick {
namespace {

namespace fs = std::filesystem;
using testing::RawDb;
using testing::TempDir;

const std::vector<std::string> all_session_columns = {"id",      "task",      "started_at",
                                                      "ends_at", "locked",    "ended_at",
                                                      "extra",   "focus_secs"};

std::vector<std::string> session_columns(RawDb& db) {
    return db.query_column("SELECT name FROM pragma_table_info('sessions') ORDER BY cid");
}

std::int64_t now_secs_for_test() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::vector<std::string> folder_names(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string random_bytes(std::size_t size, unsigned seed) {
    std::string out(size, '\0');
    unsigned x = seed * 2654435761u + 1;
    for (char& c : out) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = static_cast<char>(x & 0xff);
    }
    return out;
}

TEST(StoreOpen, FirstStartMakesFolderFileTablesAndColumns) {
    TempDir tmp;
    const fs::path folder = tmp / "profile/AppData/com.harnwick.app";
    auto store = open_store(folder);
    ASSERT_TRUE(store) << store.error().text();
    EXPECT_TRUE(fs::is_regular_file(folder / "harnwick.db"));

    RawDb db(store->handle());
    EXPECT_EQ(db.query_column("SELECT name FROM sqlite_master WHERE type = 'table' AND name "
                              "NOT LIKE 'sqlite_%' ORDER BY name"),
              (std::vector<std::string>{"daily_totals", "decisions", "sessions", "settings"}));
    EXPECT_EQ(session_columns(db), all_session_columns);
    EXPECT_EQ(db.query_text("PRAGMA journal_mode"), "wal");
    EXPECT_EQ(sqlite3_db_readonly(store->handle(), "main"), 0);
}

TEST(StoreOpen, ReopenKeepsEverything) {
    TempDir tmp;
    {
        auto store = open_store(tmp.path());
        ASSERT_TRUE(store);
        ASSERT_TRUE(set_setting(*store, "settings", "{}"));
        ASSERT_TRUE(insert_session(*store, {"Write", 100, std::nullopt, false, "{}"}));
    }
    auto store = open_store(tmp.path());
    ASSERT_TRUE(store) << store.error().text();
    EXPECT_EQ(get_setting(*store, "settings").value(), "{}");
    EXPECT_EQ(last_task(*store).value(), "Write");
    EXPECT_EQ(folder_names(tmp.path()).front(), "harnwick.db");
}

// Files written by earlier versions: before either added column, and after the
// first one only. Existing rows get NULL extras and 0 focused seconds.
TEST(StoreOpen, OldFilesGainTheMissingColumnsInOrder) {
    struct Case {
        const char* name;
        const char* sessions_table;
        const char* insert;
    };
    const Case cases[] = {
        {"no extra, no focus_secs",
         "CREATE TABLE sessions (id INTEGER PRIMARY KEY AUTOINCREMENT, task TEXT NOT NULL, "
         "started_at INTEGER NOT NULL, ends_at INTEGER, locked INTEGER NOT NULL, ended_at INTEGER)",
         "INSERT INTO sessions (task, started_at, locked) VALUES ('Old task', 5, 0)"},
        {"extra, no focus_secs",
         "CREATE TABLE sessions (id INTEGER PRIMARY KEY AUTOINCREMENT, task TEXT NOT NULL, "
         "started_at INTEGER NOT NULL, ends_at INTEGER, locked INTEGER NOT NULL, ended_at "
         "INTEGER, extra TEXT)",
         "INSERT INTO sessions (task, started_at, locked) VALUES ('Old task', 5, 0)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir tmp;
        {
            RawDb old(tmp / "harnwick.db");
            old.exec(c.sessions_table);
            old.exec("CREATE TABLE settings (key TEXT PRIMARY KEY, value TEXT NOT NULL)");
            old.exec(c.insert);
            old.exec("INSERT INTO settings VALUES ('pair_token', 'abc')");
        }
        auto store = open_store(tmp.path());
        ASSERT_TRUE(store) << store.error().text();
        RawDb db(store->handle());
        EXPECT_EQ(session_columns(db), all_session_columns);
        EXPECT_EQ(db.query_int("SELECT count(*) FROM sessions WHERE task = 'Old task' AND extra "
                               "IS NULL AND focus_secs = 0"),
                  1);
        EXPECT_EQ(get_setting(*store, "pair_token").value(), "abc");
        EXPECT_EQ(db.query_int("SELECT count(*) FROM sqlite_master WHERE name = 'decisions'"), 1);
    }
}

// The umask of the process for as long as this lives.
class Umask {
public:
    explicit Umask(mode_t mask) : m_old(::umask(mask)) {}
    ~Umask() { ::umask(m_old); }
    Umask(const Umask&) = delete;
    Umask& operator=(const Umask&) = delete;

private:
    mode_t m_old;
};

std::string octal(unsigned mode) {
    char text[16];
    std::snprintf(text, sizeof text, "0%o", mode);
    return text;
}

// The permission bits in octal; "none" when the path is not there.
std::string mode_of(const fs::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? octal(st.st_mode & 07777) : "none";
}

const char* const k_store_files[] = {"harnwick.db", "harnwick.db-wal", "harnwick.db-shm"};

// Leaves the database with its log and index beside it, as a program that was
// stopped leaves them.
void make_store_files(const fs::path& folder) {
    auto store = open_store(folder);
    ASSERT_TRUE(store) << store.error().text();
    ASSERT_TRUE(set_setting(*store, "pair_token", std::string(32, 'a')));
    int keep_log = 1;
    sqlite3_file_control(store->handle(), "main", SQLITE_FCNTL_PERSIST_WAL, &keep_log);
}

// The store holds the whole history and the bridge's pairing token: no other
// user of the machine may read it, whatever the umask, from the first start on.
TEST(StoreOpen, AFirstStartUnderTheUsualUmaskKeepsTheDataToItsUser) {
    const Umask usual(022);
    TempDir home(testing::TempDirPlace::short_path);
    // A home folder that others may pass through, with the usual folders in it.
    fs::permissions(home.path(), fs::perms(0755));
    fs::create_directories(home / ".local/share");
    const fs::path folder = home / ".local/share/com.harnwick.app";
    auto store = open_store(folder);
    ASSERT_TRUE(store) << store.error().text();
    ASSERT_TRUE(set_setting(*store, "pair_token", std::string(32, 'a')));

    EXPECT_EQ(mode_of(folder), "0700");
    std::string refused;
    for (const char* name : k_store_files) {
        EXPECT_EQ(mode_of(folder / name), "0600") << name;
        refused += std::string(name) + ": " + std::strerror(EACCES) + "\n";
    }
    const auto read = testing::as_other_user([&] {
        std::string out;
        for (const char* name : k_store_files) {
            const int fd = ::open((folder / name).c_str(), O_RDONLY | O_CLOEXEC);
            out += std::string(name) + ": " + (fd >= 0 ? "read" : std::strerror(errno)) + "\n";
            if (fd >= 0) ::close(fd);
        }
        return out;
    });
    if (!read) GTEST_SKIP() << "no other user to read as: " << read.error();
    EXPECT_EQ(*read, refused);
}

// Files of an earlier start, or of the user's own making, lose what group and
// others may do with them; the owner keeps exactly their own rights.
TEST(StoreOpen, AnExistingFolderAndFilesOpenToOthersAreNarrowedToTheirOwner) {
    struct Modes {
        unsigned folder;
        std::array<unsigned, 3> files;  // as k_store_files
    };
    struct Case {
        const char* name;
        Modes before;
        Modes after;
    };
    const Case cases[] = {
        {"the usual umask's", {0755, {0644, 0644, 0644}}, {0700, {0600, 0600, 0600}}},
        {"open to the group", {0770, {0660, 0666, 0640}}, {0700, {0600, 0600, 0600}}},
        {"read-only for the owner", {0555, {0444, 0604, 0640}}, {0500, {0400, 0600, 0600}}},
        {"already private", {0700, {0600, 0600, 0600}}, {0700, {0600, 0600, 0600}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir tmp;
        const fs::path folder = tmp / "com.harnwick.app";
        ASSERT_NO_FATAL_FAILURE(make_store_files(folder));
        for (std::size_t i = 0; i < 3; ++i)
            fs::permissions(folder / k_store_files[i], fs::perms(c.before.files[i]));
        fs::permissions(folder, fs::perms(c.before.folder));

        // A read-only file may fail the open; its modes are what count here.
        const auto store = open_store(folder);
        EXPECT_EQ(mode_of(folder), octal(c.after.folder));
        for (std::size_t i = 0; i < 3; ++i)
            EXPECT_EQ(mode_of(folder / k_store_files[i]), octal(c.after.files[i]))
                << k_store_files[i];
        fs::permissions(folder, fs::perms(0700));
    }
}

// A quick check that finds a problem: damage a page of one table's tree that
// nothing before the check reads.
void damage_daily_totals_tree(const fs::path& folder) {
    std::int64_t root = 0;
    std::int64_t page_size = 0;
    {
        auto store = open_store(folder);
        ASSERT_TRUE(store);
        RawDb db(store->handle());
        db.exec(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 400) "
            "INSERT INTO daily_totals SELECT 'day-' || i || printf('%.40c', 'x'), i, i FROM n");
        root =
            db.query_int("SELECT rootpage FROM sqlite_master WHERE name = 'daily_totals'").value();
        page_size = db.query_int("PRAGMA page_size").value();
    }  // closing the last connection checkpoints the log into the file
    const fs::path file = folder / "harnwick.db";
    std::string bytes = testing::read_file_bytes(file);
    ASSERT_GT(bytes.size(), static_cast<std::size_t>(root * page_size));
    // The tree's root page header: an impossible page type.
    bytes[static_cast<std::size_t>((root - 1) * page_size)] = '\x07';
    testing::write_file_bytes(file, bytes);
}

TEST(StoreOpen, QuickCheckProblemFailsOpenWithItsFirstLine) {
    TempDir tmp;
    damage_daily_totals_tree(tmp.path());
    auto opened = open_db(tmp / "harnwick.db");
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().code, SQLITE_CORRUPT);
    EXPECT_EQ(opened.error().extended_code, SQLITE_CORRUPT);
    EXPECT_NE(opened.error().message, "ok");
    EXPECT_FALSE(opened.error().message.empty());
    EXPECT_TRUE(is_unreadable(opened.error()));
}

struct Unreadable {
    const char* name;
    void (*make)(const fs::path& folder);
};

const Unreadable unreadable_files[] = {
    {"random bytes",
     [](const fs::path& folder) {
         testing::write_file_bytes(folder / "harnwick.db", random_bytes(8192, 1));
     }},
    {"truncated",
     [](const fs::path& folder) {
         {
             auto store = open_store(folder);
             ASSERT_TRUE(store);
             RawDb(store->handle())
                 .exec(
                     "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < "
                     "300) INSERT INTO settings SELECT 'key' || i, printf('%.200c', 'v') FROM n");
         }
         const auto path = folder / "harnwick.db";
         std::string bytes = testing::read_file_bytes(path);
         bytes.resize(bytes.size() / 3 + 100);
         testing::write_file_bytes(path, bytes);
     }},
    {"quick check fails", damage_daily_totals_tree},
};

TEST(StoreOpen, UnreadableFileIsSetAsideWithCompanionsAndAFreshOneOpens) {
    for (const Unreadable& c : unreadable_files) {
        SCOPED_TRACE(c.name);
        TempDir tmp;
        c.make(tmp.path());
        const fs::path db_path = fs::absolute(tmp / "harnwick.db");
        const std::string db_bytes = testing::read_file_bytes(db_path);
        const std::string wal_bytes = random_bytes(1000, 2);
        const std::string shm_bytes = random_bytes(32768, 3);
        testing::write_file_bytes(tmp / "harnwick.db-wal", wal_bytes);
        testing::write_file_bytes(tmp / "harnwick.db-shm", shm_bytes);
        auto first = open_db(db_path);
        ASSERT_FALSE(first);

        const std::int64_t before = now_secs_for_test();
        ::testing::internal::CaptureStderr();
        auto store = open_store(tmp.path());
        const std::string printed = ::testing::internal::GetCapturedStderr();
        const std::int64_t after = now_secs_for_test();
        ASSERT_TRUE(store) << store.error().text();

        EXPECT_EQ(printed, "harnwick: database at " + db_path.string() + " is unreadable (" +
                               first.error().text() + "); starting a fresh one\n");
        // One timestamp for all three files, and their bytes untouched.
        std::int64_t stamp = before;
        while (stamp < after && !fs::exists(tmp / ("harnwick.db.corrupt-" + std::to_string(stamp))))
            ++stamp;
        const std::string suffix = ".corrupt-" + std::to_string(stamp);
        EXPECT_TRUE(testing::read_file_bytes(tmp / ("harnwick.db" + suffix)) == db_bytes);
        EXPECT_TRUE(testing::read_file_bytes(tmp / ("harnwick.db-wal" + suffix)) == wal_bytes);
        // The shared-memory index is SQLite's own and rebuilt on every open.
        EXPECT_TRUE(fs::exists(tmp / ("harnwick.db-shm" + suffix)));

        // The fresh database is empty and works.
        EXPECT_EQ(get_setting(*store, "key1").value(), std::nullopt);
        EXPECT_TRUE(set_setting(*store, "settings", "{}"));
        RawDb db(store->handle());
        EXPECT_EQ(session_columns(db), all_session_columns);
    }
}

TEST(StoreOpen, RecoveryWithoutCompanionsMovesTheFileOnly) {
    TempDir tmp;
    testing::write_file_bytes(tmp / "harnwick.db", random_bytes(4096, 4));
    ::testing::internal::CaptureStderr();
    auto store = open_store(tmp.path());
    ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(store) << store.error().text();
    store = Store();  // closes, so that only the files that stay are left
    std::vector<std::string> set_aside;
    for (const auto& name : folder_names(tmp.path()))
        if (name.find(".corrupt-") != std::string::npos) set_aside.push_back(name);
    ASSERT_EQ(set_aside.size(), 1u);
    EXPECT_EQ(set_aside[0].rfind("harnwick.db.corrupt-", 0), 0u);
}

// A recovery in the same second as an earlier one replaces its files.
TEST(StoreOpen, RecoveryReplacesEarlierFilesOfTheSameSecond) {
    TempDir tmp;
    const std::int64_t now = now_secs_for_test();
    for (std::int64_t s = now; s <= now + 2; ++s)
        testing::write_file_bytes(tmp / ("harnwick.db.corrupt-" + std::to_string(s)), "earlier");
    const std::string bad = random_bytes(4096, 5);
    testing::write_file_bytes(tmp / "harnwick.db", bad);
    ::testing::internal::CaptureStderr();
    auto store = open_store(tmp.path());
    ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(store) << store.error().text();
    int replaced = 0;
    for (std::int64_t s = now; s <= now + 2; ++s)
        if (testing::read_file_bytes(tmp / ("harnwick.db.corrupt-" + std::to_string(s))) == bad)
            ++replaced;
    EXPECT_EQ(replaced, 1);
}

// Another process holding the file: not unreadable, so the start fails and
// nothing is moved or printed.
TEST(StoreOpen, LockedFileFailsWithoutMovingAnything) {
    TempDir tmp;
    { ASSERT_TRUE(open_store(tmp.path())); }
    RawDb other(tmp / "harnwick.db");
    other.exec("PRAGMA journal_mode = DELETE");
    other.exec("BEGIN EXCLUSIVE");
    const auto before = folder_names(tmp.path());

    ::testing::internal::CaptureStderr();
    auto store = open_store(tmp.path());
    const std::string printed = ::testing::internal::GetCapturedStderr();
    ASSERT_FALSE(store);
    EXPECT_EQ(store.error().code, SQLITE_BUSY);
    EXPECT_EQ(store.error().origin, StoreError::Origin::sqlite);
    EXPECT_FALSE(is_unreadable(store.error()));
    EXPECT_EQ(printed, "");
    EXPECT_EQ(folder_names(tmp.path()), before);
    other.exec("ROLLBACK");
}

// A file SQLite can open only for reading. On a file that already has its
// tables every opening step only reads, so without a check of its own the
// program would start and never store a second. Refused, it is not an
// unreadable file: nothing is printed, made or moved.
void expect_read_only_refused(const fs::path& folder) {
    const auto before = folder_names(folder);
    ::testing::internal::CaptureStderr();
    auto store = open_store(folder);
    const std::string printed = ::testing::internal::GetCapturedStderr();
    ASSERT_FALSE(store) << "a read-only database opened";
    EXPECT_EQ(store.error().code, SQLITE_READONLY);
    EXPECT_NE(store.error().text().find("read-only"), std::string::npos) << store.error().text();
    EXPECT_FALSE(is_unreadable(store.error()));
    EXPECT_EQ(printed, "");
    EXPECT_EQ(folder_names(folder), before);
}

TEST(StoreOpen, ADatabaseOnAReadOnlyMountFailsTheOpenAndMovesNothing) {
    TempDir tmp;
    const auto refused = testing::on_private_tmpfs(tmp.path(), 1 << 20, [](const auto& mount) {
        {
            auto store = open_store(mount.path());
            ASSERT_TRUE(store) << store.error().text();
            ASSERT_TRUE(set_setting(*store, "settings", "{}"));
            // Left as a program that was stopped leaves it, with its log and
            // index: without them SQLite cannot read the file on a read-only
            // mount at all, and the open fails by itself.
            int keep_log = 1;
            sqlite3_file_control(store->handle(), "main", SQLITE_FCNTL_PERSIST_WAL, &keep_log);
        }
        ASSERT_TRUE(fs::exists(mount / "harnwick.db-wal"));
        ASSERT_EQ(mount.remount(true), std::nullopt);
        expect_read_only_refused(mount.path());
    });
    if (refused) GTEST_SKIP() << "no private tmpfs to mount read-only: " << *refused;
}

// The immutable flag of a file, set for as long as this lives: what a file of
// mode 0444 is for an ordinary user, also for root, who writes through modes.
class Immutable {
public:
    explicit Immutable(const fs::path& file) : m_fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC)) {
        if (m_fd < 0 || ::ioctl(m_fd, FS_IOC_GETFLAGS, &m_flags) != 0) {
            m_refused = std::strerror(errno);
            return;
        }
        int flags = m_flags | FS_IMMUTABLE_FL;
        if (::ioctl(m_fd, FS_IOC_SETFLAGS, &flags) != 0) m_refused = std::strerror(errno);
    }
    ~Immutable() {
        if (m_refused.empty()) ::ioctl(m_fd, FS_IOC_SETFLAGS, &m_flags);
        if (m_fd >= 0) ::close(m_fd);
    }
    Immutable(const Immutable&) = delete;
    Immutable& operator=(const Immutable&) = delete;

    const std::string& refused() const { return m_refused; }

private:
    int m_fd;
    int m_flags = 0;
    std::string m_refused;
};

TEST(StoreOpen, AFileThatCannotBeOpenedForWritingFailsTheOpenAndMovesNothing) {
    TempDir tmp;
    {
        auto store = open_store(tmp.path());
        ASSERT_TRUE(store) << store.error().text();
    }
    const Immutable flag(tmp / "harnwick.db");
    if (!flag.refused().empty())
        GTEST_SKIP() << "cannot make the file immutable here: " << flag.refused();
    expect_read_only_refused(tmp.path());
}

// Hands the folder and everything in it to the other user.
void give_to_other_user(const fs::path& folder) {
    ASSERT_EQ(::chown(folder.c_str(), testing::k_other_uid, testing::k_other_uid), 0);
    for (const auto& entry : fs::directory_iterator(folder))
        ASSERT_EQ(::chown(entry.path().c_str(), testing::k_other_uid, testing::k_other_uid), 0);
}

// A store the user can open for writing but not write: a log or index left
// read-only by a stopped program, or a rollback journal that cannot be made
// beside the file. Every opening step only reads such a file, so the start
// would go on and never store a second. Run as a user without root's rights,
// whom these modes bind; the start must fail as for a read-only file.
TEST(StoreOpen, AStoreThatCannotBeWrittenFailsTheOpenAsAReadOnlyFileDoes) {
    struct Case {
        const char* name;
        const char* journal_mode;
        const char* read_only;  // in the folder; "" for the folder itself
    };
    const Case cases[] = {
        {"a read-only log", "WAL", "harnwick.db-wal"},
        {"a read-only index", "WAL", "harnwick.db-shm"},
        {"a rollback journal in a folder the user cannot write", "DELETE", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir tmp(testing::TempDirPlace::short_path);
        fs::permissions(tmp.path(), fs::perms(0755));
        // The refusal names the file, whose path may hold any word, even one
        // that marks an unreadable file: a read-only store is not damaged.
        fs::create_directories(tmp / "corrupt");
        const fs::path folder = tmp / "corrupt/com.harnwick.app";
        ASSERT_NO_FATAL_FAILURE(make_store_files(folder));
        if (c.journal_mode == std::string_view("DELETE"))
            RawDb(folder / "harnwick.db").exec("PRAGMA journal_mode = DELETE");
        ASSERT_NO_FATAL_FAILURE(give_to_other_user(folder));
        fs::permissions(folder / c.read_only, fs::perms(*c.read_only ? 0444 : 0555));
        const auto before = folder_names(folder);

        const auto opened = testing::as_other_user([&] {
            ::testing::internal::CaptureStderr();
            auto store = open_store(folder);
            const std::string printed = ::testing::internal::GetCapturedStderr();
            if (store) return std::string("opened\n");
            return "code " + std::to_string(store.error().code) +
                   (is_unreadable(store.error()) ? ", unreadable" : "") + ", printed \"" + printed +
                   "\"\n" + store.error().text();
        });
        if (!opened) GTEST_SKIP() << "no other user to open the store as: " << opened.error();
        const auto first_line = opened->substr(0, opened->find('\n'));
        EXPECT_EQ(first_line, "code " + std::to_string(SQLITE_READONLY) + ", printed \"\"")
            << *opened;
        EXPECT_NE(opened->find("read-only", first_line.size()), std::string::npos) << *opened;
        EXPECT_EQ(folder_names(folder), before);
    }
}

TEST(StoreOpen, FolderThatCannotBeMadeFails) {
    TempDir tmp;
    testing::write_file_bytes(tmp / "plain-file", "x");
    auto store = open_store(tmp / "plain-file/com.harnwick.app");
    ASSERT_FALSE(store);
    EXPECT_EQ(store.error().origin, StoreError::Origin::program);
}

TEST(StoreOpen, PathWithNulIsOurErrorNotAnUnreadableFile) {
    auto opened = open_db(fs::path(std::string("bad\0name.db", 11)));
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().origin, StoreError::Origin::program);
    EXPECT_FALSE(is_unreadable(opened.error()));
}

TEST(StoreOpen, WhatCountsAsUnreadable) {
    using O = StoreError::Origin;
    struct Case {
        StoreError error;
        bool unreadable;
    };
    const Case cases[] = {
        {{O::sqlite, SQLITE_CORRUPT, SQLITE_CORRUPT, ""}, true},
        {{O::sqlite, SQLITE_NOTADB, SQLITE_NOTADB, "file is not a database"}, true},
        {{O::sqlite, SQLITE_CORRUPT, SQLITE_CORRUPT_INDEX, "x"}, true},
        {{O::sqlite, SQLITE_ERROR, SQLITE_ERROR, "database disk image is MALFORMED"}, true},
        {{O::sqlite, SQLITE_IOERR, SQLITE_IOERR, "page is Corrupt"}, true},
        {{O::sqlite, SQLITE_ERROR, SQLITE_ERROR, "this is Not A Database"}, true},
        {{O::sqlite, SQLITE_BUSY, SQLITE_BUSY, "database is locked"}, false},
        {{O::sqlite, SQLITE_READONLY, SQLITE_READONLY, "attempt to write a readonly database"},
         false},
        {{O::sqlite, SQLITE_CANTOPEN, SQLITE_CANTOPEN, ""}, false},
        {{O::program, SQLITE_CORRUPT, SQLITE_CORRUPT, "corrupt path"}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(is_unreadable(c.error), c.unreadable) << c.error.code << " " << c.error.message;
}

}  // namespace
}  // namespace harnwick

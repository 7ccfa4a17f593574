// Whatever bytes lie in "harnwick.db", opening the store must not crash, an
// unreadable file must be left as it was for the start-up to set aside, after
// which a fresh file opens, and the statements must cope with whatever tables
// an odd but valid file holds. The files live in memory (SQLite sees them
// through a file system of the target's own), so a run costs no system call
// and leaves nothing behind.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include <sqlite3.h>

#include "app/store/store.h"
#include "app/store/store_time.h"
#include "fuzz/memory_vfs.h"
#include "fuzz/plain_heap.h"

namespace {

using namespace harnwick;
using namespace harnwick::fuzzing;

const std::string k_db = "/profile/harnwick.db";

void check(bool condition) {
    if (!condition) std::abort();
}

bool recognised(std::string_view bytes) {
    return bytes.starts_with(std::string_view("SQLite format 3\0", 16));
}

// As the start-up does with an unreadable file: the file and its companions
// go aside under one name. A fresh file must then open in their place, which
// it does as long as nothing else of the old one is left: that a fresh file
// opens at all is checked once, at the start.
void recover(std::string_view input) {
    // A file SQLite could not even recognise is left byte for byte; one it
    // could may have been prepared (journal mode, columns) before the check.
    if (!recognised(input)) {
        check(memory_file(k_db) == input);
    }
    for (const char* suffix : {"", "-wal", "-shm"}) {
        rename_memory_file(k_db + suffix, k_db + suffix + ".corrupt-1");
    }
    for (const std::string& name : memory_file_names()) {
        check(!name.starts_with(k_db) || name.ends_with(".corrupt-1"));
    }
}

// The statements in three groups, of which each readable file gets one,
// chosen by its bytes: every file is still read and written through the
// store, and a run costs a third of the statements.
void run_statements(Store& s, std::string_view input) {
    std::uint32_t hash = 2166136261u;
    for (const char c : input) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    switch (hash % 3) {
        case 0:
            static_cast<void>(get_setting(s, "settings"));
            static_cast<void>(find_decision(s, "write essay", "app:word.exe"));
            static_cast<void>(load_user_decisions(s));
            static_cast<void>(read_open_session_row(s));
            static_cast<void>(read_day_totals(s, "2026-03-09"));
            break;
        case 1:
            static_cast<void>(last_task(s));
            static_cast<void>(recent_tasks(s));
            static_cast<void>(read_all_totals(s));
            static_cast<void>(set_setting(s, "schedule_fired", "2026-03-09"));
            static_cast<void>(upsert_decision(s, "write essay", "app:word.exe",
                                              DecisionVerdict::on_task, "user", 1));
            static_cast<void>(add_daily_totals(s, "2026-03-09", 3, 1));
            break;
        default:
            if (auto id = insert_session(s, {"Write", 1, std::nullopt, false, "{}"})) {
                static_cast<void>(save_session_focus(s, *id, -4));
                static_cast<void>(save_session_extra(s, *id, "{\"steps\":[]}"));
                static_cast<void>(close_session_row(s, *id, 2));
                UnsavedTime time;
                time.add("2026-03-09", 3, 1);
                time.set_session_focus(*id, 6);
                static_cast<void>(save_time(s, time));
            }
            static_cast<void>(close_open_sessions(s, 3));
            break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // One thread: SQLite needs neither its mutexes nor its memory statistics.
    sqlite3_config(SQLITE_CONFIG_SINGLETHREAD);
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    give_sqlite_the_plain_heap();
    use_memory_files();
    check(open_db(k_db).has_value());
    clear_memory_files();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    put_memory_file(k_db, input);
    {
        auto opened = open_db(k_db);
        if (opened) {
            run_statements(*opened, input);
        } else if (is_unreadable(opened.error())) {
            recover(input);
        }
    }
    clear_memory_files();
    return 0;
}

// Whatever bytes lie in "harnwick.db", opening the store must not crash, an
// unreadable file must be set aside unchanged and a fresh one opened, and the
// statements must cope with whatever tables an odd but valid file holds.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "app/store/store.h"

namespace {

namespace fs = std::filesystem;
using namespace harnwick;

const fs::path& folder() {
    static const fs::path path = [] {
        const fs::path shm = "/dev/shm";
        const fs::path base = fs::is_directory(shm) ? shm : fs::temp_directory_path();
        fs::path p = base / ("store_open_fuzz-" + std::to_string(::getpid()));
        fs::create_directories(p);
        return p;
    }();
    return path;
}

std::string read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fs::path& dir = folder();
    for (const auto& entry : fs::directory_iterator(dir)) fs::remove_all(entry.path());
    const std::string input(reinterpret_cast<const char*>(data), size);
    {
        std::ofstream out(dir / "harnwick.db", std::ios::binary);
        out.write(input.data(), static_cast<std::streamsize>(input.size()));
    }

    auto store = open_store(dir);

    std::string set_aside;
    for (const auto& entry : fs::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("harnwick.db.corrupt-", 0) == 0) set_aside = name;
    }
    if (!set_aside.empty()) {
        // A recovery always ends in a working store. A file SQLite could not
        // even recognise is set aside byte for byte; one it could may have
        // been prepared (journal mode, columns) before its check failed.
        if (!store) std::abort();
        const bool recognised =
            input.size() >= 16 && input.compare(0, 16, std::string("SQLite format 3\0", 16)) == 0;
        if (!recognised && read_bytes(dir / set_aside) != input) std::abort();
    }
    if (!store) {
        if (is_unreadable(store.error())) std::abort();
        return 0;
    }

    Store& s = *store;
    static_cast<void>(get_setting(s, "settings"));
    static_cast<void>(set_setting(s, "schedule_fired", "2026-03-09"));
    static_cast<void>(find_decision(s, "write essay", "app:word.exe"));
    static_cast<void>(upsert_decision(s, "write essay", "app:word.exe", "on_task", "user", 1));
    static_cast<void>(load_user_decisions(s));
    static_cast<void>(read_open_session_row(s));
    static_cast<void>(last_task(s));
    static_cast<void>(recent_tasks(s));
    static_cast<void>(add_daily_totals(s, "2026-03-09", 3, 1));
    static_cast<void>(read_day_totals(s, "2026-03-09"));
    static_cast<void>(read_all_totals(s));
    auto id = insert_session(s, {"Write", 1, std::nullopt, false, "{}"});
    if (id) {
        static_cast<void>(save_session_focus(s, *id, -4));
        static_cast<void>(save_session_extra(s, *id, "{\"steps\":[]}"));
        static_cast<void>(close_session_row(s, *id, 2));
    }
    static_cast<void>(close_open_sessions(s, 3));
    return 0;
}

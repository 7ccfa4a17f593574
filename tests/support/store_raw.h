#pragma once
// Direct access to a database file beside the program's store, for tests that
// build old or damaged files and check rows as they lie on disk.

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace harnwick::testing {

class RawDb {
public:
    explicit RawDb(const std::filesystem::path& path);
    // Works on the store's own connection, without taking it over.
    explicit RawDb(sqlite3* borrowed);
    ~RawDb();
    RawDb(const RawDb&) = delete;
    RawDb& operator=(const RawDb&) = delete;

    // Runs SQL; a failure fails the current test and returns false.
    bool exec(const std::string& sql);
    // The first column of the first row; none for no row or NULL.
    std::optional<std::int64_t> query_int(const std::string& sql);
    std::optional<std::string> query_text(const std::string& sql);
    // The first column of every row, as text.
    std::vector<std::string> query_column(const std::string& sql);
    // The statements prepared on the connection.
    std::vector<sqlite3_stmt*> statements() const;

    sqlite3* handle() const { return m_db; }

private:
    struct Finalize {
        void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
    };
    using Statement = std::unique_ptr<sqlite3_stmt, Finalize>;

    // A failure to prepare fails the current test and gives no statement.
    Statement prepare(const std::string& sql);
    // Steps to the first row; whether it has a first column that is not NULL.
    static bool first_value(sqlite3_stmt* statement);

    sqlite3* m_db = nullptr;
    bool m_owned = true;
};

}  // namespace harnwick::testing

#pragma once
// The one JSON writer: compact text, no blanks, commas placed by the writer. The
// records write through it (write_record in json_record.h); it is also the place
// for what a record needs of the JSON form that it cannot yet say.

#include <concepts>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "app/records/record_error.h"

namespace harnwick {

// The integer kinds a field can have (i64, u64, u32, u16, u8 and friends).
template <class T>
concept JsonInteger = std::integral<T> && !std::same_as<T, bool> && !std::same_as<T, char>;

// What the writer does with a text that is not valid UTF-8, which no JSON string
// can hold.
enum class BadUtf8 : std::uint8_t {
    fail,     // the write fails, naming the key the text was written under
    replace,  // each invalid sequence is written as U+FFFD: for texts only shown to
              // the user, which are better shown damaged than not at all
};

class JsonWriter {
public:
    explicit JsonWriter(BadUtf8 bad_utf8 = BadUtf8::fail) : m_bad_utf8(bad_utf8) {}

    void begin_object();
    void end_object();
    void begin_array();
    void end_array();
    void key(std::string_view name);
    void null();
    void boolean(bool value);
    template <JsonInteger I>
    void integer(I value) {
        if constexpr (std::is_signed_v<I>) {
            signed_integer(static_cast<std::int64_t>(value));
        } else {
            unsigned_integer(static_cast<std::uint64_t>(value));
        }
    }
    void string(std::string_view value);
    // A value that is already compact JSON (another writer's output), placed as is.
    void raw_value(std::string_view json);

    bool ok() const { return !m_failed; }
    const std::string& text() const { return m_out; }
    std::expected<std::string, RecordError> finish(std::string_view record) &&;

private:
    void signed_integer(std::int64_t value);
    void unsigned_integer(std::uint64_t value);
    void prefix();
    void escaped(std::string_view value);

    BadUtf8 m_bad_utf8;
    std::string m_out;
    std::vector<bool> m_first;
    bool m_after_key = false;
    bool m_failed = false;
    std::string m_last_key;
    std::string m_fail_field;
};

}  // namespace harnwick

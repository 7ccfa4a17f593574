/*
 * Builds compact JSON text in one string as the caller emits keys and values in order. Before each
 * key or value, prefix places the comma, using a stack that holds one flag per open object or
 * array and stays true until that container's first member is written. A key sets m_after_key so
 * the value that follows gets no comma. Strings go through escaped, which copies valid UTF-8
 * unchanged, escapes quotes, backslashes and control bytes, and writes U+FFFD for a bad sequence.
 * In fail mode it also records the key in force at the first bad sequence. finish hands back the
 * text, or that failure.
 */
#include "app/records/json_writer.h"

#include <charconv>

#include "app/base/unicode_text.h"

namespace harnwick {

// The value right after a key takes no separator. Otherwise every member after the first in the
// innermost open container gets a leading comma, and at top level (empty stack) nothing is
// written.
void JsonWriter::prefix() {
    if (m_after_key) {
        m_after_key = false;
        return;
    }
    if (!m_first.empty()) {
        if (!m_first.back()) m_out += ',';
        m_first.back() = false;
    }
}

void JsonWriter::begin_object() {
    prefix();
    m_out += '{';
    m_first.push_back(true);
}

// No prefix here, since a closing brace never takes a comma. Each end must pair with a begin,
// because pop_back needs a non-empty stack.
void JsonWriter::end_object() {
    m_out += '}';
    m_first.pop_back();
}

void JsonWriter::begin_array() {
    prefix();
    m_out += '[';
    m_first.push_back(true);
}

void JsonWriter::end_array() {
    m_out += ']';
    m_first.pop_back();
}

void JsonWriter::key(std::string_view name) {
    prefix();
    // Remembered so that a UTF-8 failure in this key, or in any string written after it, is
    // reported under this name.
    m_last_key.assign(name);
    escaped(name);
    m_out += ':';
    m_after_key = true;
}

void JsonWriter::null() {
    prefix();
    m_out += "null";
}

void JsonWriter::boolean(bool value) {
    prefix();
    m_out += value ? "true" : "false";
}

void JsonWriter::signed_integer(std::int64_t value) {
    prefix();
    // 24 bytes hold the longest 64-bit integer text (20 characters, sign included), so to_chars
    // always has room.
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    m_out.append(buffer, result.ptr);
}

void JsonWriter::unsigned_integer(std::uint64_t value) {
    prefix();
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    m_out.append(buffer, result.ptr);
}

void JsonWriter::raw_value(std::string_view json) {
    prefix();
    m_out.append(json);
}

void JsonWriter::string(std::string_view value) {
    prefix();
    escaped(value);
}

void JsonWriter::escaped(std::string_view value) {
    static constexpr char k_hex[] = "0123456789abcdef";
    m_out += '"';
    std::size_t i = 0;
    while (i < value.size()) {
        // Read as unsigned so that bytes from 0x80 up compare as large values rather than negative
        // chars.
        const auto c = static_cast<unsigned char>(value[i]);
        if (c >= 0x80) {
            const std::size_t start = i;
            // On success i has moved past the sequence, which is copied unchanged. The loop
            // continues without ++i, so decode_utf8 must also move i past a bad sequence.
            if (decode_utf8(value, i)) {
                m_out.append(value.substr(start, i - start));
                continue;
            }
            // Only the first bad text is recorded, so the error names the earliest key.
            if (m_bad_utf8 == BadUtf8::fail && !m_failed) {
                m_failed = true;
                m_fail_field = m_last_key;
            }
            // U+FFFD for the bad sequence; when the write fails, this only keeps the
            // unused output well-formed.
            m_out += "\xEF\xBF\xBD";
            continue;
        }
        switch (c) {
            case '"': m_out += "\\\""; break;
            case '\\': m_out += "\\\\"; break;
            case '\b': m_out += "\\b"; break;
            case '\f': m_out += "\\f"; break;
            case '\n': m_out += "\\n"; break;
            case '\r': m_out += "\\r"; break;
            case '\t': m_out += "\\t"; break;
            default:
                if (c < 0x20) {
                    m_out += "\\u00";
                    m_out += k_hex[c >> 4];
                    m_out += k_hex[c & 0xF];
                } else {
                    m_out += static_cast<char>(c);
                }
        }
        ++i;
    }
    m_out += '"';
}

// Callable only on an rvalue, because it moves the text out. The writer is not used afterwards,
// and the record name becomes the error's record part.
std::expected<std::string, RecordError> JsonWriter::finish(std::string_view record) && {
    if (m_failed) {
        return std::unexpected(RecordError{std::string(record), m_fail_field,
                                           "text is not valid UTF-8"});
    }
    return std::move(m_out);
}

}  // namespace harnwick

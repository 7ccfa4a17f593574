#include "app/records/json_writer.h"

#include <charconv>

namespace harnwick {

namespace {

// Length of the valid UTF-8 sequence starting at `s[i]`, or 0 when it is not one
// (overlong forms, surrogates and code points past U+10FFFF are invalid).
std::size_t utf8_sequence_length(std::string_view s, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char b0 = byte(i);
    if (b0 < 0x80) return 1;
    std::size_t length = 0;
    unsigned char lo = 0x80;
    unsigned char hi = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        length = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        length = 3;
        if (b0 == 0xE0) lo = 0xA0;
        if (b0 == 0xED) hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        length = 4;
        if (b0 == 0xF0) lo = 0x90;
        if (b0 == 0xF4) hi = 0x8F;
    } else {
        return 0;
    }
    if (i + length > s.size()) return 0;
    if (byte(i + 1) < lo || byte(i + 1) > hi) return 0;
    for (std::size_t k = 2; k < length; ++k) {
        if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
    }
    return length;
}

}  // namespace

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
        const auto c = static_cast<unsigned char>(value[i]);
        if (c >= 0x80) {
            const std::size_t length = utf8_sequence_length(value, i);
            if (length == 0) {
                if (!m_failed) {
                    m_failed = true;
                    m_fail_field = m_last_key;
                }
                // Keep the output well-formed even though it will not be used.
                m_out += "\\ufffd";
                ++i;
                continue;
            }
            m_out.append(value.substr(i, length));
            i += length;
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

std::expected<std::string, RecordError> JsonWriter::finish(std::string_view record) && {
    if (m_failed) {
        return std::unexpected(
            RecordError{std::string(record), m_fail_field, "text is not valid UTF-8"});
    }
    return std::move(m_out);
}

}  // namespace harnwick

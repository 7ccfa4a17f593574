#pragma once
// Strict JSON records: one reader and one writer for every record of the program.
//
// A record declares its fields once (name, member, what a missing field means) in a
// RecordTraits specialisation; the reader and the writer below walk that list. The
// reading rules are the same for every record:
//   - an object whose member names are field names, in any order, or an array of
//     the field values in field order;
//   - unknown members are skipped whatever their value; a field given twice fails;
//   - a missing field takes the record's default, is none when optional, or fails;
//   - integers only as JSON integers within the field's range (never 30.0 or 1e2);
//   - enumerations as a string or as a one-member object {"variant": null};
//   - a failure anywhere fails the whole record; there is no partial result.
// Errors are values that name the field ("blocks.custom[2]: expected a string").
//
// Declaring a record (the other records follow the same pattern):
//
//   struct Report { std::string token; std::string url; };
//   template <> struct RecordTraits<Report> {
//       static constexpr std::string_view name = "report";
//       static constexpr auto fields = std::tuple{
//           field("token", &Report::token),                      // required
//           field("url", &Report::url, WhenMissing::default_),   // "" when missing
//       };
//       static Report base() { return {}; }
//   };
//   read_record_text<Report>(text), read_record_value<Report>(json), write_record(r)
//
// Text is parsed into a JsonNode first (json_node.h); records are written through
// the one JsonWriter (json_writer.h).

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "app/records/json_node.h"
#include "app/records/json_writer.h"

namespace harnwick {

// Where the reader is inside the record, and why it stopped.
class ReadContext {
public:
    void push(std::string_view name) { m_path.emplace_back(name); }
    void push(std::size_t index) { m_path.emplace_back(index); }
    void pop() { m_path.pop_back(); }

    // Records the failure at the current path; always returns false.
    bool fail(std::string message);
    RecordError error(std::string_view record) const;

private:
    std::vector<std::variant<std::string_view, std::size_t>> m_path;
    std::string m_message;
};

// ---- Declaring records ----------------------------------------------------------

// What a field that is not given means.
enum class WhenMissing : std::uint8_t {
    fail,      // the record is refused
    none,      // an optional field: none in the object form; the array form still needs
               // a value (null) for it
    default_,  // the field keeps the value of RecordTraits<R>::base()
    absent,    // an optional field read like `none`, and left out of the written
               // object when none rather than written as null
};

template <class Record, class Value>
struct Field {
    using record_type = Record;
    using value_type = Value;
    std::string_view name;
    Value Record::*member;
    WhenMissing when_missing;
};

template <class Record, class Value>
constexpr Field<Record, Value> field(std::string_view name, Value Record::*member,
                                     WhenMissing when_missing = WhenMissing::fail) {
    return {name, member, when_missing};
}

// Specialise for each record:
//   static constexpr std::string_view name;   // for error texts
//   static constexpr auto fields = std::tuple{field(...), ...};   // declaration order
//   static R base();   // the record's default value (or R{} for one without defaults)
template <class T>
struct RecordTraits;

// Specialise for each enumeration:
//   static constexpr std::array<std::pair<std::string_view, E>, N> variants;
template <class T>
struct EnumTraits;

template <class T>
concept JsonRecord = requires {
    RecordTraits<T>::name;
    RecordTraits<T>::fields;
    { RecordTraits<T>::base() } -> std::same_as<T>;
};

template <class T>
concept JsonEnum = std::is_enum_v<T> && requires { EnumTraits<T>::variants; };

// Reads and writes one kind of value; specialised below for texts, flags, integers,
// lists, optionals, maps with text keys, enumerations and records.
template <class T>
struct JsonCodec;

namespace json_detail {

std::string integer_range_message(std::int64_t min, std::uint64_t max);
std::string type_message(std::string_view expected, const JsonNode& node);

template <class Tuple, class F, std::size_t... I>
constexpr void for_each_field(const Tuple& fields, F&& f, std::index_sequence<I...>) {
    (f(std::integral_constant<std::size_t, I>{}, std::get<I>(fields)), ...);
}

template <class R, class F>
constexpr void for_each_field(F&& f) {
    constexpr auto& fields = RecordTraits<R>::fields;
    for_each_field(fields, f,
                   std::make_index_sequence<std::tuple_size_v<std::decay_t<decltype(fields)>>>{});
}

template <class R>
inline constexpr std::size_t field_count =
    std::tuple_size_v<std::decay_t<decltype(RecordTraits<R>::fields)>>;

template <class T>
inline constexpr bool is_optional = false;
template <class T>
inline constexpr bool is_optional<std::optional<T>> = true;

// Only an optional field can be left out of the written object.
template <class R>
consteval bool absent_fields_are_optional() {
    bool ok = true;
    for_each_field<R>([&](auto, const auto& f) {
        using V = typename std::decay_t<decltype(f)>::value_type;
        if (f.when_missing == WhenMissing::absent && !is_optional<V>) ok = false;
    });
    return ok;
}

}  // namespace json_detail

template <>
struct JsonCodec<std::string> {
    static bool read(const JsonNode& node, std::string& out, ReadContext& ctx) {
        if (node.type != JsonNode::Type::string) {
            return ctx.fail(json_detail::type_message("a string", node));
        }
        out = node.text;
        return true;
    }
    static void write(JsonWriter& w, const std::string& value) { w.string(value); }
};

template <>
struct JsonCodec<bool> {
    static bool read(const JsonNode& node, bool& out, ReadContext& ctx) {
        if (node.type != JsonNode::Type::boolean) {
            return ctx.fail(json_detail::type_message("true or false", node));
        }
        out = node.boolean;
        return true;
    }
    static void write(JsonWriter& w, bool value) { w.boolean(value); }
};

template <JsonInteger I>
struct JsonCodec<I> {
    static bool read(const JsonNode& node, I& out, ReadContext& ctx) {
        constexpr auto max = static_cast<std::uint64_t>(std::numeric_limits<I>::max());
        if (node.type == JsonNode::Type::unsigned_integer && node.non_negative <= max) {
            out = static_cast<I>(node.non_negative);
            return true;
        }
        if constexpr (std::is_signed_v<I>) {
            if (node.type == JsonNode::Type::negative_integer &&
                node.negative >= static_cast<std::int64_t>(std::numeric_limits<I>::min())) {
                out = static_cast<I>(node.negative);
                return true;
            }
        }
        return ctx.fail(json_detail::integer_range_message(
            static_cast<std::int64_t>(std::numeric_limits<I>::min()), max));
    }
    static void write(JsonWriter& w, I value) { w.integer(value); }
};

template <class T>
struct JsonCodec<std::vector<T>> {
    static bool read(const JsonNode& node, std::vector<T>& out, ReadContext& ctx) {
        if (node.type != JsonNode::Type::array) {
            return ctx.fail(json_detail::type_message("an array", node));
        }
        std::vector<T> items;
        items.reserve(node.items.size());
        for (std::size_t i = 0; i < node.items.size(); ++i) {
            ctx.push(i);
            T item{};
            if (!JsonCodec<T>::read(node.items[i], item, ctx)) return false;
            items.push_back(std::move(item));
            ctx.pop();
        }
        out = std::move(items);
        return true;
    }
    static void write(JsonWriter& w, const std::vector<T>& value) {
        w.begin_array();
        for (const T& item : value) JsonCodec<T>::write(w, item);
        w.end_array();
    }
};

template <class T>
struct JsonCodec<std::optional<T>> {
    static bool read(const JsonNode& node, std::optional<T>& out, ReadContext& ctx) {
        if (node.type == JsonNode::Type::null) {
            out.reset();
            return true;
        }
        T value{};
        if (!JsonCodec<T>::read(node, value, ctx)) return false;
        out = std::move(value);
        return true;
    }
    static void write(JsonWriter& w, const std::optional<T>& value) {
        if (value) {
            JsonCodec<T>::write(w, *value);
        } else {
            w.null();
        }
    }
};

// A map with text keys, read from an object only. A key given twice keeps the value
// of its last occurrence.
template <class V>
struct JsonCodec<std::map<std::string, V>> {
    static bool read(const JsonNode& node, std::map<std::string, V>& out, ReadContext& ctx) {
        if (node.type != JsonNode::Type::object) {
            return ctx.fail(json_detail::type_message("an object", node));
        }
        std::map<std::string, V> map;
        for (std::size_t i = 0; i < node.items.size(); ++i) {
            ctx.push(std::string_view(node.names[i]));
            V value{};
            if (!JsonCodec<V>::read(node.items[i], value, ctx)) return false;
            map.insert_or_assign(node.names[i], std::move(value));
            ctx.pop();
        }
        out = std::move(map);
        return true;
    }
    static void write(JsonWriter& w, const std::map<std::string, V>& value) {
        w.begin_object();
        for (const auto& [name, item] : value) {
            w.key(name);
            JsonCodec<V>::write(w, item);
        }
        w.end_object();
    }
};

// The variant spelled `name`, or none; compared byte for byte.
template <JsonEnum E>
constexpr std::optional<E> enum_from_name(std::string_view name) {
    for (const auto& [variant_name, value] : EnumTraits<E>::variants) {
        if (variant_name == name) return value;
    }
    return std::nullopt;
}

// The spelling of `value`; none for a value the traits do not list.
template <JsonEnum E>
constexpr std::optional<std::string_view> enum_name(E value) {
    for (const auto& [variant_name, variant] : EnumTraits<E>::variants) {
        if (variant == value) return variant_name;
    }
    return std::nullopt;
}

template <JsonEnum E>
struct JsonCodec<E> {
    static bool read(const JsonNode& node, E& out, ReadContext& ctx) {
        const std::string* name = nullptr;
        if (node.type == JsonNode::Type::string) {
            name = &node.text;
        } else if (node.type == JsonNode::Type::object && node.items.size() == 1 &&
                   node.items[0].type == JsonNode::Type::null) {
            name = &node.names[0];
        } else {
            return ctx.fail(json_detail::type_message("a variant name or {\"variant\": null}",
                                                      node));
        }
        if (const auto value = enum_from_name<E>(*name)) {
            out = *value;
            return true;
        }
        std::string message = "unknown variant \"" + *name + "\", expected one of";
        for (const auto& [variant_name, value] : EnumTraits<E>::variants) {
            message += " \"";
            message += variant_name;
            message += "\"";
        }
        return ctx.fail(std::move(message));
    }
    static void write(JsonWriter& w, E value) {
        if (const auto name = enum_name(value)) {
            w.string(*name);
        } else {
            w.null();
        }
    }
};

template <JsonRecord R>
struct JsonCodec<R> {
    static bool read(const JsonNode& node, R& out, ReadContext& ctx) {
        if (node.type == JsonNode::Type::object) return read_object(node, out, ctx);
        if (node.type == JsonNode::Type::array) return read_array(node, out, ctx);
        return ctx.fail(json_detail::type_message("an object or an array", node));
    }

    static void write(JsonWriter& w, const R& value) {
        static_assert(json_detail::absent_fields_are_optional<R>());
        w.begin_object();
        json_detail::for_each_field<R>([&](auto, const auto& f) {
            using V = typename std::decay_t<decltype(f)>::value_type;
            if constexpr (json_detail::is_optional<V>) {
                if (f.when_missing == WhenMissing::absent && !(value.*(f.member))) return;
            }
            w.key(f.name);
            JsonCodec<V>::write(w, value.*(f.member));
        });
        w.end_object();
    }

private:
    static constexpr std::size_t n = json_detail::field_count<R>;

    static bool read_object(const JsonNode& node, R& out, ReadContext& ctx) {
        R record = RecordTraits<R>::base();
        std::array<bool, n> seen{};
        for (std::size_t m = 0; m < node.items.size(); ++m) {
            const std::string& name = node.names[m];
            bool ok = true;
            json_detail::for_each_field<R>([&](auto index, const auto& f) {
                using V = typename std::decay_t<decltype(f)>::value_type;
                if (!ok || f.name != name) return;
                ctx.push(f.name);
                if (seen[index]) {
                    ok = ctx.fail("given twice");
                    return;
                }
                seen[index] = true;
                ok = JsonCodec<V>::read(node.items[m], record.*(f.member), ctx);
                if (ok) ctx.pop();
            });
            if (!ok) return false;
        }
        bool ok = true;
        json_detail::for_each_field<R>([&](auto index, const auto& f) {
            if (!ok || seen[index]) return;
            switch (f.when_missing) {
                case WhenMissing::fail:
                    ctx.push(f.name);
                    ok = ctx.fail("missing");
                    return;
                case WhenMissing::none:
                case WhenMissing::absent: record.*(f.member) = {}; return;
                case WhenMissing::default_: return;
            }
        });
        if (!ok) return false;
        out = std::move(record);
        return true;
    }

    static bool read_array(const JsonNode& node, R& out, ReadContext& ctx) {
        if (node.items.size() > n) {
            return ctx.fail("an array of " + std::to_string(node.items.size()) +
                            " values, expected at most " + std::to_string(n));
        }
        R record = RecordTraits<R>::base();
        bool ok = true;
        json_detail::for_each_field<R>([&](auto index, const auto& f) {
            using V = typename std::decay_t<decltype(f)>::value_type;
            if (!ok) return;
            ctx.push(f.name);
            if (index < node.items.size()) {
                ok = JsonCodec<V>::read(node.items[index], record.*(f.member), ctx);
            } else if (f.when_missing != WhenMissing::default_) {
                ok = ctx.fail("missing from the array of " + std::to_string(node.items.size()) +
                              " values");
            }
            if (ok) ctx.pop();
        });
        if (!ok) return false;
        out = std::move(record);
        return true;
    }
};

// ---- Reading and writing --------------------------------------------------------

// Reads any value kind from a parsed node; `record` names it in the error.
template <class T>
std::expected<T, RecordError> read_json(const JsonNode& node, std::string_view record) {
    ReadContext ctx;
    T value{};
    if (!JsonCodec<T>::read(node, value, ctx)) return std::unexpected(ctx.error(record));
    return value;
}

template <JsonRecord R>
std::expected<R, RecordError> read_record(const JsonNode& node) {
    return read_json<R>(node, RecordTraits<R>::name);
}

// From a stored text: the whole text must be the record.
template <JsonRecord R>
std::expected<R, RecordError> read_record_text(std::string_view text) {
    auto node = parse_json_text(text, RecordTraits<R>::name);
    if (!node) return std::unexpected(std::move(node.error()));
    return read_record<R>(*node);
}

// From a value the shell handed over (a command argument).
template <JsonRecord R>
std::expected<R, RecordError> read_record_value(const nlohmann::json& value) {
    auto node = json_node_from_value(value, RecordTraits<R>::name);
    if (!node) return std::unexpected(std::move(node.error()));
    return read_record<R>(*node);
}

template <class T>
void write_json(JsonWriter& w, const T& value) {
    JsonCodec<T>::write(w, value);
}

// The compact text of a record: members in declaration order, none as null (or left
// out, for a field declared WhenMissing::absent). With BadUtf8::replace it cannot fail.
template <JsonRecord R>
std::expected<std::string, RecordError> write_record(const R& record,
                                                     BadUtf8 bad_utf8 = BadUtf8::fail) {
    JsonWriter w(bad_utf8);
    JsonCodec<R>::write(w, record);
    return std::move(w).finish(RecordTraits<R>::name);
}

// Whether the record's fields are declared in ascending byte order of their names,
// for the payloads whose readers expect their members in that order.
template <JsonRecord R>
consteval bool fields_in_name_order() {
    bool sorted = true;
    std::string_view previous;
    json_detail::for_each_field<R>([&](auto index, const auto& f) {
        if (index > 0 && !(previous < f.name)) sorted = false;
        previous = f.name;
    });
    return sorted;
}

}  // namespace harnwick

#pragma once
// How a command's arguments are read from the page's argument object, and the
// entry of the command table that ties a name to its arguments and its body.
//
// The argument object is read with the records' one strict reader (duplicate
// members, nesting depth and invalid UTF-8 are caught there) and each argument
// with the records' codecs, so a command argument follows the same rules as
// every stored record. Arguments are read by name, in the order the table
// lists them; members the command does not know are ignored. The first one
// that is missing (when required), given twice or of the wrong kind fails the
// call with the invalid-argument text, and the body does not run.
//
// A table entry is written as
//   command("toggle_step", toggle_step, arg<arg_kind::Index>("index"))
// and the compiler checks that the body takes exactly those values, in that
// order: `CommandResult toggle_step(CommandContext, std::uint64_t index)`.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "app/commands/command_result.h"
#include "app/records/json_record.h"

namespace harnwick {

// "Invalid argument "task" for command "start_session": missing"
std::string invalid_argument_text(std::string_view command, std::string_view argument,
                                  std::string_view reason);
// The argument object as a whole could not be read.
std::string invalid_arguments_text(std::string_view command, std::string_view reason);

// Parses the argument object of a call: one JSON object.
std::expected<JsonNode, std::string> parse_argument_object(std::string_view command,
                                                           std::string_view json);

namespace arg_kind {

// A kind read by the records' codec of its value type. An optional kind takes
// an absent member and null alike as none; a required one fails on both.
template <class V, bool Required>
struct CodecKind {
    using value = V;
    static constexpr bool required = Required;
    static bool read(const JsonNode& node, V& out, ReadContext& ctx) {
        return JsonCodec<V>::read(node, out, ctx);
    }
};

struct Text : CodecKind<std::string, true> {};
struct OptionalText : CodecKind<std::optional<std::string>, false> {};
// A JSON integer that fits 64 signed bits; 25.5 and 25.0 are refused.
struct OptionalInteger : CodecKind<std::optional<std::int64_t>, false> {};
struct Boolean : CodecKind<bool, true> {};
// A JSON integer of 0 or more; -1 and 1.0 are refused.
struct Index : CodecKind<std::uint64_t, true> {};
struct TextList : CodecKind<std::vector<std::string>, true> {};
// The record's JSON form: an object, or the array form in member order.
template <JsonRecord R>
struct OptionalRecord : CodecKind<std::optional<R>, false> {};
template <JsonRecord R>
struct Record : CodecKind<R, true> {};

// Any JSON number, integer or not, as a 64-bit float.
struct Number {
    using value = double;
    static constexpr bool required = true;
    static bool read(const JsonNode& node, double& out, ReadContext& ctx);
};

}  // namespace arg_kind

template <class Kind>
struct Argument {
    std::string_view name;
};

template <class Kind>
constexpr Argument<Kind> arg(std::string_view name) {
    return {name};
}

// The member `name` of the argument object, or null when it is absent; an
// error when it is given twice.
std::expected<const JsonNode*, std::string> argument_member(const JsonNode& object,
                                                            std::string_view name);

// Why a kind's reader refused a value: "expected a string, found an integer",
// with the path inside a record in front ("blocks.custom[2]: ...").
std::string refusal_reason(const ReadContext& ctx);

// Reads one argument into `out`; false, with the invalid-argument text in
// `error`, when it cannot be had.
template <class Kind>
bool read_argument(std::string_view command, const JsonNode& object, std::string_view name,
                   typename Kind::value& out, std::string& error) {
    const auto member = argument_member(object, name);
    if (!member) {
        error = invalid_argument_text(command, name, member.error());
        return false;
    }
    if (*member == nullptr) {
        if constexpr (Kind::required) {
            error = invalid_argument_text(command, name, "missing");
            return false;
        } else {
            out = typename Kind::value{};
            return true;
        }
    }
    ReadContext ctx;
    typename Kind::value value{};
    if (!Kind::read(**member, value, ctx)) {
        error = invalid_argument_text(command, name, refusal_reason(ctx));
        return false;
    }
    out = std::move(value);
    return true;
}

// One command of the table: its name, its arguments in reading order, and the
// reading of those arguments followed by the body.
struct CommandEntry {
    std::string_view name;
    std::vector<std::string_view> arguments;
    std::function<CommandResult(CommandContext context, const JsonNode& object)> run;
};

template <class... Kinds>
using CommandBody = CommandResult (*)(CommandContext, typename Kinds::value...);

namespace command_detail {

template <class... Kinds, std::size_t... I>
CommandResult read_and_run([[maybe_unused]] std::string_view command, CommandBody<Kinds...> body,
                           CommandContext context, [[maybe_unused]] const JsonNode& object,
                           [[maybe_unused]] const std::tuple<Argument<Kinds>...>& arguments,
                           std::index_sequence<I...>) {
    [[maybe_unused]] std::tuple<typename Kinds::value...> values;
    std::string error;
    // Left to right, stopping at the first argument that fails.
    const bool read = (read_argument<Kinds>(command, object, std::get<I>(arguments).name,
                                            std::get<I>(values), error) &&
                       ...);
    if (!read) return std::unexpected(std::move(error));
    return body(context, std::move(std::get<I>(values))...);
}

}  // namespace command_detail

template <class... Kinds>
CommandEntry command(std::string_view name, CommandBody<Kinds...> body,
                     Argument<Kinds>... arguments) {
    CommandEntry entry{name, {arguments.name...}, {}};
    entry.run = [name, body,
                 arguments = std::tuple<Argument<Kinds>...>(arguments...)](CommandContext context,
                                                                           const JsonNode& object) {
        return command_detail::read_and_run<Kinds...>(name, body, context, object, arguments,
                                                      std::index_sequence_for<Kinds...>{});
    };
    return entry;
}

}  // namespace harnwick

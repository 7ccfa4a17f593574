/*
 * Builds the error texts for refused command arguments and reads the argument object.
 * parse_argument_object parses the page's JSON and insists on an object, and argument_member finds
 * one named member and refuses a name given twice. Number::read accepts any of the three JSON
 * number forms as a double, and refusal_reason turns a reader's failure into reason text, prefixed
 * by the field when one is known.
 */
#include "app/commands/command_args.h"
#include <cmath>

#include <fmt/format.h>

namespace harnwick {

std::string invalid_argument_text(std::string_view command, std::string_view argument,
                                  std::string_view reason) {
    // For command "open", argument "id" and reason "given twice" this gives: Invalid argument "id"
    // for command "open": given twice.
    return fmt::format("Invalid argument \"{}\" for command \"{}\": {}", argument, command, reason);
}

std::string invalid_arguments_text(std::string_view command, std::string_view reason) {
    return fmt::format("Invalid arguments for command \"{}\": {}", command, reason);
}

std::expected<JsonNode, std::string> parse_argument_object(std::string_view command,
                                                           std::string_view json) {
    auto node = parse_json_text(json, "arguments");
    if (!node) return std::unexpected(invalid_arguments_text(command, node.error().message));
    if (node->type != JsonNode::Type::object) {
        return std::unexpected(
            invalid_arguments_text(command, json_detail::type_message("an object", *node)));
    }
    return std::move(*node);
}

namespace arg_kind {

bool Number::read(const JsonNode& node, double& out, ReadContext& ctx) {
    switch (node.type) {
        case JsonNode::Type::floating:
            // A number too large for a double reads as infinite: no size is meant.
            if (!std::isfinite(node.floating)) return ctx.fail("a number too large for a double");
            out = node.floating;
            return true;
        case JsonNode::Type::negative_integer:
            out = static_cast<double>(node.negative);
            return true;
        case JsonNode::Type::unsigned_integer:
            // Integers beyond 2^53 round to the nearest double instead of being refused.
            out = static_cast<double>(node.non_negative);
            return true;
        default: return ctx.fail(json_detail::type_message("a number", node));
    }
}

}  // namespace arg_kind

std::expected<const JsonNode*, std::string> argument_member(const JsonNode& object,
                                                            std::string_view name) {
    const JsonNode* found = nullptr;
    for (std::size_t i = 0; i < object.items.size(); ++i) {
        if (object.names[i] != name) continue;
        // Which of two values the page meant cannot be told; neither is taken.
        if (found != nullptr) return std::unexpected(std::string("given twice"));
        found = &object.items[i];
    }
    // Null when the member is absent, so a missing argument is not an error here.
    return found;
}

std::string refusal_reason(const ReadContext& ctx) {
    const RecordError error = ctx.error({});
    if (error.field.empty()) return error.message;
    return fmt::format("{}: {}", error.field, error.message);
}

}  // namespace harnwick

/*
 * Turns what a page sends into a bridge message, and what the shell sends back into script text. A
 * message is accepted only when its view shows a program page, its text is a JSON object and its
 * key matches the process key; its kind then selects one of four message types. Replies and events
 * go out as calls on the page's IPC object. Every string in them passes through js_string_literal,
 * so no text can end the literal or the script around it.
 */
#include "platform/linux/page_bridge.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "app/base/address_text.h"
#include "app/base/constant_time.h"

namespace harnwick::linux_shell {

namespace {

// Points into `object`, or is null when the member is missing or is not a string (a numeric "key"
// counts as missing). It stays valid only while `object` lives, so callers copy out what they
// keep.
const std::string* string_member(const nlohmann::json& object, const char* name) {
    const auto it = object.find(name);
    if (it == object.end() || !it->is_string()) return nullptr;
    return it->get_ptr<const std::string*>();
}

}  // namespace

// Leading slashes are dropped so that exactly one follows the origin: "//docs/a" and "docs/a" both
// give the origin followed by "/docs/a".
std::string page_address(std::string_view page) {
    while (!page.empty() && page.front() == '/') page.remove_prefix(1);
    return fmt::format("{}/{}", k_page_origin, page);
}

// A bare prefix match would also accept a longer host that merely begins with the origin's text.
// So what follows the origin must be nothing, a path, a query or a fragment.
bool is_program_page(std::string_view uri) {
    if (!uri.starts_with(k_page_origin)) return false;
    const std::string_view rest = uri.substr(k_page_origin.size());
    return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

std::string_view refusal_text(BridgeRefusal refusal) {
    switch (refusal) {
        case BridgeRefusal::foreign_page: return "a message from a page that is not the program's";
        case BridgeRefusal::malformed: return "a message that is not the bridge's";
        case BridgeRefusal::bad_key: return "a message without the bridge's key";
    }
    // Reached only for a value outside the three named refusals.
    return "a refused message";
}

// The checks run in a fixed order: the page, then the JSON, then the key. Only a keyed message has
// its kind and fields read, so an unkeyed message is refused as bad_key whatever else it holds.
std::expected<BridgeMessage, BridgeRefusal> read_bridge_message(std::string_view text,
                                                                std::string_view key,
                                                                std::string_view page_uri) {
    if (!is_program_page(page_uri)) return std::unexpected(BridgeRefusal::foreign_page);
    // Parsed without exceptions: text that is not JSON gives a discarded value instead of
    // throwing.
    const nlohmann::json message = nlohmann::json::parse(text, nullptr, false);
    if (message.is_discarded() || !message.is_object())
        return std::unexpected(BridgeRefusal::malformed);
    const std::string* sent_key = string_member(message, "key");
    if (!sent_key) return std::unexpected(BridgeRefusal::bad_key);
    // A message whose key differs takes as long to refuse whatever the prefix
    // it shares with the real one.
    if (!constant_time_equal(*sent_key, key)) return std::unexpected(BridgeRefusal::bad_key);
    const std::string* kind = string_member(message, "kind");
    if (!kind) return std::unexpected(BridgeRefusal::malformed);

    if (*kind == "invoke") {
        const std::string* doc = string_member(message, "doc");
        const std::string* command = string_member(message, "command");
        const std::string* args = string_member(message, "args");
        const auto id = message.find("id");
        // The id must be a non-negative integer. A value such as -1 or 1.5 is refused as
        // malformed.
        if (!doc || !command || !args || id == message.end() || !id->is_number_unsigned())
            return std::unexpected(BridgeRefusal::malformed);
        return BridgeInvoke{*doc, id->get<std::uint64_t>(), *command, *args};
    }
    if (*kind == "ready") return BridgeReady{};
    if (*kind == "drag") return BridgeDrag{};
    if (*kind == "open") {
        const std::string* url = string_member(message, "url");
        if (!url) return std::unexpected(BridgeRefusal::malformed);
        return BridgeOpen{*url};
    }
    // An unknown kind is treated like a malformed message.
    return std::unexpected(BridgeRefusal::malformed);
}

bool is_openable_url(std::string_view url) {
    const auto split = split_scheme(url);
    if (!split) return false;
    const std::string_view rest = split->rest;
    if (split->scheme == "http" || split->scheme == "https") {
        // A web address needs a host: "https:" alone or "https:/x" opens nothing useful.
        // Past that the desktop's opener reads the address, so no more is asked.
        return rest.starts_with("//") && rest.size() > 2 && rest[2] != '/';
    }
    // Every other scheme is refused. mailto and tel need some text after the colon, so "mailto:"
    // alone fails.
    return (split->scheme == "mailto" || split->scheme == "tel") && !rest.empty();
}

// The allowed set holds only letters, digits and - / : _. So "timer:tick" passes, while "a b" and
// the empty name fail.
bool is_valid_event_name(std::string_view name) {
    if (name.empty()) return false;
    for (const char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                        c == '-' || c == '/' || c == ':' || c == '_';
        if (!ok) return false;
    }
    return true;
}

std::string js_string_literal(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20) {
                    out += fmt::format("\\u{:04x}", c);
                } else if (c == 0xE2 && i + 2 < text.size() &&
                           static_cast<unsigned char>(text[i + 1]) == 0x80 &&
                           (static_cast<unsigned char>(text[i + 2]) == 0xA8 ||
                            static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
                    // U+2028 and U+2029 end a line in older script grammars.
                    out += static_cast<unsigned char>(text[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
                    // Skips the two continuation bytes that the escape above already stands for.
                    i += 2;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    out += '"';
    return out;
}

// The guard makes the script do nothing on a page without the IPC object. The reply's JSON goes in
// as a string literal, so the page receives it as text and parses it itself.
std::string reply_script(std::string_view doc, std::uint64_t id, const CommandReply& reply) {
    return fmt::format("window.__HARNWICK_IPC__&&window.__HARNWICK_IPC__.reply({},{},{},{});",
                       js_string_literal(doc), id, reply.ok ? "true" : "false",
                       js_string_literal(reply.json));
}

// The name and the payload both go in as string literals, in the same way as a reply.
std::string event_script(std::string_view name, std::string_view payload_json) {
    return fmt::format("window.__HARNWICK_IPC__&&window.__HARNWICK_IPC__.event({},{});",
                       js_string_literal(name), js_string_literal(payload_json));
}

}  // namespace harnwick::linux_shell

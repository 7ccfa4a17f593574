/*
 * Reads and checks the messages a page's shell scripts post on the bridge channel, acts on them,
 * and builds the scripts that carry replies and events back into a page. read_bridge_message
 * checks the page's origin, then the JSON form, then the key, then the kind and its fields. It
 * gives a typed BridgeMessage, or the first refusal it meets. PageBridge::on_message turns each
 * kind into a dispatcher call, a window action or a desktop open. Command replies leave through
 * reply_script and the ReplyDelivery callback, which is the one path that may run off the main
 * thread. js_string_literal escapes every text placed in the scripts built here.
 */
#include "platform/linux/shell/page_bridge.h"

#include <memory>

#include <fmt/format.h>
#include <gio/gio.h>
#include <nlohmann/json.hpp>

#include "app/base/address_text.h"
#include "app/base/constant_time.h"
#include "app/base/log.h"
#include "app/records/json_node.h"
#include "platform/linux/shell/shell_window.h"

namespace harnwick::linux_shell {

namespace {

// The member `name` of an object; of a name given twice, the last.
const JsonNode* member(const JsonNode& object, std::string_view name) {
    // Walks all of the parallel names and items arrays instead of stopping at the first match, so
    // {"kind":"a","kind":"b"} yields "b"; null when the name is absent.
    const JsonNode* found = nullptr;
    for (std::size_t i = 0; i < object.names.size(); ++i) {
        if (object.names[i] == name) found = &object.items[i];
    }
    return found;
}

// Null both when the member is absent and when it is not a string, so "key":5 is treated like a
// missing key.
const std::string* string_member(const JsonNode& object, std::string_view name) {
    const JsonNode* found = member(object, name);
    return found && found->type == JsonNode::Type::string ? &found->text : nullptr;
}

// The URL is copied to the heap because the launch finishes later, when the caller's string may be
// gone; the callback takes ownership of the copy.
void open_url(const std::string& url) {
    auto* text = new std::string(url);
    g_app_info_launch_default_for_uri_async(
        url.c_str(), nullptr, nullptr,
        [](GObject*, GAsyncResult* result, gpointer data) {
            // The copy is freed on every path through the callback; a launch that succeeds logs
            // nothing.
            std::unique_ptr<std::string> opened(static_cast<std::string*>(data));
            GError* failure = nullptr;
            if (!g_app_info_launch_default_for_uri_finish(result, &failure)) {
                log_line("open",
                         fmt::format("{}: {}", *opened, failure ? failure->message : "failed"));
                if (failure) g_error_free(failure);
            }
        },
        text);
}

}  // namespace

std::string page_address(std::string_view page) {
    while (!page.empty() && page.front() == '/') page.remove_prefix(1);
    return fmt::format("{}/{}", k_page_origin, page);
}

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
    // Reached only for a value outside the three enumerators.
    return "a refused message";
}

std::expected<BridgeMessage, BridgeRefusal> read_bridge_message(std::string_view text,
                                                                std::string_view key,
                                                                std::string_view page_uri) {
    // The origin is checked before the text is parsed, so a foreign page's message gets no JSON
    // work and is refused as foreign_page whatever it contains.
    if (!is_program_page(page_uri)) return std::unexpected(BridgeRefusal::foreign_page);
    const auto parsed = parse_json_text(text, "bridge message");
    if (!parsed || parsed->type != JsonNode::Type::object)
        return std::unexpected(BridgeRefusal::malformed);
    const JsonNode& message = *parsed;
    const std::string* sent_key = string_member(message, "key");
    // A missing or non-string key is a bad_key refusal, not malformed: the key is checked before
    // the kind, so a message without it is never read further.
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
        // The id must be a JSON unsigned integer; a negative, fractional or quoted id makes the
        // whole invoke malformed, and on_message then sends no reply for it.
        const JsonNode* id = member(message, "id");
        if (!doc || !command || !args || !id || id->type != JsonNode::Type::unsigned_integer)
            return std::unexpected(BridgeRefusal::malformed);
        return BridgeInvoke{*doc, id->non_negative, *command, *args};
    }
    if (*kind == "ready") return BridgeReady{};
    if (*kind == "drag") return BridgeDrag{};
    if (*kind == "next-part") return BridgeNextPart{};
    if (*kind == "open") {
        const std::string* url = string_member(message, "url");
        if (!url) return std::unexpected(BridgeRefusal::malformed);
        return BridgeOpen{*url};
    }
    if (*kind == "keyboard") {
        const JsonNode* grab = member(message, "grab");
        if (!grab || grab->type != JsonNode::Type::boolean)
            return std::unexpected(BridgeRefusal::malformed);
        return BridgeKeyboard{grab->boolean};
    }
    // Any kind not matched above is refused as malformed, so a new kind needs a branch here and an
    // alternative in BridgeMessage.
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
    // Every other scheme is refused; mailto and tel need only some text after the scheme.
    return (split->scheme == "mailto" || split->scheme == "tel") && !rest.empty();
}

bool is_valid_event_name(std::string_view name) {
    if (name.empty()) return false;
    // Each byte is tested as ASCII on its own, so every byte of a multi-byte UTF-8 letter fails.
    for (const char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '-' || c == '/' || c == ':' || c == '_';
        if (!ok) return false;
    }
    return true;
}

std::string js_string_literal(std::string_view text) {
    std::string out;
    // Two extra bytes are for the quotes; escapes can grow the string past this.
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
                    // Skips the two continuation bytes already written as part of the escape; an
                    // E2 80 pair at the very end fails the bounds test and is copied raw.
                    i += 2;
                } else {
                    // Every other byte, including the rest of any UTF-8 sequence, is copied
                    // unchanged.
                    out += static_cast<char>(c);
                }
        }
    }
    out += '"';
    return out;
}

std::string reply_script(std::string_view doc, std::uint64_t id, const CommandReply& reply) {
    // The leading test makes the script do nothing in a page where the IPC object is not defined.
    // The reply's JSON goes in as a string literal, so the page receives JSON text, not a parsed
    // value.
    return fmt::format("window.__HARNWICK_IPC__&&window.__HARNWICK_IPC__.reply({},{},{},{});",
                       js_string_literal(doc), id, reply.ok ? "true" : "false",
                       js_string_literal(reply.json));
}

std::string event_script(std::string_view name, std::string_view payload_json) {
    return fmt::format("window.__HARNWICK_IPC__&&window.__HARNWICK_IPC__.event({},{});",
                       js_string_literal(name), js_string_literal(payload_json));
}

PageBridge::PageBridge(std::string key, PermissionSet permissions, bool opener,
                       ReplyDelivery deliver)
    : m_key(std::move(key)),
      m_permissions(std::move(permissions)),
      m_opener(opener),
      m_deliver(std::move(deliver)) {}

void PageBridge::set_command_dispatcher(CommandDispatcher dispatcher) {
    // on_message reads the dispatcher at each invoke, so it may be set after construction; until
    // then every command is answered as unknown.
    m_dispatcher = std::move(dispatcher);
}

void PageBridge::on_message(ShellWindow& window, std::string_view text) {
    auto message = read_bridge_message(text, m_key, window.page_uri());
    if (!message) {
        // Once per kind of refusal: a page that keeps sending must not fill the log.
        const std::string_view what = refusal_text(message.error());
        // The set belongs to the bridge, not the window, so a refusal kind already logged for one
        // window is not logged again for another.
        if (m_refusals_logged.insert(std::string(what)).second)
            log_line("bridge", fmt::format("refused {} in window {}", what, window.label()));
        return;
    }
    const std::string& label = window.label();
    if (auto* invoke = std::get_if<BridgeInvoke>(&*message)) {
        // The program's own commands are open to every window of its pages.
        CommandReplyFn reply_fn = [this, label, doc = invoke->doc,
                                   id = invoke->id](CommandReply r) {
            // The label, doc and id are copied into the closure so the reply can be addressed
            // after the message is gone; the closure holds the bridge by raw pointer, so the
            // bridge must outlive any reply still pending.
            reply(label, doc, id, std::move(r));
        };
        // A dispatcher that is unset, or that returns false, counts as an unknown command.
        const bool known = m_dispatcher &&
                           m_dispatcher(invoke->command, invoke->args_json, reply_fn);
        if (!known) {
            // The error is a JSON string holding the unknown-command text, and it is settled
            // through the same path as a real reply.
            reply(label, invoke->doc, invoke->id,
                  CommandReply{false,
                               nlohmann::json(unknown_command_text(invoke->command)).dump()});
        }
    } else if (std::holds_alternative<BridgeReady>(*message)) {
        // Ready and drag need the named permission for this window's label; without it the message
        // is dropped and nothing is logged.
        if (page_may_use(m_permissions, label, true, "core:event:allow-listen"))
            window.page_ready();
    } else if (std::holds_alternative<BridgeDrag>(*message)) {
        if (page_may_use(m_permissions, label, true, "core:window:allow-start-dragging"))
            window.begin_drag();
    } else if (auto* open = std::get_if<BridgeOpen>(&*message)) {
        // When the opener is off or the URL is refused, the message is dropped silently.
        if (m_opener && is_openable_url(open->url)) open_url(open->url);
    } else if (auto* keyboard = std::get_if<BridgeKeyboard>(&*message)) {
        // Keyboard grabs and the time-field advance are not checked against permissions.
        window.grab_keyboard(keyboard->grab);
    } else if (std::holds_alternative<BridgeNextPart>(*message)) {
        window.press_right_arrow();
    }
}

void PageBridge::reply(const std::string& label, const std::string& doc, std::uint64_t id,
                       CommandReply reply) {
    // Runs on whatever thread the dispatcher replies from; it uses only its arguments and
    // m_deliver, and leaves finding the window to the delivery callback.
    m_deliver(label, reply_script(doc, id, reply));
}

}  // namespace harnwick::linux_shell

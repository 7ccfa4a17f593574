#pragma once
// The shell's half of the page bridge: which pages are the program's own,
// how a message from a page's shell scripts is read and checked (key,
// origin, form), and the scripts by which replies and events go back into a
// page, all without GTK; and PageBridge, which does what the messages of the
// shell's windows ask.

#include <cstdint>
#include <expected>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <variant>

#include "app/app_context.h"
#include "app/command_call.h"

namespace harnwick::linux_shell {

// The pages' own scheme and origin; every page and file of the program is
// served under it and nothing else is loaded.
inline constexpr std::string_view k_page_scheme = "harnwick";
inline constexpr std::string_view k_page_origin = "harnwick://localhost";
// The name of the script message channel of the shell's scripts.
inline constexpr std::string_view k_bridge_channel = "harnwick";

// The address of a configured page ("index.html", "/nudge.html").
std::string page_address(std::string_view page);
// Whether an address belongs to the program's own origin.
bool is_program_page(std::string_view uri);

struct BridgeInvoke {
    std::string doc;  // the calling document's mark
    std::uint64_t id = 0;
    std::string command;
    std::string args_json;
};
struct BridgeReady {};
struct BridgeDrag {};
struct BridgeOpen {
    std::string url;
};
// The page's control that records key combinations has the focus (or no
// longer has it).
struct BridgeKeyboard {
    bool grab = false;
};
// The hour of a time field has been typed whole: the field's next part.
struct BridgeNextPart {};
using BridgeMessage =
    std::variant<BridgeInvoke, BridgeReady, BridgeDrag, BridgeOpen, BridgeKeyboard, BridgeNextPart>;

enum class BridgeRefusal : std::uint8_t { foreign_page, malformed, bad_key };
std::string_view refusal_text(BridgeRefusal refusal);

// Reads one message posted on the channel by a page at `page_uri`. Only the
// program's own pages are heard, and only messages that carry the process
// key in the bridge's JSON form.
std::expected<BridgeMessage, BridgeRefusal> read_bridge_message(std::string_view text,
                                                                std::string_view key,
                                                                std::string_view page_uri);

// Whether the opener may hand `url` to the desktop: web, mail and telephone
// addresses only.
bool is_openable_url(std::string_view url);

// Event names: letters, digits, "-", "/", ":" and "_", at least one.
bool is_valid_event_name(std::string_view name);

// A JavaScript string literal holding `text` exactly.
std::string js_string_literal(std::string_view text);
// The script that settles call `id` of document `doc` with `reply`.
std::string reply_script(std::string_view doc, std::uint64_t id, const CommandReply& reply);
// The script that hands an event to the page's listeners; `payload_json`
// must be JSON text.
std::string event_script(std::string_view name, std::string_view payload_json);

class ShellWindow;

// Runs `script` in the window labelled `label` if it is still there; called
// from any thread.
using ReplyDelivery = std::function<void(std::string label, std::string script)>;

// Acts on what the pages of the shell's windows post: a command goes to the
// dispatcher and its reply back to the calling page through `deliver`, and
// the other messages go to the window or, for the opener, to the desktop,
// as far as the window's permissions allow. A refused message is logged
// once for each kind of refusal. Main thread only, but for the replies,
// which the dispatcher may give on any thread.
class PageBridge {
public:
    PageBridge(std::string key, PermissionSet permissions, bool opener, ReplyDelivery deliver);

    void set_command_dispatcher(CommandDispatcher dispatcher);

    // A text posted on the channel by the page of `window`.
    void on_message(ShellWindow& window, std::string_view text);

private:
    void reply(const std::string& label, const std::string& doc, std::uint64_t id,
               CommandReply reply);

    std::string m_key;
    PermissionSet m_permissions;
    bool m_opener = false;
    ReplyDelivery m_deliver;
    CommandDispatcher m_dispatcher;
    std::set<std::string> m_refusals_logged;
};

}  // namespace harnwick::linux_shell

#pragma once
// How a page's command reaches the core: the shell hands the dispatcher the
// command's name and its argument object as JSON text, and the dispatcher
// answers exactly once through the reply function.

#include <functional>
#include <string>
#include <string_view>

namespace harnwick {

struct CommandReply {
    bool ok = true;
    // JSON text: the reply value when ok, else the error text as a JSON string.
    std::string json;
};

using CommandReplyFn = std::function<void(CommandReply reply)>;

// Returns false, without replying, when `name` is none of the program's
// commands; the shell then fails the call with its own unknown-command text.
// Otherwise `reply` is called exactly once (a successful restart or quit may
// end the process first). Runs on the shell's main thread.
using CommandDispatcher =
    std::function<bool(std::string_view name, std::string_view args_json, CommandReplyFn reply)>;

// The error text every shell fails a call with when the dispatcher did not
// handle its name: Unknown command "get_snapshots". The name is the page's
// and may hold any bytes; the shell sends the text as a JSON string.
inline std::string unknown_command_text(std::string_view name) {
    std::string text = "Unknown command \"";
    text += name;
    text += '"';
    return text;
}

}  // namespace harnwick

// The shell's test program: it builds the GTK shell with the builder as the
// program does, with the probe's pages, and then obeys one command a line on
// standard input, answering "= <result>" a line. What happens on its own
// (page reports, window, tray and shortcut events, second starts) comes as
// "! <what> ..." lines. Closing its standard input ends it.
//
// With --replies=FILE (a JSON object of command names and replies) it also
// answers those commands of the program's own pages, and follows their
// resize_main as the core would, so that a test can show the pages in the
// states it chooses.

#include <cairo.h>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sched.h>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtk/gtk.h>
#include <nlohmann/json.hpp>
#include <webkit2/webkit2.h>

#include "app/app_context.h"
#include "app/resources/embedded.h"
#include "app/shortcut.h"
#include "platform/linux/shell/gtk_shell.h"
#include "platform/linux/shell/gtk_shell_builder.h"
#include "probe_pages.h"

namespace {

using harnwick::Shell;
using harnwick::ShellResult;
using nlohmann::json;

// Every line written by say takes this lock, because reports come from shell callbacks and from
// detached threads (the "later" reply, quit-thread, restart-thread) as well as from command
// answers. Without it, two lines could interleave on standard output.
std::mutex g_out;

// Writes one whole line and flushes at once, so the test reading the pipe sees each answer or
// report as soon as it is made, not when the stdio buffer happens to fill.
void say(const std::string& line) {
    std::lock_guard lock(g_out);
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// Turns a void shell result into the answer text the client compares against: "ok", or "error "
// followed by the shell's message.
std::string result_text(const ShellResult<void>& r) {
    return r ? "ok" : "error " + r.error().message;
}

// Picks an embedded tray picture by number. Any number outside 1 to 4, including 0, negatives and
// a missing argument read as 0, falls back to tray_0.
std::span<const unsigned char> tray_picture(int n) {
    switch (n) {
        case 1: return harnwick::embedded::tray_1;
        case 2: return harnwick::embedded::tray_2;
        case 3: return harnwick::embedded::tray_3;
        case 4: return harnwick::embedded::tray_4;
        default: return harnwick::embedded::tray_0;
    }
}

const char* kind_name(harnwick::WindowEvent::Kind kind) {
    using K = harnwick::WindowEvent::Kind;
    switch (kind) {
        case K::close_requested: return "close_requested";
        case K::focused: return "focused";
        case K::unfocused: return "unfocused";
        case K::moved: return "moved";
        case K::resized: return "resized";
        case K::other: return "other";
    }
    // Reached only for a value outside the listed enumerators, which the switch alone would leave
    // without a return value.
    return "other";
}

// One monitor as a JSON object with its scale and rectangle, shared by the "monitors" and
// "primary" answers.
json monitor_json(const harnwick::MonitorRect& m) {
    return {{"scale", m.scale}, {"x", m.x}, {"y", m.y}, {"width", m.width}, {"height", m.height}};
}

// Reads one command line and gives one answer text. It calls the Shell interface for windows,
// tray, shortcuts, autostart and exit, and the GTK shell directly for web view work (eval,
// picture, uri) and the page key.
class Probe {
public:
    Probe(Shell& shell, harnwick::linux_shell::GtkShell& gtk) : m_shell(shell), m_gtk(gtk) {}

    std::string handle(const std::string& line);
    // Read by the window event handler in main: while true, every close request is refused so
    // windows stay up for the test. "prevent-close" with any word but "on" sets it false.
    bool prevent_close = true;

private:
    std::string tray();
    static std::string picture(WebKitWebView* view, const std::string& path);
    std::string post_order();

    Shell& m_shell;
    harnwick::linux_shell::GtkShell& m_gtk;
};

// Skips leading whitespace and returns the rest of the line, so payloads, scripts and tooltips may
// contain spaces. For example, after reading "emit" "main" "ping" from `emit main ping {"a": 1}`,
// it gives `{"a": 1}`.
std::string rest_after(std::istringstream& in) {
    std::string rest;
    std::getline(in >> std::ws, rest);
    return rest;
}

// The first word picks the branch, and each branch reads its own arguments with >>. A missing
// argument leaves the label empty or the number 0, and the shell's own result decides the answer.
// An unknown word gives an error answer instead of ending the probe.
std::string Probe::handle(const std::string& line) {
    std::istringstream in(line);
    std::string command;
    in >> command;
    std::string label;
    if (command == "show" || command == "hide" || command == "focus" || command == "unminimize" ||
        command == "visible" || command == "xid" || command == "exists") {
        in >> label;
        if (command == "show") return result_text(m_shell.show_window(label));
        if (command == "hide") return result_text(m_shell.hide_window(label));
        if (command == "focus") return result_text(m_shell.focus_window(label));
        if (command == "unminimize") return result_text(m_shell.unminimize_window(label));
        if (command == "exists") return m_shell.window_exists(label) ? "true" : "false";
        if (command == "xid") {
            auto xid = m_shell.native_handle(label);
            return xid ? std::to_string(*xid) : "error " + xid.error().message;
        }
        // Only "visible" is left in this group. A failed lookup answers "error ...", which keeps
        // it apart from a plain "false".
        auto visible = m_shell.is_window_visible(label);
        return visible ? (*visible ? "true" : "false") : "error " + visible.error().message;
    }
    if (command == "move" || command == "size" || command == "logical-size") {
        // Both numbers are read as double so logical-size keeps fractions. move and size truncate
        // them in the casts: "size main 360.7 300" asks for 360 by 300.
        double a = 0;
        double b = 0;
        in >> label >> a >> b;
        if (command == "move")
            return result_text(m_shell.set_window_position(label, static_cast<std::int32_t>(a),
                                                           static_cast<std::int32_t>(b)));
        if (command == "size")
            return result_text(m_shell.set_window_size(label, static_cast<std::uint32_t>(a),
                                                       static_cast<std::uint32_t>(b)));
        return result_text(m_shell.set_window_logical_size(label, a, b));
    }
    // Copies the configuration whose label is `from` and gives the copy the new label, so a second
    // window like an existing one can be made. It answers "error no config" when no configuration
    // has that label.
    if (command == "create") {
        std::string from;
        in >> label >> from;
        // Taken by value, so renaming the copy leaves the configurations from window_configs
        // untouched.
        for (harnwick::WindowConfig config : harnwick::window_configs()) {
            if (config.label != from) continue;
            config.label = label;
            return result_text(m_shell.create_window(config));
        }
        return "error no config " + from;
    }
    if (command == "monitors") {
        auto monitors = m_shell.available_monitors();
        if (!monitors) return "error " + monitors.error().message;
        json out = json::array();
        for (const auto& m : *monitors) out.push_back(monitor_json(m));
        return out.dump();
    }
    if (command == "primary") {
        auto primary = m_shell.primary_monitor();
        if (!primary) return "error " + primary.error().message;
        // Two levels of emptiness: a failed query answers "error", while a successful query with
        // no primary monitor answers "null".
        return *primary ? monitor_json(**primary).dump() : "null";
    }
    if (command == "emit") {
        std::string event;
        in >> label >> event;
        const std::string payload = rest_after(in);
        // "*" as the label sends the event to every window through emit_all instead of one window.
        if (label == "*") return result_text(m_shell.emit_all(event, payload));
        return result_text(m_shell.emit_to(label, event, payload));
    }
    if (command == "eval") {
        in >> label;
        const std::string script = rest_after(in);
        WebKitWebView* view = m_gtk.web_view(label);
        if (!view) return "error no view " + label;
        // No callback is given, so "ok" means only that the script was handed to WebKit, not that
        // it ran or succeeded. Pages send results back as "! report" lines instead.
        webkit_web_view_evaluate_javascript(view, script.c_str(), -1, nullptr, nullptr, nullptr,
                                            nullptr, nullptr);
        return "ok";
    }
    if (command == "page-key") return m_gtk.page_key();
    if (command == "picture") {
        std::string path;
        in >> label >> path;
        WebKitWebView* view = m_gtk.web_view(label);
        if (!view) return "error no view " + label;
        return picture(view, path);
    }
    if (command == "uri") {
        in >> label;
        WebKitWebView* view = m_gtk.web_view(label);
        // Both a missing view and a view with no URI yet give an empty answer.
        const char* uri = view ? webkit_web_view_get_uri(view) : nullptr;
        return uri ? uri : "";
    }
    if (command == "font-dpi") {
        // As a settings daemon changes the text scale while the program runs.
        int dpi = 0;
        in >> dpi;
        // GTK counts gtk-xft-dpi in 1024ths of a dot per inch, so "font-dpi 96" sets 98304.
        g_object_set(gtk_settings_get_default(), "gtk-xft-dpi", dpi * 1024, nullptr);
        return "ok";
    }
    if (command == "prevent-close") {
        std::string on;
        in >> on;
        prevent_close = on == "on";
        return "ok";
    }
    if (command == "tray") return tray();
    if (command == "tray-icon") {
        int n = 0;
        in >> n;
        return result_text(m_shell.set_tray_icon("main", tray_picture(n)));
    }
    if (command == "tray-bad-icon") {
        // Four bytes that are not a PNG image, to see how set_tray_icon reports a picture it
        // cannot use.
        static const unsigned char k_not_png[] = {1, 2, 3, 4};
        return result_text(m_shell.set_tray_icon("main", k_not_png));
    }
    if (command == "tray-tooltip")
        return result_text(m_shell.set_tray_tooltip("main", rest_after(in)));
    if (command == "menu-text") {
        std::string item;
        in >> item;
        return result_text(m_shell.set_menu_item_text(item, rest_after(in)));
    }
    if (command == "shortcut-register" || command == "shortcut-unregister" ||
        command == "shortcut-registered") {
        auto shortcut = harnwick::parse_shortcut_text(rest_after(in));
        // The parser's error is already text, so it is appended as it is, without .message.
        if (!shortcut) return "error " + shortcut.error();
        if (command == "shortcut-register")
            return result_text(m_shell.register_global_shortcut(*shortcut));
        if (command == "shortcut-unregister")
            return result_text(m_shell.unregister_global_shortcut(*shortcut));
        return m_shell.is_global_shortcut_registered(*shortcut) ? "true" : "false";
    }
    if (command == "autostart-enable") return result_text(m_shell.enable_autostart());
    if (command == "autostart-disable") return result_text(m_shell.disable_autostart());
    if (command == "autostart-status") {
        auto enabled = m_shell.is_autostart_enabled();
        return enabled ? (*enabled ? "true" : "false") : "error " + enabled.error().message;
    }
    if (command == "data-folder") {
        auto folder = m_shell.data_folder();
        return folder ? folder->string() : "error " + folder.error().message;
    }
    if (command == "post-order") return post_order();
    if (command == "quit" || command == "quit-thread") {
        int code = 0;
        in >> code;
        if (command == "quit") {
            // The answer "ok" is written only once exit has returned to this handler.
            m_shell.exit(code);
        } else {
            // Calls exit from a new detached thread, so the shell's exit is tried off the main
            // thread. The "ok" may be written before or after that thread runs.
            std::thread([this, code] { m_shell.exit(code); }).detach();
        }
        return "ok";
    }
    if (command == "restart") {
        m_shell.restart();
        // restart is expected not to come back; if it does, the answer says so as an error.
        return "error restart returned";
    }
    if (command == "restart-thread") {
        std::thread([this] { m_shell.restart(); }).detach();
        return "ok";
    }
    return "error unknown probe command " + command;
}

// Builds the "main" tray with a fixed menu. Picking a menu item is reported as "! menu <id>". Icon
// events are reported as "! tray <kind> <button> up|down", where kinds other than click and
// double_click read "other" and buttons other than left and right read "middle".
std::string Probe::tray() {
    harnwick::TrayConfig config;
    config.id = "main";
    config.tooltip = "Harnwick";
    config.png = tray_picture(0);
    config.menu = {
        {"show", "Show focus box", true, false},
        {"today", "Today: 0m focused", false, false},
        {"", "", true, true},
        {"quit", "Quit", true, false},
    };
    config.on_menu = [](std::string_view item) { say("! menu " + std::string(item)); };
    config.on_icon = [](const harnwick::TrayIconEvent& event) {
        using E = harnwick::TrayIconEvent;
        const char* kind = event.kind == E::Kind::click          ? "click"
                           : event.kind == E::Kind::double_click ? "double_click"
                                                                 : "other";
        const char* button = event.button == E::Button::left    ? "left"
                             : event.button == E::Button::right ? "right"
                                                                : "middle";
        say(std::string("! tray ") + kind + " " + button +
            (event.state == E::ButtonState::up ? " up" : " down"));
    };
    return result_text(m_shell.build_tray(std::move(config)));
}

// What the view shows, as WebKit paints it, with the window's transparency,
// as a PNG file.
std::string Probe::picture(WebKitWebView* view, const std::string& path) {
    // Shared with the snapshot callback through a pointer to this stack frame. It stays valid for
    // the callback because the function does not return until done is set.
    struct Taken {
        bool done = false;
        std::string result;
        std::string path;
    } taken{false, {}, path};
    webkit_web_view_get_snapshot(
        view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_TRANSPARENT_BACKGROUND,
        nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            auto* t = static_cast<Taken*>(data);
            GError* error = nullptr;
            cairo_surface_t* surface =
                webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &error);
            if (!surface) {
                // The callback prefers WebKit's own message and falls back to "no picture" when no
                // error came with the empty result.
                t->result = std::string("error ") + (error ? error->message : "no picture");
                g_clear_error(&error);
            } else {
                t->result = cairo_surface_write_to_png(surface, t->path.c_str()) ==
                                    CAIRO_STATUS_SUCCESS
                                ? "ok"
                                : "error cannot write " + t->path;
                cairo_surface_destroy(surface);
            }
            t->done = true;
        },
        &taken);
    while (!taken.done) g_main_context_iteration(nullptr, TRUE);
    return taken.result;
}

// Jobs queued from the main thread run after the job that queued them, and
// each thread's jobs run in the order it queued them.
std::string Probe::post_order() {
    // Each queued job holds the shared vector through `record`, so the vector outlives this frame
    // even if a job ran late.
    auto order = std::make_shared<std::vector<std::string>>();
    auto record = [order](std::string what) { order->push_back(std::move(what)); };
    (void)m_shell.run_on_main_thread([this, record] {
        record("m1");
        (void)m_shell.run_on_main_thread([record] { record("m3"); });
        record("m2");
    });
    // Queues 51 jobs from a thread of its own, w0 to w49 then wend, so their order can be checked
    // against queueing from another thread.
    std::thread worker([this, record] {
        for (int i = 0; i < 50; ++i)
            (void)m_shell.run_on_main_thread([record, i] { record("w" + std::to_string(i)); });
        (void)m_shell.run_on_main_thread([record] { record("wend"); });
    });
    // Both threads' jobs have run once the main loop has turned a few times.
    while (!std::any_of(order->begin(), order->end(), [](const auto& s) { return s == "wend"; }) ||
           !std::any_of(order->begin(), order->end(), [](const auto& s) { return s == "m3"; }))
        g_main_context_iteration(nullptr, TRUE);
    // A joinable std::thread must be joined before it is destroyed. By now its last job, wend, has
    // run, so its queueing is done.
    worker.join();
    std::string out;
    // Joins the recorded names with single spaces, for example "m1 m2 m3 w0 w1 ... wend".
    for (const std::string& s : *order) out += (out.empty() ? "" : " ") + s;
    return out;
}

}  // namespace

// Each flag is tested on its own, so a flag given twice keeps its last value, while
// --script-source adds one source each time. The substr offsets are the prefix lengths, for
// example 16 for "--script-source=".
int main(int argc, char** argv) {
    bool single_instance = false;
    bool windows = true;
    bool emit_early = false;
    // -1 leaves the open-files limit alone; 0 or more turns on the low-limit start below.
    int files_left = -1;
    std::string only;
    std::string pages_folder;
    json replies = json::object();
    std::vector<std::string> sources;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--single-instance") single_instance = true;
        if (arg == "--no-windows") windows = false;
        if (arg == "--emit-early") emit_early = true;
        if (arg.starts_with("--script-source=")) sources.push_back(arg.substr(16));
        if (arg.starts_with("--only=")) only = arg.substr(7);
        if (arg.starts_with("--pages=")) pages_folder = arg.substr(8);
        // std::stoi throws on text that is not a number, which ends the probe before the shell
        // starts.
        if (arg.starts_with("--files-left=")) files_left = std::stoi(arg.substr(13));
        // The machine's name as this process alone sees it, in a namespace of
        // its own: the program reads it as it would read any host's.
        if (arg.starts_with("--host-name=")) {
            const std::string name = arg.substr(12);
            // The host name is set while the arguments are read, before GTK or the shell starts. A
            // failure to enter the namespace or set the name exits with status 2, apart from the 1
            // of a failed build.
            if (::unshare(CLONE_NEWUTS) != 0 || ::sethostname(name.data(), name.size()) != 0) {
                std::perror("host name");
                return 2;
            }
        }
        if (arg.starts_with("--replies=")) {
            std::ifstream file(arg.substr(10));
            // json::parse throws on text that is not JSON. A file that cannot be opened gives
            // empty text, which fails the same way.
            replies = json::parse(std::string(std::istreambuf_iterator<char>(file), {}));
        }
    }

    harnwick::linux_shell::GtkShellBuilder builder;
    // Made only in setup. The window event handler tests it for null, so window events before then
    // are reported but never prevented.
    std::unique_ptr<Probe> probe;
    if (single_instance) {
        builder.add_single_instance([](std::vector<std::string> args, std::string folder) {
            say("! second-instance " + json(args).dump() + " " + folder);
        });
    }
    builder.add_autostart({"--autostart"});
    builder.add_opener();
    builder.add_global_shortcut([](const harnwick::Shortcut& shortcut,
                                   harnwick::ShortcutState state) {
        say("! shortcut " + harnwick::shortcut_text(shortcut) +
            (state == harnwick::ShortcutState::pressed ? " pressed" : " released"));
    });
    builder.set_window_event_handler([&probe](std::string_view label,
                                              harnwick::WindowEvent& event) {
        say("! window " + std::string(label) + " " + kind_name(event.kind));
        if (event.kind == harnwick::WindowEvent::Kind::close_requested && probe &&
            probe->prevent_close)
            event.prevent_close = true;
    });
    // The dispatcher returns true for the names it answers, and false for any other. Canned
    // replies are checked first, so a replies file can also override echo, fail, report and later.
    // Every command is reported as "! command <name>" before it is answered.
    builder.set_command_dispatcher([&replies, &builder](std::string_view name,
                                                        std::string_view args,
                                                        harnwick::CommandReplyFn reply) {
        say("! command " + std::string(name));
        if (const auto canned = replies.find(std::string(name)); canned != replies.end()) {
            reply({true, canned->dump()});
        } else if (name == "resize_main" && replies.contains("get_snapshot")) {
            const json size = json::parse(args, nullptr, false);
            if (size.is_object() && size["width"].is_number() && size["height"].is_number())
                (void)builder.shell()->set_window_logical_size("main", size["width"].get<double>(),
                                                               size["height"].get<double>());
            reply({true, "null"});
        } else if (name == "echo") {
            reply({true, std::string(args)});
        } else if (name == "fail") {
            // Answers with a failure flag and the JSON string "nope" as its value.
            reply({false, "\"nope\""});
        } else if (name == "report") {
            say("! report " + std::string(args));
            reply({true, "null"});
        } else if (name == "later") {
            // The reply is copied into a detached thread and given after 20 ms, so the answer
            // arrives from another thread, after the dispatcher has returned.
            std::thread([reply] {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                reply({true, "\"later\""});
            }).detach();
        } else {
            return false;
        }
        return true;
    });
    // Runs inside build, once the shell exists. It makes the probe, then watches standard input,
    // then prints "! started". That order means ProbeClient::started returns only when commands
    // can be handled.
    builder.set_setup([&](Shell& shell) -> std::expected<void, std::string> {
        probe = std::make_unique<Probe>(shell, *builder.shell());
        // Emitted before any page can have loaded its listeners, for tests of what pages do with
        // an event that came too early.
        if (emit_early) (void)shell.emit_all("ping", "\"early\"");
        GIOChannel* input = g_io_channel_unix_new(STDIN_FILENO);
        g_io_add_watch(
            input, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
            [](GIOChannel* channel, GIOCondition, gpointer data) -> gboolean {
                // data is the address of main's unique_ptr, which stays alive for as long as
                // builder.run keeps the main loop turning.
                auto* self = static_cast<std::unique_ptr<Probe>*>(data);
                gchar* text = nullptr;
                gsize length = 0;
                const GIOStatus status =
                    g_io_channel_read_line(channel, &text, &length, nullptr, nullptr);
                if (status == G_IO_STATUS_NORMAL && text) {
                    std::string line(text, length);
                    g_free(text);
                    // Removes the line ending, including a CR before the LF, so "show main\r\n"
                    // becomes "show main".
                    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
                        line.pop_back();
                    say("= " + (*self)->handle(line));
                    return TRUE;
                }
                g_free(text);
                // G_IO_STATUS_AGAIN means no full line yet, so the watch stays. End of input,
                // hang-up or an error call std::exit, which ends the process without returning
                // through builder.run.
                if (status == G_IO_STATUS_AGAIN) return TRUE;
                std::exit(0);  // the test has gone
            },
            &probe);
        json args = json::array();
        for (int i = 1; i < argc; ++i) args.push_back(argv[i]);
        say("! started " + std::to_string(::getpid()) + " " + args.dump());
        return {};
    });

    // The extra script sources reach every page's policy. --pages then replaces the probe's own
    // files with a built front end.
    auto pages = std::make_shared<harnwick::testing::ProbePages>(sources);
    if (!pages_folder.empty()) pages->load_folder(pages_folder);
    harnwick::AppContext context = harnwick::build_app_context(pages, std::nullopt);
    // --no-windows drops every window configuration. --only keeps just the one with that label,
    // and none if no label matches.
    if (!windows) context.windows.clear();
    if (!only.empty())
        std::erase_if(context.windows,
                      [&](const harnwick::WindowConfig& w) { return w.label != only; });
    // A start under a low limit of open files that inherits nearly as many
    // as it may have: all but `files_left` are in use when the shell starts.
    if (files_left >= 0) {
        (void)g_main_context_default();
        rlimit limit{};
        ::getrlimit(RLIMIT_NOFILE, &limit);
        // Lowers only the soft limit, to 64 at most, so filling the table takes few opens.
        limit.rlim_cur = std::min<rlim_t>(limit.rlim_cur, 64);
        ::setrlimit(RLIMIT_NOFILE, &limit);
        std::vector<int> taken;
        // Opens /dev/null until open fails because the table is full, then closes files_left of
        // them. For example, with a limit of 64 and 10 already open, 54 are taken; with
        // --files-left=5, 5 are closed again, so 59 stay in use. The rest stay open for the life
        // of the process, and O_CLOEXEC keeps them out of child processes.
        for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) taken.push_back(fd);
        for (int i = 0; i < files_left && !taken.empty(); ++i) {
            ::close(taken.back());
            taken.pop_back();
        }
    }
    // A failed build prints the shell's message and exits with status 1.
    auto built = builder.build(std::move(context));
    if (!built) {
        std::fprintf(stderr, "error while running Harnwick: %s\n", built.error().message.c_str());
        return 1;
    }
    // The exit status is whatever run returns when the main loop ends.
    return builder.run();
}

// The sampler against real X clients under openbox: what it reads must match
// what xdotool and xprop say of the same windows.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <ostream>

#include "platform/linux/desktop/x11_sampler.h"
#include "platform/linux/tests/support/desktop_session.h"
#include "platform/linux/tests/support/x_clients.h"
#include "platform/linux/tests/support/x_windows.h"
#include "tests/support/temp_dir.h"

namespace harnwick {

// A sample as a failure message shows it.
void PrintTo(const ForegroundSample& sample, std::ostream* out) {
    *out << "{window " << sample.window << ", title \"" << sample.title << "\", exe \""
         << sample.exe << "\", pid " << sample.pid << "}";
}

namespace {

using testing::XClient;

const std::string k_target = "\xF0\x9F\x8E\xAF";  // U+1F3AF, two UTF-16 units

// A copy of a program under a name with capitals, in a folder of its own.
struct ProgramCopy {
    testing::TempDir folder;
    std::filesystem::path path;
    ProgramCopy(const std::string& program, const std::string& name) : path(folder / name) {
        std::filesystem::copy_file(program, path);
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    }
};

std::optional<ForegroundSample> sample_when_active(X11Sampler& sampler, testing::XWindowId window) {
    std::optional<ForegroundSample> sample;
    testing::wait_until([&] {
        sample = sampler.sample_foreground();
        return sample && sample->window == window;
    });
    return sample;
}

TEST(X11Sampler, ExecutableNamesAreTheOnesTheRulesKnow) {
    const struct {
        std::string path;
        std::string expected;
    } cases[] = {
        {"/usr/bin/xterm", "xterm.exe"},
        {"/opt/Tools/\xC3\x84PP", "\xC3\x84pp.exe"},  // only A to Z are lowered
        {"/usr/lib/firefox/firefox-bin (deleted)", "firefox-bin.exe"},
        {"relative", "relative.exe"},
        {"/", ""},
        {"", ""},
        // Browsers go by the name the same browser has on Windows.
        {"/usr/lib/chromium/chromium", "chrome.exe"},
        {"/usr/lib/chromium-browser/chromium-browser", "chrome.exe"},
        {"/opt/google/chrome/chrome", "chrome.exe"},
        {"/usr/bin/google-chrome-beta", "chrome.exe"},
        {"/usr/lib/firefox-esr/firefox-esr (deleted)", "firefox.exe"},
        {"/usr/lib/firefox/firefox", "firefox.exe"},
        {"/opt/microsoft/msedge/msedge", "msedge.exe"},
        {"/usr/bin/microsoft-edge-dev", "msedge.exe"},
        {"/usr/bin/brave-browser-nightly", "brave.exe"},
        {"/opt/vivaldi/vivaldi-bin", "vivaldi.exe"},
        {"/usr/lib/x86_64-linux-gnu/opera-beta/opera-beta", "opera.exe"},
        {"/opt/Chromium/Chromium", "chrome.exe"},
        // Names that only look alike are other programs.
        {"/usr/lib/chromium/chrome_crashpad_handler", "chrome_crashpad_handler.exe"},
        {"/usr/bin/firefox-esr-wrapper", "firefox-esr-wrapper.exe"},
    };
    for (const auto& c : cases) EXPECT_EQ(exe_name_from_path(c.path), c.expected) << c.path;
    EXPECT_EQ(executable_name(0), "");
    EXPECT_EQ(executable_name(static_cast<std::uint32_t>(getpid())),
              "harnwick_linux_platform_tests.exe");
}

TEST(X11Sampler, WineProgramsGoByTheirWindowsFileNames) {
    using namespace std::string_view_literals;
    const struct {
        std::string_view command_line;  // as /proc/PID/cmdline gives it
        std::string expected;
    } cases[] = {
        // Wine pads what it writes over the loader's arguments with NULs.
        {"C:\\windows\\system32\\notepad.exe\0\0\0\0"sv, "notepad.exe"},
        {"C:\\Program Files\\Mozilla Firefox\\Firefox.EXE\0-url\0https://a.example/\0"sv,
         "firefox.exe"},
        {"/home/ann/Games/Setup W\xC3\x84ZARD.EXE\0/silent\0"sv, "setup w\xC3\x84zard.exe"},
        {"C:\\windows\\notepad.exe"sv, "notepad.exe"},  // no NUL at its end
        {"start.exe\0/exec\0notepad\0"sv, "start.exe"},
        // The loader itself, before it has named the program it runs.
        {"/usr/lib/wine/wine64\0notepad\0"sv, ""},
        {"wine\0notepad.exe\0"sv, ""},
        {"/usr/lib/wine/wine64-preloader\0/usr/lib/wine/wine64\0notepad\0"sv, ""},
        {"C:\\windows\\\0"sv, ""},
        {"\0\0"sv, ""},
        {""sv, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(wine_program_name(c.command_line), c.expected) << c.command_line;
}

TEST(X11Sampler, FollowsTheActiveWindowAcrossPrograms) {
    ProgramCopy xterm_copy("/usr/bin/xterm", "XTerm-Copy");
    ProgramCopy deleted_copy("/usr/bin/xterm", "Replaced-Term");
    const std::string long_title = std::string(2047, 'x') + k_target + std::string(950, 'y');

    struct Case {
        const char* what;
        std::vector<std::string> argv;
        std::string find_by_title;  // for clients that announce no pid
        std::string expected_title;
        std::string expected_exe;
    };
    const std::vector<Case> cases = {
        {"compound-text title from -T",
         {"xterm", "-T", "Caf\xC3\xA9 \xE6\xB3\xA8\xE6\x84\x8F " + k_target + " focus", "-e",
          "sleep", "600"},
         "",
         "Caf\xC3\xA9 \xE6\xB3\xA8\xE6\x84\x8F " + k_target + " focus",
         "xterm.exe"},
        {"UTF-8 title set by escape sequence",
         {"xterm", "-xrm", "XTerm*utf8Title: true", "-e", "sh", "-c",
          "printf '\\033]2;%s\\007' '\xC3\x9Cn\xC3\xAF \xE2\x9C\x93 escape'; exec sleep 600"},
         "",
         "\xC3\x9Cn\xC3\xAF \xE2\x9C\x93 escape",
         "xterm.exe"},
        {"3000-unit title cut at 2048 without splitting a pair",
         {"xterm", "-T", long_title, "-e", "sleep", "600"},
         "",
         std::string(2047, 'x'),
         "xterm.exe"},
        {"a copy with capitals in its name",
         {xterm_copy.path.string(), "-T", "copy", "-e", "sleep", "600"},
         "",
         "copy",
         "xterm-copy.exe"},
        {"Latin-1 title of an old client that announces no pid",
         {"xmessage", "-title", "Harnwick \xC3\x84PP message", "hello"},
         "^Harnwick .*message$",
         "Harnwick \xC3\x84PP message",
         "xmessage.exe"},
    };

    std::vector<XClient> clients;
    for (const Case& c : cases) {
        auto client = testing::start_client(c.argv, c.find_by_title);
        ASSERT_TRUE(client) << c.what << ": " << client.error();
        clients.push_back(std::move(*client));
    }
    // The program running from a binary that was replaced since it started.
    auto replaced =
        testing::start_client({deleted_copy.path.string(), "-T", "replaced", "-e", "sleep", "600"});
    ASSERT_TRUE(replaced) << replaced.error();
    std::filesystem::remove(deleted_copy.path);

    X11Sampler sampler("");
    ASSERT_TRUE(sampler.connect());
    // Round the windows twice, so that each switch is seen, not the first state.
    for (int round = 0; round < 2; ++round) {
        for (std::size_t i = 0; i < cases.size(); ++i) {
            const Case& c = cases[i];
            ASSERT_TRUE(testing::activate_window(clients[i].window)) << c.what;
            const auto sample = sample_when_active(sampler, clients[i].window);
            ASSERT_TRUE(sample) << c.what;
            EXPECT_EQ(sample->title, c.expected_title) << c.what;
            EXPECT_EQ(sample->exe, c.expected_exe) << c.what;
            EXPECT_EQ(sample->pid, static_cast<std::uint32_t>(clients[i].process.pid())) << c.what;
        }
    }
    ASSERT_TRUE(testing::activate_window(replaced->window));
    const auto sample = sample_when_active(sampler, replaced->window);
    ASSERT_TRUE(sample);
    EXPECT_EQ(sample->exe, "replaced-term.exe");
}

TEST(X11Sampler, BrowsersWindowsGoByTheirWindowsNames) {
    // Debian's own Chromium, as a user starts it (the wrapper script runs
    // /usr/lib/chromium/chromium); as root it runs only unsandboxed.
    testing::TempDir profile;
    const std::vector<std::string> chromium = {
        "chromium",
        "--no-sandbox",
        "--user-data-dir=" + profile.path().string(),
        "--no-first-run",
        "--no-default-browser-check",
        "--password-store=basic",
        "--disable-gpu",
        "data:text/html,<title>Funny cats compilation - YouTube</title>cats"};
    // The other browsers: copies of a small program under their executables' names.
    const std::vector<std::pair<std::string, std::string>> copies = {
        {"firefox-esr", "firefox.exe"},        {"google-chrome-stable", "chrome.exe"},
        {"microsoft-edge-beta", "msedge.exe"}, {"brave-browser", "brave.exe"},
        {"vivaldi-bin", "vivaldi.exe"},        {"opera", "opera.exe"},
    };
    testing::TempDir programs;
    for (const auto& [name, _] : copies) {
        std::filesystem::copy_file("/usr/bin/xterm", programs / name);
        std::filesystem::permissions(programs / name, std::filesystem::perms::owner_all);
    }

    X11Sampler sampler("");
    auto browser = testing::start_client(chromium);
    ASSERT_TRUE(browser) << browser.error();
    ForegroundSample sample;
    EXPECT_TRUE(testing::wait_until([&] {
        sample = sampler.sample_window(browser->window);
        return sample.title == "Funny cats compilation - YouTube - Chromium";
    })) << sample.title;
    EXPECT_EQ(sample.exe, "chrome.exe");

    for (std::size_t i = 0; i < copies.size(); ++i) {
        auto client = testing::start_client({(programs / copies[i].first).string(), "-T",
                                             copies[i].first, "-e", "sleep", "600"});
        ASSERT_TRUE(client) << copies[i].first << ": " << client.error();
        EXPECT_EQ(sampler.sample_window(client->window).exe, copies[i].second) << copies[i].first;
    }
}

// A Wine prefix of the test's own, with no window but its programs' and
// nothing of the user's touched; every Wine process of it ends with it.
struct WinePrefix {
    testing::TempDir folder;
    testing::Environment environment{
        {"WINEPREFIX", (folder / "prefix").string()},
        {"WINEARCH", "win64"},
        {"WINEDEBUG", "-all"},
        // No Mono or Gecko installer dialogs, no menu entries in a home.
        {"WINEDLLOVERRIDES", "mscoree=;mshtml=;winemenubuilder.exe=d"},
        {"HOME", folder.path().string()},
    };

    // Makes the prefix; a slow, busy machine takes a while the first time.
    std::expected<void, std::string> make() {
        auto boot =
            testing::ChildProcess::spawn({"wine", "wineboot", "--init"},
                                         {.environment = testing::environment_with(environment),
                                          .log_path = "/dev/null"});
        if (!boot) return std::unexpected(boot.error());
        const auto status = boot->wait_for(std::chrono::minutes(4));
        if (status != 0) return std::unexpected(std::string("wineboot did not make the prefix"));
        return {};
    }

    ~WinePrefix() {
        auto stop =
            testing::ChildProcess::spawn({"wineserver", "-k"},
                                         {.environment = testing::environment_with(environment),
                                          .log_path = "/dev/null"});
        if (stop) (void)stop->wait_for(std::chrono::seconds(30));
    }
};

TEST(X11Sampler, AWindowsProgramUnderWineGoesByItsWindowsName) {
    WinePrefix wine;
    const auto made = wine.make();
    ASSERT_TRUE(made) << made.error();
    auto notepad =
        testing::start_client({"wine", "notepad"}, "^Untitled - Notepad$", wine.environment);
    ASSERT_TRUE(notepad) << notepad.error();

    X11Sampler sampler("");
    const ForegroundSample sample = sampler.sample_window(notepad->window);
    EXPECT_EQ(sample.title, "Untitled - Notepad");
    EXPECT_EQ(sample.exe, "notepad.exe");
    // The process is Wine's loader, which runs the Windows program.
    const auto loader =
        std::filesystem::read_symlink("/proc/" + std::to_string(sample.pid) + "/exe");
    EXPECT_TRUE(loader.filename().string().starts_with("wine")) << loader;
}

TEST(X11Sampler, WindowsThatSayLittleStillGiveASample) {
    auto client = testing::start_xterm("plain");
    ASSERT_TRUE(client) << client.error();
    const auto window = client->window;
    const auto pid = static_cast<std::uint32_t>(client->process.pid());
    X11Sampler sampler("");

    const struct {
        const char* what;
        std::vector<std::vector<std::string>> xprop_calls;
        std::string title;
        std::uint32_t pid;
        std::string exe;
    } cases[] = {
        {"no title at all", {{"-remove", "WM_NAME"}}, "", pid, "xterm.exe"},
        {"an empty UTF-8 title wins over WM_NAME",
         {{"-f", "WM_NAME", "8s", "-set", "WM_NAME", "old"},
          {"-f", "_NET_WM_NAME", "8u", "-set", "_NET_WM_NAME", ""}},
         "",
         pid,
         "xterm.exe"},
        // The server says which process made the window, whatever it
        // announces: this process's own pid, or none.
        {"another process's pid",
         {{"-f", "_NET_WM_PID", "32c", "-set", "_NET_WM_PID", std::to_string(getpid())}},
         "",
         pid,
         "xterm.exe"},
        {"no pid", {{"-remove", "_NET_WM_PID"}}, "", pid, "xterm.exe"},
    };
    for (const auto& c : cases) {
        for (const auto& args : c.xprop_calls)
            ASSERT_TRUE(testing::xprop_set(window, args)) << c.what;
        const ForegroundSample sample = sampler.sample_window(window);
        EXPECT_EQ(sample, (ForegroundSample{window, c.title, c.exe, c.pid})) << c.what;
    }

    // Closed between two calls: the id still gives a sample, with nothing read.
    client->process.stop();
    ASSERT_TRUE(testing::wait_until([&] { return !testing::window_exists(window); }));
    EXPECT_EQ(sampler.sample_window(window), (ForegroundSample{window, "", "", 0}));
}

TEST(X11Sampler, WithoutTheServersWordAWindowsOwnPidIsTaken) {
    // A server without the X-Resource extension cannot say which process
    // made a window.
    auto server = testing::start_x_server({"-extension", "X-Resource"});
    ASSERT_TRUE(server) << server.error();
    const testing::XConnection x(server->display);
    ASSERT_TRUE(x);
    const auto own = static_cast<std::uint32_t>(getpid());
    const auto announced = testing::create_window(x, own);
    const auto silent = testing::create_window(x, std::nullopt);
    ASSERT_NE(announced, 0U);

    X11Sampler sampler(server->display);
    EXPECT_EQ(sampler.sample_window(announced),
              (ForegroundSample{announced, "", "harnwick_linux_platform_tests.exe", own}));
    EXPECT_EQ(sampler.sample_window(silent), (ForegroundSample{silent, "", "", 0}));
}

TEST(X11Sampler, NoSampleWithoutAnActiveWindow) {
    auto client = testing::start_xterm("in front");
    ASSERT_TRUE(client) << client.error();
    ASSERT_TRUE(testing::activate_window(client->window));
    X11Sampler sampler("");
    ASSERT_TRUE(sample_when_active(sampler, client->window));

    const std::string root = std::to_string(testing::root_window());
    const struct {
        const char* what;
        std::vector<std::string> xprop_args;
    } cases[] = {
        {"none active", {"-f", "_NET_ACTIVE_WINDOW", "32x", "-set", "_NET_ACTIVE_WINDOW", "0"}},
        {"the root active",
         {"-f", "_NET_ACTIVE_WINDOW", "32x", "-set", "_NET_ACTIVE_WINDOW", root}},
        {"no window manager's word", {"-remove", "_NET_ACTIVE_WINDOW"}},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(testing::xprop_set(0, c.xprop_args)) << c.what;
        EXPECT_EQ(sampler.sample_foreground(), std::nullopt) << c.what;
    }
    // No X server at all is no window in front either.
    X11Sampler nowhere(":4095");
    EXPECT_FALSE(nowhere.connect());
    EXPECT_EQ(nowhere.sample_foreground(), std::nullopt);
    EXPECT_EQ(nowhere.idle_seconds(), 0U);
}

TEST(X11Sampler, IdleTimeCountsAndInputResetsIt) {
    X11Sampler sampler("");
    ASSERT_TRUE(testing::run_command({"xdotool", "mousemove", "10", "10"}));
    EXPECT_EQ(sampler.idle_seconds(), 0U);
    ASSERT_TRUE(testing::wait_until([&] { return sampler.idle_seconds() >= 1; }));

    const std::vector<std::string> inputs[] = {
        {"xdotool", "mousemove", "200", "150"},
        {"xdotool", "key", "shift"},
    };
    for (const auto& input : inputs) {
        ASSERT_TRUE(testing::wait_until([&] { return sampler.idle_seconds() >= 1; })) << input[1];
        ASSERT_TRUE(testing::run_command(input)) << input[1];
        EXPECT_EQ(sampler.idle_seconds(), 0U) << input[1];
    }
}

}  // namespace
}  // namespace harnwick

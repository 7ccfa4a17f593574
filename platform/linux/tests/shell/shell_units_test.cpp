// The Linux shell's rules that need no desktop: how a bridge message is
// checked, what the opener may open, the scripts that carry replies and
// events, the autostart entry's Exec line, the single-instance folder and
// hand-over, the shortcut keys, and where a growing window goes.

#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <X11/keysym.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <system_error>
#include <variant>
#include <vector>

#include "platform/linux/shell/page_bridge.h"
#include "platform/linux/shell/single_instance.h"
#include "platform/linux/shell/window_place.h"
#include "platform/linux/shell/x11_hotkeys.h"
#include "platform/linux/shell/xdg_autostart.h"

namespace harnwick::linux_shell {
namespace {

// A message's key must equal this string exactly: a differing or longer key, a missing key or a
// non-string key is refused as bad_key.
constexpr std::string_view k_key = "00112233445566778899aabbccddeeff";
// The address of the program's own page, from which messages are accepted.
constexpr std::string_view k_page = "harnwick://localhost/index.html";

// A valid invoke from the program's page becomes a BridgeInvoke whose fields are read straight
// from the JSON.
TEST(PageBridge, OnlyTheProgramsPagesWithTheKeyAreHeard) {
    const std::string call =
        R"({"key":"00112233445566778899aabbccddeeff","kind":"invoke","doc":"d1","id":7,"command":"get_snapshot","args":"{\"a\":1}"})";
    auto ok = read_bridge_message(call, k_key, k_page);
    ASSERT_TRUE(ok);
    // std::get throws if another alternative was returned, which fails the test.
    const auto& invoke = std::get<BridgeInvoke>(*ok);
    EXPECT_EQ(invoke.doc, "d1");
    EXPECT_EQ(invoke.id, 7u);
    EXPECT_EQ(invoke.command, "get_snapshot");
    EXPECT_EQ(invoke.args_json, R"({"a":1})");  // handed on as written

    struct Case {
        std::string text;
        std::string page;
        BridgeRefusal refusal;
    };
    const std::string key = R"("key":"00112233445566778899aabbccddeeff")";
    // With the right key, a page that is not on the harnwick scheme with the exact host localhost
    // is refused as foreign_page, including an empty page and a host that only starts with
    // localhost. Text that is not a JSON object, an unknown kind, a negative id, args given as an
    // object rather than a string, or missing or wrong-typed url or grab is malformed.
    const std::vector<Case> refused{
        {call, "http://example.test/", BridgeRefusal::foreign_page},
        {call, "harnwick://localhost.evil/index.html", BridgeRefusal::foreign_page},
        {call, "harnwick://other/index.html", BridgeRefusal::foreign_page},
        {call, "", BridgeRefusal::foreign_page},
        {R"({"kind":"ready"})", std::string(k_page), BridgeRefusal::bad_key},
        {R"({"key":"00112233445566778899aabbccddeefe","kind":"ready"})", std::string(k_page),
         BridgeRefusal::bad_key},
        {R"({"key":"00112233445566778899aabbccddeeff0","kind":"ready"})", std::string(k_page),
         BridgeRefusal::bad_key},
        {R"({"key":7,"kind":"ready"})", std::string(k_page), BridgeRefusal::bad_key},
        {"{not json", std::string(k_page), BridgeRefusal::malformed},
        {"[1,2]", std::string(k_page), BridgeRefusal::malformed},
        {"{" + key + R"(,"kind":"reboot"})", std::string(k_page), BridgeRefusal::malformed},
        {"{" + key + R"(,"kind":"invoke","doc":"d","id":-1,"command":"x","args":"{}"})",
         std::string(k_page), BridgeRefusal::malformed},
        {"{" + key + R"(,"kind":"invoke","doc":"d","id":1,"command":"x","args":{}})",
         std::string(k_page), BridgeRefusal::malformed},
        {"{" + key + R"(,"kind":"open"})", std::string(k_page), BridgeRefusal::malformed},
        {"{" + key + R"(,"kind":"keyboard"})", std::string(k_page), BridgeRefusal::malformed},
        {"{" + key + R"(,"kind":"keyboard","grab":1})", std::string(k_page),
         BridgeRefusal::malformed},
        // Nothing may follow the message, a NUL byte no more than anything else.
        {"{" + key + R"(,"kind":"ready"})" + std::string(1, '\0'), std::string(k_page),
         BridgeRefusal::malformed},
    };
    // SCOPED_TRACE names the case in any failure, since all cases share these assertions.
    for (const Case& c : refused) {
        SCOPED_TRACE(c.text + " from " + c.page);
        const auto got = read_bridge_message(c.text, k_key, c.page);
        // The result is falsy on refusal and carries the reason in error().
        ASSERT_FALSE(got);
        EXPECT_EQ(got.error(), c.refusal);
    }
    // Only the scheme and host are checked: another page, with a query, is accepted too.
    EXPECT_TRUE(std::holds_alternative<BridgeReady>(*read_bridge_message(
        "{" + key + R"(,"kind":"ready"})", k_key, "harnwick://localhost/nudge.html?x")));
    EXPECT_EQ(std::get<BridgeOpen>(
                  *read_bridge_message("{" + key + R"(,"kind":"open","url":"https://a.test/"})",
                                       k_key, k_page))
                  .url,
              "https://a.test/");
    EXPECT_TRUE(std::holds_alternative<BridgeNextPart>(
        *read_bridge_message("{" + key + R"(,"kind":"next-part"})", k_key, k_page)));
    // grab is carried through as given for both true and false.
    for (const bool grab : {true, false}) {
        EXPECT_EQ(std::get<BridgeKeyboard>(
                      *read_bridge_message("{" + key + R"(,"kind":"keyboard","grab":)" +
                                               (grab ? "true" : "false") + "}",
                                           k_key, k_page))
                      .grab,
                  grab);
    }
}

// Only http and https (whatever the case of the scheme) with a host, mailto and tel with something
// after the colon are accepted; file, javascript, the program's own scheme, ftp, data, bare
// schemes, an empty string and text with no scheme are refused.
TEST(PageBridge, TheOpenerTakesWebMailAndPhoneAddressesOnly) {
    for (const char* url :
         {"https://example.test/a?b#c", "HTTP://example.test", "mailto:a@b.test", "tel:+15550100"})
        EXPECT_TRUE(is_openable_url(url)) << url;
    for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "harnwick://localhost/",
                            "https:", "https:///path", "mailto:", "ftp://example.test",
                            "data:text/html,x", "", "example.test"})
        EXPECT_FALSE(is_openable_url(url)) << url;
}

TEST(PageBridge, RepliesAndEventsCarryTheirTextExactly) {
    EXPECT_EQ(js_string_literal("a\"b\\c\nd\x01\u2028\u2029</script>"),
              R"("a\"b\\c\nd\u0001\u2028\u2029</script>")");
    // The script calls the page's handler only if window.__HARNWICK_IPC__ exists; the reply's JSON
    // text is passed on as a string literal and is not parsed here.
    EXPECT_EQ(
        reply_script("doc", 3, CommandReply{false, R"("No session is running.")"}),
        R"(window.__HARNWICK_IPC__&&window.__HARNWICK_IPC__.reply("doc",3,false,"\"No session is running.\"");)");
    EXPECT_EQ(
        event_script("nudge:show", R"({"task":null})"),
        R"(window.__HARNWICK_IPC__&&window.__HARNWICK_IPC__.event("nudge:show","{\"task\":null}");)");
    // Letters, digits and ':', '-', '/' and '_' are accepted in these names; an empty name, a
    // space, a quote and a non-ASCII letter are not.
    for (const char* name : {"state", "nudge:show", "block-2/x_y"})
        EXPECT_TRUE(is_valid_event_name(name)) << name;
    for (const char* name : {"", "a b", "x\"", "é"})
        EXPECT_FALSE(is_valid_event_name(name)) << name;
    // A leading slash makes no difference to the page's address.
    EXPECT_EQ(page_address("index.html"), "harnwick://localhost/index.html");
    EXPECT_EQ(page_address("/nudge.html"), "harnwick://localhost/nudge.html");
}

TEST(XdgAutostart, TheExecLineQuotesWhatTheDesktopWouldSplitOrExpand) {
    struct Case {
        const char* executable;
        std::vector<std::string> args;
        const char* exec;
    };
    const std::vector<Case> cases{
        {"/usr/bin/harnwick", {"--autostart"}, "/usr/bin/harnwick --autostart"},
        {"/opt/My Apps/harnwick", {"--autostart"}, "\"/opt/My Apps/harnwick\" --autostart"},
        {"/opt/100%/harnwick", {}, "/opt/100%%/harnwick"},
        {"/opt/a\"b$c`d\\e/harnwick", {}, R"("/opt/a\\"b\\$c\\`d\\\\e/harnwick")"},
        {"/usr/bin/harnwick", {"", "two words"}, R"(/usr/bin/harnwick "" "two words")"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(desktop_exec_value(c.executable, c.args), c.exec) << c.executable;
    // The entry's keys come in a fixed order, each line ending in \n, with the Exec line built as
    // above.
    const std::string text = desktop_entry_text(
        {"Harnwick", "Harnwick: always-on focus companion", "/usr/bin/harnwick", {"--autostart"}});
    EXPECT_EQ(text,
              "[Desktop Entry]\nType=Application\nVersion=1.0\nName=Harnwick\n"
              "Comment=Harnwick: always-on focus companion\nExec=/usr/bin/harnwick --autostart\n"
              "Terminal=false\nX-GNOME-Autostart-enabled=true\n");
}

TEST(SingleInstance, TheHandOverComesThroughWholeOrNotAtAll) {
    // The hand-over carries the arguments and a working folder; these include an empty argument,
    // one with a NUL byte inside and a non-ASCII one.
    const HandOver sent{{"--autostart", "", std::string("a\0b", 3), "é"}, "/home/u/some folder"};
    const std::string bytes = encode_hand_over(sent);
    EXPECT_EQ(decode_hand_over(bytes), sent);
    // An empty hand-over round-trips as well.
    EXPECT_EQ(decode_hand_over(encode_hand_over({})), HandOver{});
    // Every shorter prefix of the bytes, down to the empty string, is refused, as are a trailing
    // extra byte and different first four bytes.
    for (std::size_t cut = 0; cut < bytes.size(); ++cut)
        EXPECT_FALSE(decode_hand_over(bytes.substr(0, cut))) << cut;
    EXPECT_FALSE(decode_hand_over(bytes + "x"));
    EXPECT_FALSE(decode_hand_over("XXXX" + bytes.substr(4)));
    EXPECT_FALSE(decode_hand_over(std::string("HWI1\xff\xff\xff\xff",
                                              8)));  // more arguments than bytes
}

// Sets environment variables for one test and puts the old values back.
class ScopedEnv {
public:
    // Values are restored newest first, so a name set twice ends at the value it had before the
    // first set.
    ~ScopedEnv() {
        for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
            if (it->second) {
                ::setenv(it->first.c_str(), it->second->c_str(), 1);
            } else {
                ::unsetenv(it->first.c_str());
            }
        }
    }
    // The old value is saved before the change; a nullopt value unsets the variable.
    void set(const std::string& name, const std::optional<std::string>& value) {
        const char* old = std::getenv(name.c_str());
        m_saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        if (value) {
            ::setenv(name.c_str(), value->c_str(), 1);
        } else {
            ::unsetenv(name.c_str());
        }
    }

private:
    // Each name with its earlier value, or nullopt when it was unset.
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

TEST(SingleInstance, WithoutARuntimeFolderNoNameInTheSharedTempFolderCanBlockTheStart) {
    // Short, as a socket's path must be.
    std::string pattern = "/tmp/hwk-si-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const std::filesystem::path root = pattern;
    // The process id keeps runs of this test at the same time apart.
    const std::string app_id = "hwk-test-" + std::to_string(::getpid());
    // The name the shared temporary folder would have held.
    const std::filesystem::path shared =
        std::filesystem::path("/tmp") / (app_id + "-" + std::to_string(::getuid()));
    // Cleanup runs on every way out of the test, including an ASSERT that returns early.
    struct Cleanup {
        std::filesystem::path root, shared;
        ~Cleanup() {
            std::error_code ignored;
            std::filesystem::remove_all(root, ignored);
            std::filesystem::remove_all(shared, ignored);
        }
    } cleanup{root, shared};
    ScopedEnv env;
    env.set("XDG_RUNTIME_DIR", std::nullopt);
    env.set("XDG_CACHE_HOME", (root / "c").string());
    char host[256] = {};
    // Passing one byte less than the buffer leaves the last byte zero, so the name stays
    // terminated even if it was cut short.
    ASSERT_EQ(::gethostname(host, sizeof(host) - 1), 0);
    // Without a runtime folder, the instance folder is $XDG_CACHE_HOME/<app_id>/instance-<host>,
    // whatever is at /tmp/<app_id>-<uid>.
    const auto expected = root / "c" / app_id / (std::string("instance-") + host);
    std::filesystem::create_directories(root / "decoy");

    // What another user could have put there first: a link to a folder of
    // theirs, or a folder open to all (theirs, when the test may give it away).
    const auto link = [&] { std::filesystem::create_directory_symlink(root / "decoy", shared); };
    const auto open_folder = [&] {
        std::filesystem::create_directory(shared);
        ::chmod(shared.c_str(), 0777);
        // As root, the folder is handed to a different uid so that it is not the test user's own.
        if (::geteuid() == 0) (void)::chown(shared.c_str(), 65534, 65534);
    };
    // Each way of taking the shared name must leave the instance folder in the cache, private and
    // claimable.
    for (const auto& make : {std::function<void()>(link), std::function<void()>(open_folder)}) {
        std::error_code ignored;
        std::filesystem::remove_all(shared, ignored);
        make();
        const auto folder = instance_folder(app_id);
        ASSERT_TRUE(folder) << folder.error();
        EXPECT_EQ(folder->path(), expected);
        struct stat st {};
        ASSERT_EQ(::lstat(folder->path().c_str(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        // The folder is a real folder, not a link, with mode 0700.
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        // With no other instance running, the first claim makes this process the Primary.
        auto claimed = SingleInstance::claim(*folder, {});
        ASSERT_TRUE(claimed) << claimed.error();
        EXPECT_TRUE(std::holds_alternative<SingleInstance::Primary>(*claimed));
        // Nothing has been written through the link or into the decoy folder.
        EXPECT_TRUE(std::filesystem::is_empty(root / "decoy"));
    }

    // A runtime folder that is not there leaves the same place.
    env.set("XDG_RUNTIME_DIR", "/" + std::string(120, 'r'));
    const auto missing_runtime = instance_folder(app_id);
    ASSERT_TRUE(missing_runtime) << missing_runtime.error();
    EXPECT_EQ(missing_runtime->path(), expected);

    // The user's own folder is still refused when it is not private.
    std::filesystem::remove_all(expected);
    const std::vector<std::function<void()>> not_private{
        [&] {
            std::filesystem::create_directory(expected);
            ::chmod(expected.c_str(), 0750);
        },
        [&] { std::filesystem::create_directory_symlink(root / "decoy", expected); },
    };
    for (const auto& make : not_private) {
        std::error_code ignored;
        std::filesystem::remove_all(expected, ignored);
        make();
        const auto folder = instance_folder(app_id);
        ASSERT_FALSE(folder);
        EXPECT_EQ(folder.error(), expected.string() + " is not a private folder of this user");
    }
    // And so is one in the runtime folder.
    const auto runtime = root / "run";
    // The runtime folder itself is private, but the program's folder in it is 0755, so the call
    // fails instead of falling back.
    std::filesystem::create_directories(runtime / app_id);
    ::chmod(runtime.c_str(), 0700);
    ::chmod((runtime / app_id).c_str(), 0755);
    env.set("XDG_RUNTIME_DIR", runtime.string());
    EXPECT_FALSE(instance_folder(app_id));
}

TEST(SingleInstance, NoFolderOnTheWayIsOneThatAnotherUserControls) {
    // Folders owned by another uid can only be made as root.
    if (::geteuid() != 0) GTEST_SKIP() << "making another user's folders needs root";
    constexpr uid_t k_other = 54321;  // no account needed
    std::string pattern = "/tmp/hwk-si-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const std::filesystem::path root = pattern;
    struct Cleanup {
        std::filesystem::path root;
        ~Cleanup() {
            std::error_code ignored;
            std::filesystem::remove_all(root, ignored);
        }
    } cleanup{root};
    const std::string app_id = "hwk-test-" + std::to_string(::getpid());
    char host[256] = {};
    ASSERT_EQ(::gethostname(host, sizeof(host) - 1), 0);
    const std::string instance = std::string("instance-") + host;
    // A failed ASSERT inside this lambda returns only from the lambda, and the test goes on.
    const auto make_folder = [](const std::filesystem::path& folder, ::mode_t mode, uid_t owner) {
        std::filesystem::create_directories(folder);
        ASSERT_EQ(::chmod(folder.c_str(), mode), 0);
        ASSERT_EQ(::chown(folder.c_str(), owner, owner), 0);
    };
    // A folder of the other user's that anyone may write in.
    const auto theirs = root / "theirs";
    make_folder(theirs, 0777, k_other);
    ScopedEnv env;
    env.set("XDG_CACHE_HOME", (root / "cache").string());

    // A runtime folder that is not the user's own with mode 0700 is none.
    struct RuntimeCase {
        std::string name;
        ::mode_t mode;
        uid_t owner;
        std::string below;
        bool used;
    };
    // A runtime folder is used only when it belongs to the user with mode 0700, giving
    // <runtime>/<app_id>; otherwise the cache folder is used and the runtime folder is left empty.
    const std::vector<RuntimeCase> runtimes{
        {"another user's", 0700, k_other, "", false},
        {"open to others", 0711, ::getuid(), "", false},
        {"the user's own", 0700, ::getuid(), "", true},
        // The socket is still reached through a short path.
        {"the user's own, deeper than a socket's path", 0700, ::getuid(), std::string(100, 'r'),
         true},
    };
    for (const RuntimeCase& c : runtimes) {
        SCOPED_TRACE(c.name);
        // The case's index in the vector gives each case its own folder: run-0, run-1 and so on.
        auto runtime = root / ("run-" + std::to_string(&c - runtimes.data()));
        // A 100-character subfolder makes the runtime path long, and it must still be used.
        if (!c.below.empty()) runtime /= c.below;
        make_folder(runtime, c.mode, c.owner);
        env.set("XDG_RUNTIME_DIR", runtime.string());
        const auto folder = instance_folder(app_id);
        ASSERT_TRUE(folder) << folder.error();
        EXPECT_EQ(folder->path(), c.used ? runtime / app_id : root / "cache" / app_id / instance);
        // An unused runtime folder must have nothing written into it.
        EXPECT_EQ(std::filesystem::is_empty(runtime), !c.used);
        auto claimed = SingleInstance::claim(*folder, {});
        ASSERT_TRUE(claimed) << claimed.error();
        EXPECT_TRUE(std::holds_alternative<SingleInstance::Primary>(*claimed));
    }

    // A shared cache folder (sticky, as /tmp is) where the other user made
    // the program's folder first; and the user's own that others may change.
    const auto shared = root / "shared";
    // Mode 01777 is world-writable with the sticky bit, owned by uid 0, as /tmp is.
    make_folder(shared, 01777, 0);
    env.set("XDG_RUNTIME_DIR", std::nullopt);
    env.set("XDG_CACHE_HOME", shared.string());
    const auto own = shared / app_id;
    struct CacheCase {
        std::string name;
        std::function<void()> make;
        std::string error;
    };
    const std::vector<CacheCase> caches{
        {"nothing there yet", [] {}, ""},
        {"another user's folder open to all", [&] { make_folder(own, 0777, k_other); },
         own.string() + " belongs to another user"},
        {"a link to another user's folder",
         [&] { std::filesystem::create_directory_symlink(theirs, own); },
         own.string() + " is a link or a file, not a folder"},
        {"the user's own folder open to all", [&] { make_folder(own, 0777, ::getuid()); },
         own.string() + " can be changed by other users"},
    };
    for (const CacheCase& c : caches) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(own);
        c.make();
        const auto folder = instance_folder(app_id);
        // Success and failure are turned into one string, so a single EXPECT compares either the
        // path made or the exact error.
        EXPECT_EQ(folder ? "made " + folder->path().string() : folder.error(),
                  c.error.empty() ? "made " + (own / instance).string() : c.error);
        // The other user's folder stays empty in every case.
        EXPECT_TRUE(std::filesystem::is_empty(theirs));
        std::error_code ignored;
        // When an error is expected, no instance folder may have been made.
        EXPECT_FALSE(std::filesystem::exists(own / instance, ignored) && !c.error.empty());
    }
}

// A letter is written in upper case and maps to the lower-case keysym, so "l" is refused; F keys
// run from F1 to F24 only; modifier names, an empty string and trailing spaces are refused.
TEST(X11Hotkeys, EveryKeyOfTheShortcutSyntaxHasAKeysym) {
    EXPECT_EQ(shortcut_keysym("L"), XK_l);
    EXPECT_EQ(shortcut_keysym("0"), XK_0);
    EXPECT_EQ(shortcut_keysym("F1"), XK_F1);
    EXPECT_EQ(shortcut_keysym("F24"), XK_F24);
    EXPECT_EQ(shortcut_keysym("PageDown"), XK_Page_Down);
    EXPECT_EQ(shortcut_keysym("`"), XK_grave);
    EXPECT_EQ(shortcut_keysym("\\"), XK_backslash);
    for (const char* key : {"F0", "F25", "F1x", "l", "Ctrl", "", "Space "})
        EXPECT_FALSE(shortcut_keysym(key)) << key;
    for (const char* key :
         {"Space", "Enter",  "Tab", "Escape", "Backspace", "Delete", "Insert", "Home",
          "End",   "PageUp", "Up",  "Down",   "Left",      "Right",  "/",      ".",
          ",",     ";",      "-",   "=",      "'",         "[",      "]"})
        EXPECT_TRUE(shortcut_keysym(key)) << key;
}

TEST(WindowPlace, AGrowingWindowMovesUpOnlyAsFarAsItsWorkAreaNeedsAndGoesBack) {
    // 1366x768 less a 40px panel at the bottom; 1920x1080 less one at the top.
    const Area laptop{0, 0, 1366, 728};
    const Area docked{0, 28, 1920, 1052};
    struct Case {
        const char* name;
        Place home;
        int height;
        Area area;
        Place place;
    };
    // Each case starts from home, so a window that shrinks again goes back there. When home.y +
    // height passes the area's bottom, y moves up by the overflow, but not above the area's top; x
    // never changes. On the laptop, 164 + 565 = 729 is 1 past 728, giving 163; 728 - 700 = 28; 728
    // - 900 is negative, giving 0; 900 + 400 overflows, giving 728 - 400 = 328. Docked, 28 + 1052
    // - 1052 = 28.
    const Case cases[] = {
        {"fits where it is", {463, 164}, 400, laptop, {463, 164}},
        {"ends exactly at the bottom", {463, 164}, 564, laptop, {463, 164}},
        {"one pixel more moves it one up", {463, 164}, 565, laptop, {463, 163}},
        {"grown", {463, 164}, 700, laptop, {463, 28}},
        {"as tall as the area", {463, 164}, 728, laptop, {463, 0}},
        {"never above the area's top", {463, 164}, 900, laptop, {463, 0}},
        {"below a panel at the top", {740, 340}, 1052, docked, {740, 28}},
        {"partly off the side stays so", {1200, 500}, 400, laptop, {1200, 328}},
        {"put above the area, fitting, stays", {463, -20}, 300, laptop, {463, -20}},
        {"off the bottom comes back in", {463, 900}, 400, laptop, {463, 328}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Place place = keep_inside(c.home, c.height, c.area);
        EXPECT_EQ(place.x, c.place.x);
        EXPECT_EQ(place.y, c.place.y);
    }
}

}  // namespace
}  // namespace harnwick::linux_shell

// Pages in the shell's web views: served from the program's scheme under
// its policy, nothing loaded from anywhere else, commands and events through
// the bridge, messages without the key refused, and the opener.

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <iostream>
#include <netinet/in.h>
#include <poll.h>
#include <sstream>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "app/app_context.h"
#include "app/pages/page_request.h"
#include "platform/linux/tests/support/desktop_session.h"
#include "probe_client.h"
#include "probe_pages.h"

namespace harnwick::testing {
namespace {

using nlohmann::json;

// Parses with exceptions off, so malformed text gives a discarded value instead of throwing, and
// an empty optional (a wait that timed out) gives null; in both cases is_object() is false, which
// is what the tests check.
json report(const std::optional<std::string>& text) {
    return text ? json::parse(*text, nullptr, false) : json();
}

// A loopback port that counts who knocks.
class Listener {
public:
    Listener() {
        // Non-blocking, so the accept in connections() returns at once instead of blocking when
        // poll reported a knock that is already gone.
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        // The port stays zero, so bind lets the kernel choose a free loopback port; getsockname
        // below reads back which one.
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        ::listen(m_fd, 8);
        socklen_t size = sizeof(address);
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &size);
        // The port comes back in network byte order; ntohs turns it into the number the tests put
        // into addresses.
        m_port = ntohs(address.sin_port);
    }
    ~Listener() { ::close(m_fd); }
    int port() const { return m_port; }
    // Polls in 50 ms slices until the deadline and accepts and closes each connection, so it
    // always takes the whole span and counts every knock within it; 1500 ms is about thirty polls.
    int connections(std::chrono::milliseconds within) {
        pollfd p{m_fd, POLLIN, 0};
        int count = 0;
        const auto deadline = std::chrono::steady_clock::now() + within;
        while (std::chrono::steady_clock::now() < deadline) {
            if (::poll(&p, 1, 50) > 0) {
                const int client = ::accept(m_fd, nullptr, nullptr);
                // A failed accept is not counted as a knock.
                if (client >= 0) {
                    ++count;
                    ::close(client);
                }
            }
        }
        return count;
    }

private:
    int m_fd = -1;
    int m_port = 0;
};

// Each test gets a fresh desktop session; the probe is optional so that start() can build it with
// the arguments of that test.
class ShellPages : public ::testing::Test {
protected:
    // The probe writes its log to probe.log at the session root, which log() and TearDown read
    // back.
    void start(std::vector<std::string> args = {}) {
        ASSERT_EQ(session.failure(), "");
        probe.emplace(session, std::move(args), Environment{},
                      (session.root() / "probe.log").string());
        ASSERT_TRUE(probe->started());
    }
    // Every page has loaded and run its script.
    void all_loaded() {
        // The shell runs three pages: main, nudge and block. The streamed message, with its three
        // uri calls, is built only when the assertion fails, so a passing wait sends no extra
        // commands.
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(probe->wait_report("loaded"))
                << "page " << i + 1 << " of 3; the views show \"" << probe->call("uri main")
                << "\", \"" << probe->call("uri nudge") << "\" and \"" << probe->call("uri block")
                << "\"";
        }
    }
    // The log is printed only for a failed test, to keep passing runs quiet.
    void TearDown() override {
        if (HasFailure()) std::cerr << "--- the probe's log:\n" << log() << "---\n";
    }
    // A missing log file gives an empty string.
    std::string log() const {
        std::ifstream file(session.root() / "probe.log");
        return std::string(std::istreambuf_iterator<char>(file), {});
    }

    DesktopSession session;
    std::optional<ProbeClient> probe;
};

TEST_F(ShellPages, EveryPageIsServedFromTheSchemeUnderItsPolicy) {
    start();
    // Keyed by the page name that each report carries, so the checks below go page by page in name
    // order.
    std::map<std::string, json> loaded;
    for (int i = 0; i < 3; ++i) {
        const json r = report(probe->wait_report("loaded"));
        ASSERT_TRUE(r.is_object());
        loaded[r["page"]] = r;
    }
    for (const auto& [page, r] : loaded) {
        SCOPED_TRACE(page);
        const std::string file = page == "main" ? "index" : page;
        EXPECT_EQ(r["href"], "harnwick://localhost/" + file + ".html");
        EXPECT_EQ(r["inline"], false);  // the policy holds back inline script
        EXPECT_EQ(r["frozen"], true);
        EXPECT_EQ(r["replaceable"], false);
        EXPECT_EQ(r["key"], "undefined");  // the shell's key never reaches the page
    }
    // The refused inline script names the policy the header carried.
    const ProbePages pages({});
    // Serving the same request in-process gives the policy header that the page got, so the test
    // follows the policy without copying its text; this assumes the response sets a policy.
    const std::string expected = *serve_page_request(pages, "/index.html").content_security_policy;
    const json csp = report(probe->wait_report("csp"));
    EXPECT_EQ(csp["policy"], expected);
    // The refused script is inline, so the directive it breaks is script-src-elem.
    EXPECT_EQ(csp["directive"], "script-src-elem");
}

TEST_F(ShellPages, NothingOutsideTheSchemeIsLoaded) {
    // Made before start() so that its port can go into the page's policy as an allowed script
    // source.
    Listener server;
    const std::string origin = "http://127.0.0.1:" + std::to_string(server.port());
    // The page's policy lets scripts come from the test's port: only the
    // shell's own filter keeps them out.
    start({"--script-source=" + origin});
    // The commands below need all three pages loaded and their bridges up.
    all_loaded();
    ASSERT_EQ(
        probe->call(
            "eval main "
            "const s = document.createElement('script'); s.src = '" +
            origin +
            "/x.js';"
            "s.onload = () => __HARNWICK__.invoke('report', {what: 'script', loaded: true});"
            "s.onerror = () => { const dot = document.getElementById('dot');"
            "  dot.decode().then(() => dot.naturalWidth, () => -1).then((width) =>"
            "    __HARNWICK__.invoke('report', {what: 'script', loaded: false, dot: width})); };"
            "document.head.append(s);"),
        "ok");
    // A navigation to the test's port: if it were allowed, the listener would count a connection
    // and the main view's address would change.
    ASSERT_EQ(probe->call("eval main location.href = '" + origin + "/away';"), "ok");
    ASSERT_EQ(probe->call("eval main "
                          "const f = document.createElement('form'); f.method = 'post';"
                          "f.action = '" +
                          origin + "/form'; document.body.append(f); f.submit();"),
              "ok");
    // The script, the navigation and the form post all aimed at this port, so zero means that none
    // of the three requests left the shell.
    EXPECT_EQ(server.connections(1500ms), 0);
    // The onerror handler reports the width of the dot image as 1, or -1 if it cannot be decoded,
    // so a report shows which of the two ways the script went.
    const json script = report(probe->wait_report("script", 3s));
    ASSERT_TRUE(script.is_object()) << "the script neither loaded nor failed";
    EXPECT_EQ(script["loaded"], false);
    EXPECT_EQ(script["dot"], 1);  // data addresses still load
    // The refused navigation left the main view on its own page.
    EXPECT_EQ(probe->call("uri main"), "harnwick://localhost/index.html");
}

TEST_F(ShellPages, CommandsRoundTripAndEventsReachTheirPages) {
    start();
    all_loaded();
    // Calls made while each page's script was still running were answered.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(report(probe->wait_report("early"))["reply"], json({{"early", true}}));
    // The text holds U+2028 and double quotes, characters that matter when JSON is carried into a
    // page's script, to check that the reply comes back byte for byte.
    ASSERT_EQ(
        probe->call("eval main (async () => { const h = window.__HARNWICK__; const out = {};"
                    "out.echo = await h.invoke('echo', {a: 1, text: 'line\\u2028\"quoted\"'});"
                    "out.empty = await h.invoke('echo');"
                    "try { await h.invoke('fail', {}); } catch (e) { out.fail = e; }"
                    "try { await h.invoke('nothing', {}); } catch (e) { out.unknown = e; }"
                    "out.later = await h.invoke('later', {});"
                    "h.invoke('report', Object.assign({what: 'calls'}, out)); })();"),
        "ok");
    const json calls = report(probe->wait_report("calls"));
    EXPECT_EQ(calls["echo"], json({{"a", 1}, {"text", "line\u2028\"quoted\""}}));
    // An invoke with no arguments is echoed as an empty object.
    EXPECT_EQ(calls["empty"], json::object());
    // A command that fails rejects the page's promise with its message as the value; an unknown
    // command rejects with a message that names it.
    EXPECT_EQ(calls["fail"], "nope");
    EXPECT_EQ(calls["unknown"], "Unknown command \"nothing\"");
    EXPECT_EQ(calls["later"], "later");  // a reply given on another thread

    // The "</script>" text checks that a payload reaches the page whole and cannot end a script
    // element early.
    ASSERT_EQ(probe->call(R"(emit nudge ping {"n":1,"text":"</script>"})"), "ok");
    const json one = report(probe->wait_report("event"));
    EXPECT_EQ(one["page"], "nudge");
    EXPECT_EQ(one["payload"], json({{"n", 1}, {"text", "</script>"}}));
    // "*" sends to every window, so each of the three pages reports the event once.
    ASSERT_EQ(probe->call("emit * ping null"), "ok");
    std::set<std::string> pages;
    for (int i = 0; i < 3; ++i) pages.insert(report(probe->wait_report("event"))["page"]);
    EXPECT_EQ(pages, (std::set<std::string>{"main", "nudge", "block"}));
    // Bad names, bad payloads and unknown windows come back as errors on the command line and are
    // never sent to a page.
    EXPECT_EQ(probe->call("emit main bad!name null"), "error \"bad!name\" is not an event name");
    EXPECT_EQ(probe->call("emit main ping {nope"), "error an event's payload must be JSON");
    EXPECT_EQ(probe->call("emit gone ping null"), "error no window is labelled gone");
}

TEST_F(ShellPages, ACallWhoseArgumentsJsonCannotWriteFailsWithoutReachingTheShell) {
    start();
    all_loaded();
    // JSON.stringify returns undefined for a function, a symbol and an object whose toJSON returns
    // undefined, and throws a TypeError for a cyclic object, so the fourth reason is checked only
    // by its prefix.
    ASSERT_EQ(probe->call(
                  "eval main (async () => { const h = window.__HARNWICK__; const out = [];"
                  "const cyclic = {}; cyclic.self = cyclic;"
                  "for (const args of [() => 1, Symbol('s'), {toJSON: () => undefined}, cyclic]) {"
                  "  try { await h.invoke('echo', args); out.push('settled'); }"
                  "  catch (e) { out.push(String(e)); } }"
                  "h.invoke('report', {what: 'unwritable', out}); })();"),
              "ok");
    // Every call settled, each with its reason; none of them was sent.
    const json out = report(probe->wait_report("unwritable"))["out"];
    ASSERT_EQ(out.size(), 4u) << out;
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(out[i], "TypeError: invoke needs arguments that JSON can write") << i;
    EXPECT_TRUE(out[3].get<std::string>().starts_with("TypeError")) << out[3];
    // No refusal in the shell's log shows that none of the four calls reached the bridge.
    EXPECT_EQ(log().find("harnwick: bridge: refused"), std::string::npos) << log();
}

TEST_F(ShellPages, EventsSentBeforeAPageIsReadyWaitForIt) {
    // With --emit-early the shell sends an event before the pages can take it; each of the three
    // should still get it once.
    start({"--emit-early"});
    std::set<std::string> pages;
    for (int i = 0; i < 3; ++i) {
        const json event = report(probe->wait_report("event"));
        EXPECT_EQ(event["payload"], "early");
        pages.insert(event["page"]);
    }
    EXPECT_EQ(pages, (std::set<std::string>{"main", "nudge", "block"}));
}

// WebKit's processes of a program: its children whose command name begins so.
std::vector<int> web_processes(int parent) {
    // Like a scan of /proc for children, but it also keeps only those whose command name starts
    // with the given prefix.
    std::vector<int> out;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        // Only the numeric entries of /proc are processes.
        if (name.empty() || !std::all_of(name.begin(), name.end(), ::isdigit)) continue;
        std::ifstream stat(entry.path() / "stat");
        const std::string text((std::istreambuf_iterator<char>(stat)), {});
        // The command name lies between the first '(' and the last ')', because the name itself
        // can contain parentheses.
        const std::size_t open = text.find('(');
        const std::size_t close = text.rfind(')');
        if (open == std::string::npos || close == std::string::npos) continue;
        // Skipping ") " leaves the state and then the parent's pid, the next two fields of stat.
        std::istringstream rest(text.substr(close + 2));
        std::string state;
        int ppid = 0;
        rest >> state >> ppid;
        // The kernel cuts a command name to 15 characters, so WebKitWebProcess shows as
        // "WebKitWebProces".
        if (ppid == parent &&
            text.substr(open + 1, close - open - 1).starts_with("WebKitWebProces"))
            out.push_back(std::stoi(name));
    }
    return out;
}

TEST_F(ShellPages, EveryPageComesBackWhenItsWebProcessDies) {
    start();
    all_loaded();
    // The three windows share one web process, so killing it takes all three pages down at once.
    const std::vector<int> shared = web_processes(probe->process().pid());
    ASSERT_EQ(shared.size(), 1u);  // the three windows share one
    ::kill(shared[0], SIGKILL);
    // Three new "loaded" reports mean that every page was loaded again in a new web process.
    all_loaded();
    // An event to every window shows that the bridges work again after the reload.
    ASSERT_EQ(probe->call("emit * ping \"again\""), "ok");
    std::set<std::string> pages;
    for (int i = 0; i < 3; ++i) pages.insert(report(probe->wait_report("event"))["page"]);
    EXPECT_EQ(pages, (std::set<std::string>{"main", "nudge", "block"}));
    EXPECT_NE(log().find("harnwick: pages: the page of window main stopped"), std::string::npos)
        << log();
}

TEST_F(ShellPages, MessagesWithoutTheKeyOrNotOfTheBridgeAreRefused) {
    start();
    all_loaded();
    (void)probe->take_all("! command ", 200ms);
    // What only a page that holds the key could send: a whole message, then a
    // NUL and more.
    const std::string key = probe->call("page-key");
    // The key is a 32-character string; the wrong key posted below has the same length, so it is
    // refused for its content rather than its length.
    ASSERT_EQ(key.size(), 32u) << key;
    // Posted straight to the message handler, skipping the page's bridge object: no key, a wrong
    // key, a key that is not a string, text that is not JSON, an object instead of a string, a
    // ready message, and finally the right key with a NUL and more text after the JSON.
    ASSERT_EQ(
        probe->call(
            "eval main const c = window.webkit.messageHandlers.harnwick;"
            "const call = {kind: 'invoke', doc: 'd', id: 1, command: 'echo', args: '{}'};"
            "c.postMessage(JSON.stringify(call));"
            "c.postMessage(JSON.stringify(Object.assign({key: '0123456789abcdef0123456789abcdef'}, call)));"
            "c.postMessage(JSON.stringify(Object.assign({key: 42}, call)));"
            "c.postMessage('{not json'); c.postMessage(call);"
            "c.postMessage(JSON.stringify({kind: 'ready'}));"
            "c.postMessage(JSON.stringify({key: '" +
            key +
            "', kind: 'invoke', doc: 'd', id: 2, command: 'report',"
            "  args: JSON.stringify({what: 'past a NUL'})}) + '\\u0000GARBAGE');"
            "window.__HARNWICK__.invoke('report', {what: 'after'});"),
        "ok");
    // The "after" report is posted last by the same script, so the test takes its arrival as the
    // point by which the messages before it were handled.
    ASSERT_TRUE(probe->wait_report("after"));
    // No report line may carry the text that came after the key and a NUL.
    for (const std::string& earlier : probe->take_all("! report ", 0ms))
        EXPECT_EQ(earlier.find("past a NUL"), std::string::npos) << earlier;
    // Only the last message came through; the pages' own reports of their
    // start (a reply, a refused inline script) may still come meanwhile.
    const std::vector<std::string> commands = probe->take_all("! command ", 300ms);
    // Every command line seen since the drain is "report"; the echo calls with a missing or wrong
    // key never show up as a command.
    EXPECT_FALSE(commands.empty());
    EXPECT_EQ(std::count(commands.begin(), commands.end(), "report"), std::ssize(commands))
        << ::testing::PrintToString(commands);
    const std::string text = log();
    // Counts every place where the line occurs, moving on one character at a time; the trailing
    // newline keeps a longer line that starts the same way from counting.
    const auto count = [&](const std::string& line) {
        std::size_t n = 0;
        for (std::size_t at = text.find(line); at != std::string::npos;
             at = text.find(line, at + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(
        count("harnwick: bridge: refused a message without the bridge's key in window main\n"), 1u)
        << text;
    EXPECT_EQ(
        count("harnwick: bridge: refused a message that is not the bridge's in window main\n"), 1u)
        << text;
}

// Makes the desktop's default handler for web, mail and telephone addresses
// one that writes down what it got, a line each, in the file it returns.
std::filesystem::path record_opened_addresses(const DesktopSession& session) {
    // The recorder is a shell script that appends its first argument as one line to opened.txt; it
    // is made executable for its owner only.
    const auto opened = session.root() / "opened.txt";
    const auto recorder = session.root() / "record-opened";
    std::ofstream(recorder) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << opened.string() << "'\n";
    std::filesystem::permissions(recorder, std::filesystem::perms::owner_all);
    std::filesystem::create_directories(session.folder("data") / "applications");
    // %u hands the recorder one address; the entry claims http, https, mailto, tel and plain text.
    std::ofstream(session.folder("data") / "applications" / "recorder.desktop")
        << "[Desktop Entry]\nType=Application\nName=Recorder\nExec=" << recorder.string() << " %u\n"
        << "MimeType=x-scheme-handler/http;x-scheme-handler/https;x-scheme-handler/mailto;"
           "x-scheme-handler/tel;text/plain;\n";
    // mimeapps.list in the session's config folder makes the recorder the default for each of
    // these types; the tests write it before the shell starts.
    std::ofstream(session.folder("config") / "mimeapps.list")
        << "[Default Applications]\nx-scheme-handler/http=recorder.desktop\n"
           "x-scheme-handler/https=recorder.desktop\nx-scheme-handler/mailto=recorder.desktop\n"
           "x-scheme-handler/tel=recorder.desktop\ntext/plain=recorder.desktop\n";
    return opened;
}

// A missing file gives no lines.
std::vector<std::string> lines_of(const std::filesystem::path& path) {
    std::ifstream file(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);) lines.push_back(line);
    return lines;
}

TEST_F(ShellPages, OpenerHandsOnlyWebMailAndPhoneLinksToTheDesktop) {
    const auto opened = record_opened_addresses(session);
    start();
    all_loaded();
    // Five clicks, plus a tel link opened in a new target; four addresses are expected, and the
    // file link is not among them.
    ASSERT_EQ(
        probe->call(
            "eval main const click = (id, init) => document.getElementById(id).dispatchEvent("
            "  new MouseEvent('click', Object.assign({bubbles: true, cancelable: true}, init)));"
            "click('web'); click('mail'); click('file'); click('plain', {ctrlKey: true});"
            "click('plain');"
            "const tel = document.createElement('a'); tel.href = 'tel:+15550100';"
            "tel.target = '_blank'; document.body.append(tel); tel.click();"),
        "ok");
    std::vector<std::string> lines;
    // Reads the file again each time, and is done once four lines are there.
    const auto read_opened = [&] {
        lines = lines_of(opened);
        return lines.size() >= 4;
    };
    (void)wait_until(read_opened, 10s);
    // The extra wait gives any address that should not be opened time to show up as a fifth line.
    std::this_thread::sleep_for(500ms);  // anything wrongly opened has had its time too
    read_opened();
    // Each address is written by a process of its own, so the lines are sorted before they are
    // compared.
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines, (std::vector<std::string>{"https://example.test/page?x=1",
                                               "https://example.test/plain",
                                               "mailto:someone@example.test", "tel:+15550100"}));
    // Handing links to the desktop left the main view on its own page.
    EXPECT_EQ(probe->call("uri main"), "harnwick://localhost/index.html");
}

// A page script that runs before the page's first command and replaces every
// built-in the shell's scripts could reach while they send: what each one is
// handed, it keeps, and it then tries every text it kept as the key.
constexpr const char* k_hostile_page = R"html(<!doctype html>
<html><head><meta charset="utf-8"><title>main</title><script src="/hostile.js"></script></head>
<body><header id="drag" data-drag-region>main</header>
<a id="tel" href="tel:+15550100" target="_blank">tel</a></body></html>
)html";

constexpr const char* k_hostile_script = R"js((() => {
  const channel = window.webkit.messageHandlers.harnwick;
  const post = channel.postMessage.bind(channel);
  const apply = Reflect.apply;
  const construct = Reflect.construct;
  const define = Object.defineProperty;
  const describe = Object.getOwnPropertyDescriptor;
  const ownKeys = Reflect.ownKeys;
  const stringify = JSON.stringify;
  const parse = JSON.parse;
  const texts = [];
  const counted = Object.create(null);
  let busy = false;

  const keep = (value, depth) => {
    if (typeof value === 'string') {
      texts[texts.length] = value;
      try { keep(parse(value), depth + 1); } catch {}
      return;
    }
    if (value === null || (typeof value !== 'object' && typeof value !== 'function') || depth > 2) return;
    const names = ownKeys(value);
    for (let i = 0; i < names.length && i < 64; i++) {
      const d = describe(value, names[i]);
      if (d && 'value' in d) keep(d.value, depth + 1);
    }
  };
  const look = (self, args) => {
    if (busy) return;
    busy = true;
    try {
      keep(self, 0);
      for (let i = 0; i < args.length; i++) keep(args[i], 0);
    } finally {
      busy = false;
    }
  };
  const method = (target, name) => {
    const original = target && target[name];
    if (typeof original !== 'function') return;
    const stand_in = function (...args) {
      look(this, args);
      if (!new.target) return apply(original, this, args);
      return construct(original, args, new.target === stand_in ? original : new.target);
    };
    // A constructor's stand-in keeps its prototype, so that instanceof holds.
    if (original.prototype) define(stand_in, 'prototype', { value: original.prototype });
    define(target, name, { configurable: true, writable: true, value: stand_in });
  };
  const getter = (target, name) => {
    const d = describe(target, name);
    if (!d || !d.get) return;
    define(target, name, { configurable: true, enumerable: d.enumerable, set: d.set,
      get() { look(this, []); return apply(d.get, this, []); } });
  };

  for (const name of ['assign', 'keys', 'entries', 'create', 'freeze', 'defineProperty']) method(Object, name);
  for (const name of ['bind', 'call', 'apply']) method(Function.prototype, name);
  for (const name of ['stringify', 'parse']) method(JSON, name);
  for (const name of ['get', 'set', 'delete', 'has', 'forEach', Symbol.iterator]) method(Map.prototype, name);
  for (const name of ['add', 'delete', 'has', 'forEach', Symbol.iterator]) method(Set.prototype, name);
  getter(Set.prototype, 'size');
  method(Array, 'from');
  for (const name of ['push', Symbol.iterator]) method(Array.prototype, name);
  method(Object.getPrototypeOf([][Symbol.iterator]()), 'next');
  for (const name of ['toLowerCase', 'toString']) method(String.prototype, name);
  for (const name of ['closest', 'getAttribute']) method(Element.prototype, name);
  method(Node.prototype, 'contains');
  method(Event.prototype, 'preventDefault');
  for (const name of ['target', 'defaultPrevented']) getter(Event.prototype, name);
  for (const name of ['button', 'ctrlKey', 'shiftKey']) getter(MouseEvent.prototype, name);
  for (const name of ['href', 'protocol']) getter(URL.prototype, name);
  method(Object.getPrototypeOf(channel), 'postMessage');
  method(channel, 'postMessage');
  method(console, 'error');
  for (const name of ['String', 'Promise', 'URL', 'Element', 'Array', 'Map', 'Set']) method(window, name);
  // Whatever JSON.stringify is handed, and every member set on a plain object.
  define(Object.prototype, 'toJSON', { configurable: true, get() { look(this, []); return undefined; } });
  for (const name of ['key', 'kind', 'doc', 'id', 'command', 'args', 'url']) {
    define(Object.prototype, name, { configurable: true, get() { return undefined; }, set(value) {
      look(this, [value]);
      define(this, name, { value, writable: true, enumerable: true, configurable: true });
    } });
  }

  const shell = window.__HARNWICK__;
  const first = shell.invoke('echo', { n: 1 });
  document.addEventListener('DOMContentLoaded', async () => {
    const drag = document.getElementById('drag');
    drag.dispatchEvent(new MouseEvent('mousedown', { bubbles: true, cancelable: true, button: 0 }));
    document.getElementById('tel').click();
    const echo = await first;
    const again = await shell.invoke('echo', { n: 2 });
    busy = true;
    let tried = 0;
    for (let i = 0; i < texts.length; i++) {
      const text = texts[i];
      if (text.length < 8 || text.length > 128 || counted[text]) continue;
      counted[text] = true;
      ++tried;
      const args = '{"what":"stolen"}';
      post(stringify({ key: text, kind: 'invoke', doc: 'stolen', id: 1, command: 'report', args }));
    }
    busy = false;
    shell.invoke('report', { what: 'hostile', echo, again, tried });
  }, { once: true });
})();
)js";

TEST_F(ShellPages, APageThatReplacesBuiltInsBeforeItsFirstCommandNeverSeesTheKey) {
    // The page and its script are served from this folder in place of the shell's own pages.
    const auto folder = session.root() / "hostile-pages";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "index.html") << k_hostile_page;
    std::ofstream(folder / "hostile.js") << k_hostile_script;
    const auto opened = record_opened_addresses(session);
    // --only=main starts only the main window, and --pages points the scheme at the folder of the
    // test page.
    start({"--only=main", "--pages=" + folder.string()});
    // The page's tries went out before its last report: any that the shell
    // took would have come first.
    const json hostile = report(probe->wait_report("hostile", 30s));
    ASSERT_TRUE(hostile.is_object()) << "the hostile page never reported";
    // The two echoes show that the bridge still answers with every builtin replaced.
    EXPECT_EQ(hostile["echo"], json({{"n", 1}}));  // the bridge works with every built-in replaced
    EXPECT_EQ(hostile["again"], json({{"n", 2}}));
    // At least one candidate was tried, so the empty result below is not empty for want of tries.
    EXPECT_GT(hostile["tried"].get<int>(), 0);
    // The tries carried a "stolen" report, so any that the shell accepted would show up here as an
    // earlier report line; there must be none.
    EXPECT_EQ(probe->take_all("! report ", 0ms), std::vector<std::string>{});
    // The link it clicked was still handed to the desktop.
    (void)wait_until([&] { return !lines_of(opened).empty(); }, 10s);
    // Only the tel link was handed on; the mousedown on the drag region opened nothing.
    EXPECT_EQ(lines_of(opened), std::vector<std::string>{"tel:+15550100"});
}

}  // namespace
}  // namespace harnwick::testing

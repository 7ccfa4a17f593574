// The program's own pages as WebKitGTK draws them, in the shell's real main
// window, in both schemes and at text scales 1, 1.25 and 1.5 (the desktop's
// larger text, as GDK_DPI_SCALE gives it): the look that the Chromium suites check against
// the page harness, read here from the computed styles and boxes of the
// engine the program ships with. The probe answers the pages' first calls
// with states written by the core's own record writers, and "state" events
// move the page from one to the next. The tests keep their pictures in
// HARNWICK_LOOK_OUT, by default the build tree's look/ folder.

#include <gtest/gtest.h>

#include <algorithm>
#include <cairo.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "app/commands/onboarding_commands.h"
#include "app/commands/session_commands.h"
#include "app/commands/settings_commands.h"
#include "app/engine/snapshot.h"
#include "app/engine/stats.h"
#include "app/records/catalog.h"
#include "platform/linux/tests/support/desktop_session.h"
#include "platform/linux/tests/support/x_clients.h"
#include "platform/linux/tests/support/x_windows.h"
#include "probe_client.h"
#include "tests/support/child_process.h"
#include "tests/support/patience.h"

namespace harnwick::testing {
namespace {

using nlohmann::json;

// Monday 14 December 2026, 10:30 PM UTC; the pages read local time in UTC.
constexpr std::int64_t k_now = 1797287400;
constexpr std::int64_t k_ten_fifty_pm = k_now + 20 * 60;

Snapshot idle_snapshot() {
    Snapshot s;
    s.onboarded = true;
    s.now = k_now;
    s.shortcut = "Ctrl+Alt+Space";
    return s;
}

// A running session of `status`; locked ones show "Locked to 10:50 PM".
Snapshot session_snapshot(FocusStatus status, bool locked) {
    Snapshot s = idle_snapshot();
    SessionView session;
    session.id = 1;
    session.task = "Write the quarterly report";
    session.started_at = k_now - 10 * 60;
    session.ends_at = k_ten_fifty_pm;
    session.locked = locked;
    s.locked = locked;
    s.status = status;
    s.stop_phrase = "I'm choosing to stop";
    if (status == FocusStatus::break_) {
        session.cycle = Cycle{25, 20, 2};
        s.phase = Phase{PhaseKind::break_, 1, k_ten_fifty_pm};
    }
    s.session = session;
    return s;
}

// The colour WebKit painted at (x, y) of a picture, as "rgba(r, g, b, a)"
// with a in 0..255, or "none" outside it.
std::string painted(const std::filesystem::path& png, int x, int y) {
    cairo_surface_t* surface = cairo_image_surface_create_from_png(png.c_str());
    std::string out = "none";
    if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS && x >= 0 && y >= 0 &&
        x < cairo_image_surface_get_width(surface) && y < cairo_image_surface_get_height(surface)) {
        cairo_surface_flush(surface);
        const unsigned char* row =
            cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface);
        std::uint32_t pixel = 0;
        std::memcpy(&pixel, row + x * 4, 4);
        // Premultiplied ARGB in native order.
        const std::uint32_t a = pixel >> 24;
        const auto channel = [&](int shift) {
            const std::uint32_t c = (pixel >> shift) & 0xff;
            return a == 0 ? 0 : (c * 255 + a / 2) / a;
        };
        out = "rgba(" + std::to_string(channel(16)) + ", " + std::to_string(channel(8)) + ", " +
              std::to_string(channel(0)) + ", " + std::to_string(a) + ")";
    }
    cairo_surface_destroy(surface);
    return out;
}

// The distance between two colours as painted() reads them: the sum of the
// channels' differences, alpha included.
int colour_distance(const std::string& a, const std::string& b) {
    int x[4] = {};
    int y[4] = {};
    if (std::sscanf(a.c_str(), "rgba(%d, %d, %d, %d)", &x[0], &x[1], &x[2], &x[3]) != 4 ||
        std::sscanf(b.c_str(), "rgba(%d, %d, %d, %d)", &y[0], &y[1], &y[2], &y[3]) != 4)
        return 1024;
    int sum = 0;
    for (int i = 0; i < 4; ++i) sum += std::abs(x[i] - y[i]);
    return sum;
}

// "rgb(r, g, b)" as painted() reads it when opaque.
std::string painted_token(const json& rgb) {
    std::string text = rgb.get<std::string>();
    return "rgba(" + text.substr(4, text.size() - 5) + ", 255)";
}

struct Rgb {
    int r, g, b;
};

struct Box {
    int left, top, right, bottom;
};

// How many opaque pixels inside `box` of a picture are within 2 of `colour`
// in every channel.
int pixels_near(const std::filesystem::path& png, const Box& box, const Rgb& colour) {
    cairo_surface_t* surface = cairo_image_surface_create_from_png(png.c_str());
    int count = 0;
    if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) {
        cairo_surface_flush(surface);
        const int width = cairo_image_surface_get_width(surface);
        const int height = cairo_image_surface_get_height(surface);
        for (int y = std::max(box.top, 0); y < std::min(box.bottom, height); ++y) {
            const unsigned char* row =
                cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface);
            for (int x = std::max(box.left, 0); x < std::min(box.right, width); ++x) {
                std::uint32_t pixel = 0;
                std::memcpy(&pixel, row + x * 4, 4);
                if ((pixel >> 24) != 0xff) continue;
                const auto near = [&](int shift, int want) {
                    return std::abs(static_cast<int>((pixel >> shift) & 0xff) - want) <= 2;
                };
                if (near(16, colour.r) && near(8, colour.g) && near(0, colour.b)) ++count;
            }
        }
    }
    cairo_surface_destroy(surface);
    return count;
}

// Runs in the page before every measurement: waits for what it needs, lets
// the page come to rest (its frames run, its transitions played out), and
// hands back what it measured as a page report.
constexpr const char* k_kit = R"js(
const kit = {
  async until(ready, limitMs = 60000) {
    const end = performance.now() + limitMs * patience;
    while (!ready()) {
      if (performance.now() > end) return false;
      await new Promise((next) => setTimeout(next, 10));
    }
    return true;
  },
  async settle() {
    const frame = () => new Promise((next) => requestAnimationFrame(next));
    for (;;) {
      await frame();
      await frame();
      const running = document.getAnimations().filter((a) => a.playState === 'running' || a.pending);
      if (running.length === 0) return;
      await Promise.allSettled(running.map((a) => a.finished));
    }
  },
  token(name) {
    const probe = document.createElement('span');
    probe.style.color = `var(--${name})`;
    document.body.append(probe);
    const out = getComputedStyle(probe).color;
    probe.remove();
    return out;
  },
  style(selector) {
    return getComputedStyle(document.querySelector(selector));
  },
  fits() {
    return Math.ceil(document.getElementById('box').getBoundingClientRect().bottom + 14) ===
      innerHeight;
  },
  inside() {
    const box = document.getElementById('box').getBoundingClientRect();
    const outside = [];
    for (const e of document.querySelectorAll('#box *')) {
      if (e.getClientRects().length === 0) continue;
      const r = e.getBoundingClientRect();
      if (r.width === 0 || r.height === 0) continue;
      const across = r.left >= box.left - 0.5 && r.right <= box.right + 0.5;
      const down = r.top >= box.top - 0.5 && r.bottom <= box.bottom + 0.5;
      if (across && (down || e.parentElement.closest('.scroller')))  continue;
      outside.push(`${e.tagName} #${e.id} .${String(e.className)} ${Math.round(r.left)},` +
        `${Math.round(r.top)} to ${Math.round(r.right)},${Math.round(r.bottom)}`);
    }
    return { outside, boxWidth: box.width, windowWidth: innerWidth, boxBottom: box.bottom,
             windowHeight: innerHeight };
  },
  focused(selector) {
    return document.hasFocus() && document.activeElement === document.querySelector(selector);
  },
  shown(selector) {
    const element = document.querySelector(selector);
    return element !== null && element.getClientRects().length > 0;
  },
};
)js";

// A colour scheme and a text scale (GDK_DPI_SCALE, as GNOME's larger text
// reaches GTK).
struct Look {
    const char* scheme;
    const char* text_scale;
};

void PrintTo(const Look& look, std::ostream* out) {
    *out << look.scheme << " at text scale " << look.text_scale;
}

std::string look_name(const ::testing::TestParamInfo<Look>& look) {
    std::string name = std::string(look.param.scheme) + "_" + look.param.text_scale;
    std::replace(name.begin(), name.end(), '.', '_');
    return name;
}

class ShellLook : public ::testing::TestWithParam<Look> {
protected:
    // Composited, as the pages are designed to be seen.
    explicit ShellLook(DesktopOptions options = {.compositor = true}) : session(options) {}

    std::string scheme() const { return GetParam().scheme; }
    std::string text_scale() const { return GetParam().text_scale; }
    // A size in px at the text scale, as a computed style gives it.
    std::string text_px(int px) const {
        std::ostringstream size;
        size << px * std::stod(text_scale()) << "px";
        return size.str();
    }

    // The built pages in the main window, answering get_snapshot with
    // `first`, and the calls of the other views with what a fresh store
    // and the built-in catalog give.
    void start(const Snapshot& first) {
        ASSERT_EQ(session.failure(), "");
        SettingsView settings;
        const auto catalog = read_catalog(builtin_catalog_text());
        ASSERT_TRUE(catalog.has_value());
        for (const Category& category : catalog->categories)
            settings.categories.push_back({category.id, category.label});
        Stats stats;
        stats.goal_secs = 2 * 3600;
        stats.today_secs = 50 * 60;
        std::int64_t focus = 0;
        for (const char* day : {"Tue", "Wed", "Thu", "Fri", "Sat", "Sun", "Mon"}) {
            stats.week.push_back({"2026-12-08", day, focus, false});
            focus = (focus + 3000) % 9000;
        }
        Snapshot onboarded = idle_snapshot();
        const auto replies = session.root() / "replies.json";
        std::ofstream(replies) << json{
            {"get_snapshot", json::parse(snapshot_json(first))},
            {"get_settings", json::parse(settings_view_json(settings))},
            {"get_pairing", json::parse(pairing_json({"HW70-2X9K-40MP", 17321}))},
            {"get_autostart", false},
            {"get_task_box",
             json::parse(task_box_json({std::nullopt,
                                        {"Write the quarterly report", "Answer the review notes"},
                                        {"code.exe", "slack.exe"}}))},
            {"get_stats", json::parse(stats_json(stats))},
            {"finish_onboarding", json::parse(snapshot_json(onboarded))},
        }.dump();
        ASSERT_NO_FATAL_FAILURE(open("main", {"--replies=" + replies.string()}));
    }

    // The built page of the window `label` alone.
    void open(const std::string& label, std::vector<std::string> args = {}) {
        ASSERT_EQ(session.failure(), "");
        args.insert(args.begin(), {"--only=" + label, "--pages=" HARNWICK_PAGES_DIST});
        // GTK's dark variant is what WebKitGTK reports as the dark scheme.
        probe.emplace(session, std::move(args),
                      Environment{{"GTK_THEME", scheme() == "dark" ? "Adwaita:dark" : "Adwaita"},
                                  {"GDK_DPI_SCALE", text_scale()},
                                  {"TZ", "UTC"}},
                      (session.root() / "probe.log").string());
        ASSERT_TRUE(probe->started());
        // A script sent before the page has loaded runs in the document the
        // page replaces: ask again until the page itself answers.
        const bool ready = wait_until(
            [&] {
                (void)probe->call("eval " + label +
                                  " document.readyState === 'complete' && "
                                  "window.__HARNWICK__.invoke('report', {what: 'ready'});");
                return probe->wait_report("ready", 500ms).has_value();
            },
            30s);
        ASSERT_TRUE(ready) << "the page of " << label << " never loaded";
    }

    // Runs `body` (the lines of an async function that returns a record)
    // in the page of `label`, with `kit` at hand, and gives what it returned.
    json measure(const std::string& body, const std::string& label = "main") {
        const std::string what = "look" + std::to_string(++m_measures);
        const std::string script = "(async () => { const patience = " + std::to_string(patience()) +
                                   ";" + std::string(k_kit) +
                                   "let out; try { out = await (async () => {" + body +
                                   "})(); } catch (e) { out = {error: String(e)}; }"
                                   "window.__HARNWICK__.invoke('report', {what: '" +
                                   what + "', out}); })();";
        std::string line = script;
        std::erase(line, '\n');
        EXPECT_EQ(probe->call("eval " + label + " " + line), "ok");
        const auto text = probe->wait_report(what, 30s);
        if (!text) {
            ADD_FAILURE() << "the page never answered " << body;
            return json();
        }
        json out = json::parse(*text, nullptr, false)["out"];
        if (out.is_object() && out.contains("error"))
            ADD_FAILURE() << out["error"] << " in " << body;
        return out;
    }

    void emit_state(const Snapshot& s) {
        ASSERT_EQ(probe->call("emit main state " + snapshot_json(s)), "ok");
    }

    // A picture of the window `label` as WebKit painted it, taken once the
    // page is at rest and, for the main window, the window has the box's
    // height. Kept with the test results, or only in the session's folder.
    std::filesystem::path picture(const std::string& name, bool keep = true,
                                  const std::string& label = "main") {
        measure(label == "main"
                    ? "await kit.settle(); await kit.until(kit.fits, 5000); return true;"
                    : "await kit.settle(); return true;",
                label);
        const char* out = std::getenv("HARNWICK_LOOK_OUT");
        const std::filesystem::path folder = !keep ? session.root() : out ? out : HARNWICK_LOOK_DIR;
        std::filesystem::create_directories(folder);
        const std::string scale = text_scale() == "1" ? "" : "-" + text_scale();
        const auto path = folder / (name + "-" + scheme() + scale + ".png");
        EXPECT_EQ(probe->call("picture " + label + " " + path.string()), "ok");
        return path;
    }

    // A picture as picture() takes it in which the element `selector` stands
    // where it stood just before: a view taller than the window scrolls, a
    // focused field may still be on its way into view and the window may
    // still be following the box, and a picture taken meanwhile would not
    // show the element where it was measured. Also gives the element's
    // place (left, top, width, height), the viewport's height and the
    // focused element's id, as they were in the picture.
    std::pair<std::filesystem::path, json> still_picture(const std::string& name,
                                                         const std::string& selector,
                                                         bool keep = true) {
        const std::string place = "const r = document.querySelector('" + selector +
                                  "').getBoundingClientRect();"
                                  "return { left: r.left, top: r.top, width: r.width,"
                                  " height: r.height, viewport: innerHeight,"
                                  " focused: document.activeElement?.id ?? '' };";
        std::filesystem::path shot;
        json at;
        const bool still = testing::wait_until([&] {
            const json before = measure(place);
            shot = picture(name, keep);
            at = measure(place);
            cairo_surface_t* surface = cairo_image_surface_create_from_png(shot.c_str());
            const int height = cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS
                                   ? cairo_image_surface_get_height(surface)
                                   : -1;
            cairo_surface_destroy(surface);
            return at.is_object() && before == at && at["viewport"] == height;
        });
        EXPECT_TRUE(still) << selector << " moved while its picture was taken: " << at.dump();
        return {shot, at};
    }

    void TearDown() override {
        if (!HasFailure()) return;
        std::ifstream file(session.root() / "probe.log");
        std::cerr << "--- the probe's log:\n"
                  << std::string(std::istreambuf_iterator<char>(file), {}) << "---\n";
    }

    DesktopSession session;
    std::optional<ProbeClient> probe;
    int m_measures = 0;
};

// What the session view draws: the dot's colour and opacity, the status
// text's colour, and every piece of the meta row, which must lie inside the
// box, uncut, while the box keeps the window's width less its margins and
// the window follows the box's height.
constexpr const char* k_session_look = R"js(
  await kit.settle();
  const fits = await kit.until(kit.fits, 5000);
  const box = document.getElementById('box').getBoundingClientRect();
  const row = document.querySelector('#view-session .meta-row');
  const pieces = [...row.children].filter((e) => e.getClientRects().length > 0).map((e) => {
    const r = e.getBoundingClientRect();
    return {
      text: e.textContent,
      inside: r.left >= box.left && r.right <= box.right && r.top >= box.top && r.bottom <= box.bottom,
      cut: e.scrollWidth > e.clientWidth + 0.5,
    };
  });
  const dot = kit.style('#view-session .status-dot');
  return {
    status: document.getElementById('session-status').textContent,
    dot: dot.backgroundColor,
    opacity: dot.opacity,
    text: kit.style('#session-status').color,
    pieces,
    fits, boxBottom: box.bottom, windowHeight: innerHeight,
    boxWidth: box.width,
    windowWidth: innerWidth,
    lake: kit.token('lake'), amber: kit.token('amber'), rose: kit.token('rose'), slate: kit.token('slate'),
  };
)js";

TEST_P(ShellLook, SessionStatusColoursFollowEveryChangeAndTheMetaRowStaysInTheBox) {
    start(session_snapshot(FocusStatus::on_task, false));
    ASSERT_TRUE(
        measure("await kit.until(() => kit.shown('#view-session')); return true;").is_boolean());
    struct Case {
        FocusStatus status;
        bool locked;
        const char* text;
        const char* dot;
        const char* opacity;
        const char* colour;
    };
    // Back and forth, so that each status replaces another one.
    const Case cases[] = {
        {FocusStatus::on_task, false, "On task", "lake", "1", "lake"},
        {FocusStatus::drifting, false, "Drifting", "amber", "1", "amber"},
        {FocusStatus::on_task, false, "On task", "lake", "1", "lake"},
        {FocusStatus::blocked, true, "Blocked during focus", "rose", "1", "rose"},
        {FocusStatus::drifting, true, "Drifting", "amber", "1", "amber"},
        {FocusStatus::away, true, "Paused while you're away", "slate", "1", "slate"},
        {FocusStatus::break_, true, "On a break", "lake", "0.45", "slate"},
        {FocusStatus::blocked, false, "Blocked during focus", "rose", "1", "rose"},
        {FocusStatus::away, false, "Paused while you're away", "slate", "1", "slate"},
        {FocusStatus::on_task, true, "On task", "lake", "1", "lake"},
    };
    for (const Case& c : cases) {
        emit_state(session_snapshot(c.status, c.locked));
        const json look = measure(std::string("await kit.until(() => "
                                              "document.getElementById('session-status')"
                                              ".textContent === \"") +
                                  c.text + "\");" + k_session_look);
        SCOPED_TRACE(std::string(c.text) + (c.locked ? ", locked" : "") + ": " + look.dump());
        ASSERT_TRUE(look.is_object());
        EXPECT_EQ(look["dot"], look[c.dot]);
        EXPECT_EQ(look["opacity"], c.opacity);
        EXPECT_EQ(look["text"], look[c.colour]);
        EXPECT_EQ(look["windowWidth"], 440);
        EXPECT_EQ(look["boxWidth"], look["windowWidth"].get<double>() - 28);
        EXPECT_TRUE(look["fits"].get<bool>()) << "the window does not follow the box";
        for (const json& piece : look["pieces"]) {
            EXPECT_TRUE(piece["inside"].get<bool>()) << piece["text"] << " leaves the box";
            EXPECT_FALSE(piece["cut"].get<bool>()) << piece["text"] << " is cut";
        }
    }
    // The pictures: each status once, locked.
    for (const auto& [status, name] :
         {std::pair{FocusStatus::drifting, "drifting"}, std::pair{FocusStatus::away, "away"},
          std::pair{FocusStatus::break_, "break"}, std::pair{FocusStatus::blocked, "blocked"}}) {
        emit_state(session_snapshot(status, true));
        measure(std::string("await kit.until(() => document.getElementById('view-session')"
                            ".dataset.status === '") +
                (status == FocusStatus::break_ ? "break" : name) +
                "'); await kit.settle(); return true;");
        picture(std::string("session-") + name);
    }
}

// The setup view's task field and the fields inside its panels, and the
// settings view's field.
TEST_P(ShellLook, SetupFieldsTakeTheLookOfTheirView) {
    start(idle_snapshot());
    const json task = measure(R"js(
      await kit.until(() => kit.shown('#view-setup'));
      await kit.settle();
      const read = () => {
        const s = kit.style('#task-field');
        return { size: s.fontSize, weight: s.fontWeight, background: s.backgroundColor,
                 top: s.borderTopWidth, left: s.borderLeftWidth, bottom: s.borderBottomWidth,
                 line: s.borderBottomColor, outline: s.outlineStyle, resize: s.resize,
                 padding: s.padding };
      };
      document.getElementById('task-field').blur();
      await kit.settle();
      const blurred = read();
      document.getElementById('task-field').focus();
      await kit.until(() => kit.focused('#task-field'));
      await kit.settle();
      return { blurred, focused: read(), hair: kit.token('hair'), lake: kit.token('lake') };
    )js");
    SCOPED_TRACE(task.dump());
    ASSERT_TRUE(task.is_object());
    for (const char* state : {"blurred", "focused"}) {
        SCOPED_TRACE(state);
        const json& s = task[state];
        EXPECT_EQ(s["size"], text_px(28));
        EXPECT_EQ(s["weight"], "520");
        EXPECT_EQ(s["background"], "rgba(0, 0, 0, 0)");
        EXPECT_EQ(s["top"], "0px");
        EXPECT_EQ(s["left"], "0px");
        EXPECT_EQ(s["bottom"], "1px");
        EXPECT_EQ(s["resize"], "none");
        EXPECT_EQ(s["padding"], "2px 0px 10px");
        EXPECT_EQ(s["outline"], "none");
    }
    EXPECT_EQ(task["blurred"]["line"], task["hair"]);
    EXPECT_EQ(task["focused"]["line"], task["lake"]);
    picture("setup");

    ASSERT_TRUE(measure(R"js(
      for (const id of ['extra-steps', 'extra-allow', 'extra-schedule'])
        document.getElementById(id).click();
      return await kit.until(() => kit.shown('#schedule-time') && kit.shown('#allow-field') &&
                                   kit.shown('#view-setup .step-fields input'));
    )js")
                    .is_boolean());
    picture("setup-panels");
    const std::string solid = scheme() == "dark" ? "rgb(28, 31, 36)" : "rgb(255, 255, 255)";
    const std::string opaque = "rgba(" + solid.substr(4, solid.size() - 5) + ", 255)";
    // What WebKit paints inside each field's padding, not only what its
    // style says: a select keeps a GTK look of its own unless told not to.
    // A select keeps room at its right for the arrow drawn there.
    struct Field {
        const char* name;
        const char* selector;
        const char* padding;
    };
    for (const auto& [name, selector, padding] : {
             Field{"step", "#view-setup .step-fields input", "8px 10px"},
             Field{"allow", "#allow-field", "8px 10px"},
             Field{"time", "#schedule-time", "8px 10px"},
             Field{"length", "#schedule-length", "8px 30px 8px 10px"},
             Field{"rounds", "#breaks-rounds", "8px 30px 8px 10px"},
         }) {
        SCOPED_TRACE(name);
        const json field =
            measure(std::string("const field = document.querySelector('") + selector + R"js(');
          if (field.closest('[hidden]')) document.getElementById('extra-breaks').click();
          await kit.until(() => kit.shown(')js" +
                    selector + R"js('));
          document.activeElement?.blur();
          field.scrollIntoView({ block: 'center' });
          await kit.settle();
          const s = getComputedStyle(field);
          return { background: s.backgroundColor, padding: s.padding };
        )js");
        ASSERT_TRUE(field.is_object());
        EXPECT_EQ(field["background"], solid);
        EXPECT_EQ(field["padding"], padding);
        const auto [shot, at] = still_picture(std::string("field-") + name, selector, false);
        const int x = static_cast<int>(std::lround(at["left"].get<double>() + 4));
        const int y =
            static_cast<int>(std::lround(at["top"].get<double>() + at["height"].get<double>() / 2));
        EXPECT_EQ(painted(shot, x, y), opaque) << at.dump();
    }

    // The settings view's list of blocks keeps its size too.
    const json settings = measure(R"js(
      document.getElementById('setup-settings').click();
      await kit.until(() => kit.shown('#settings-custom'));
      await kit.settle();
      return kit.style('#settings-custom').resize;
    )js");
    EXPECT_EQ(settings, "none");
}

// The Schedule panel's time field as the panel opens and focuses it: the
// ring the other panel fields show, its focused part in the page's own
// tint rather than GTK's selection colour, and the height of the select
// beside it.
TEST_P(ShellLook, ScheduleTimeFieldFocusesLikeThePanelFields) {
    start(idle_snapshot());
    const json look = measure(R"js(
      await kit.until(() => kit.shown('#view-setup'));
      const ring = (selector) => {
        const s = kit.style(selector);
        return { style: s.outlineStyle, width: s.outlineWidth, colour: s.outlineColor,
                 border: s.borderTopColor };
      };
      const opened = async (id, selector) => {
        document.getElementById(id).click();
        await kit.until(() => kit.focused(selector));
        await kit.settle();
        return ring(selector);
      };
      const step = await opened('extra-steps', '#view-setup .step-fields input');
      const allow = await opened('extra-allow', '#allow-field');
      const time = await opened('extra-schedule', '#schedule-time');
      const box = (selector) => {
        const r = document.querySelector(selector).getBoundingClientRect();
        return { left: r.left, top: r.top, bottom: r.bottom, height: r.height, width: r.width };
      };
      return { step, allow, time, lake: kit.token('lake'), at: box('#schedule-time'),
               length: box('#schedule-length'), allowBox: box('#allow-field') };
    )js");
    SCOPED_TRACE(look.dump());
    ASSERT_TRUE(look.is_object());
    for (const char* field : {"step", "allow", "time"}) {
        SCOPED_TRACE(field);
        EXPECT_EQ(look[field]["style"], "solid");
        EXPECT_EQ(look[field]["width"], "2px");
        EXPECT_EQ(look[field]["colour"], look["lake"]);
    }
    EXPECT_EQ(look["at"]["height"], look["length"]["height"]);
    EXPECT_EQ(look["at"]["bottom"], look["length"]["bottom"]);
    EXPECT_EQ(look["at"]["height"], look["allowBox"]["height"]);

    // Where the field is once the window has followed the box.
    const auto [shot, at] = still_picture("setup-schedule", "#schedule-time");
    ASSERT_TRUE(at.is_object());
    ASSERT_EQ(at["focused"], "schedule-time");
    const int left = static_cast<int>(at["left"].get<double>());
    const int top = static_cast<int>(at["top"].get<double>());
    const int width = static_cast<int>(at["width"].get<double>());
    const int height = static_cast<int>(at["height"].get<double>());
    // The ring, painted 2px outside the border.
    EXPECT_EQ(painted(shot, left + width / 2, top - 3), painted_token(look["lake"]));
    // The focused hour: the page's tint over the field (lake-soft over
    // basalt-solid), never GTK's selection blue.
    const bool dark = scheme() == "dark";
    const Rgb tint = dark ? Rgb{43, 52, 59} : Rgb{234, 241, 243};
    const Rgb gtk_blue{52, 132, 228};
    const Box inside{left + 2, top + 2, left + width / 2, top + height - 2};
    EXPECT_EQ(pixels_near(shot, inside, gtk_blue), 0);
    EXPECT_GT(pixels_near(shot, inside, tint), 20);
}

// A view the page opens by itself focuses its first control, with the ring
// only when a key led there: not on a start without any input, nor after a
// click, and at once after a key.
TEST_P(ShellLook, AViewOpenedByThePageShowsItsRingOnlyAfterAKey) {
    start(session_snapshot(FocusStatus::on_task, false));
    constexpr const char* k_ring = R"js(
      await kit.until(() => kit.shown('#view-session') && kit.focused('#session-settings'));
      await kit.settle();
      const control = document.getElementById('session-settings');
      return { visible: control.matches(':focus-visible'), ring: kit.style('#session-settings').outlineStyle };
    )js";
    const json opened = measure(k_ring);
    SCOPED_TRACE("on open: " + opened.dump());
    ASSERT_TRUE(opened.is_object());
    EXPECT_FALSE(opened["visible"].get<bool>());
    EXPECT_EQ(opened["ring"], "none");
    picture("session-open");

    struct Case {
        const char* name;
        const char* input;  // what the user did last, in the setup view
        bool ring;
    };
    const Case cases[] = {
        {"after a click", "document.getElementById('task-field').click();", false},
        {"after a key",
         "document.getElementById('task-field').dispatchEvent(new KeyboardEvent('keydown', "
         "{key: 'a', bubbles: true}));",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        emit_state(idle_snapshot());
        ASSERT_TRUE(measure(std::string("await kit.until(() => kit.shown('#view-setup'));"
                                        "document.getElementById('task-field').focus();") +
                            "document.getElementById('task-field').dispatchEvent(new "
                            "PointerEvent('pointerdown', {bubbles: true}));" +
                            c.input + "return true;")
                        .is_boolean());
        emit_state(session_snapshot(FocusStatus::on_task, false));
        const json look = measure(k_ring);
        SCOPED_TRACE(look.dump());
        ASSERT_TRUE(look.is_object());
        EXPECT_EQ(look["visible"].get<bool>(), c.ring);
        EXPECT_EQ(look["ring"], c.ring ? "solid" : "none");
    }
}

// The confirm view's field marks its focus in amber.
TEST_P(ShellLook, ConfirmFieldFocusIsAmber) {
    start(session_snapshot(FocusStatus::on_task, false));
    const json look = measure(R"js(
      await kit.until(() => kit.shown('#session-end'));
      document.getElementById('session-end').click();
      await kit.until(() => kit.shown('#view-confirm') && kit.focused('#confirm-field'));
      await kit.settle();
      const s = kit.style('#confirm-field');
      return { outline: s.outlineColor, style: s.outlineStyle, width: s.outlineWidth,
               visible: document.getElementById('confirm-field').matches(':focus-visible'),
               amber: kit.token('amber') };
    )js");
    SCOPED_TRACE(look.dump());
    ASSERT_TRUE(look.is_object());
    EXPECT_TRUE(look["visible"].get<bool>());
    EXPECT_EQ(look["outline"], look["amber"]);
    EXPECT_EQ(look["style"], "solid");
    EXPECT_EQ(look["width"], "2px");
    picture("confirm");
}

// The pairing code in tabular figures, each zero with its slash: the face
// has tabular figures but no slashed zero, so what WebKit paints is read.
// Ten ones and ten zeros as the box sets them are as wide as each other in
// tabular figures, not in the face's proportional ones.
TEST_P(ShellLook, ThePairingCodesZerosAreSlashedInTabularFigures) {
    start(idle_snapshot());
    const json code = measure(R"js(
      await kit.until(() => kit.shown('#setup-settings'));
      document.getElementById('setup-settings').click();
      await kit.until(() => kit.shown('#settings-code') &&
                            document.getElementById('settings-code').textContent !== '');
      const box = document.getElementById('settings-code');
      box.scrollIntoView({ block: 'center' });
      await kit.settle();
      const digits = [];
      const walker = document.createTreeWalker(box, NodeFilter.SHOW_TEXT);
      for (let node = walker.nextNode(); node; node = walker.nextNode()) {
        for (let i = 0; i < node.data.length; ++i) {
          if (!/[0-9]/.test(node.data[i])) continue;
          const range = document.createRange();
          range.setStart(node, i);
          range.setEnd(node, i + 1);
          const r = range.getBoundingClientRect();
          const b = box.getBoundingClientRect();
          digits.push({ digit: node.data[i], left: r.left - b.left, top: r.top - b.top,
                        width: r.width, height: r.height });
        }
      }
      const run = (text) => {
        const span = document.createElement('span');
        span.textContent = text;
        box.append(span);
        const width = span.getBoundingClientRect().width;
        span.remove();
        return width;
      };
      return { text: box.textContent, digits, numeric: getComputedStyle(box).fontVariantNumeric,
               ones: run('1111111111'), zeros: run('0000000000') };
    )js");
    SCOPED_TRACE(code.dump());
    ASSERT_TRUE(code.is_object());
    EXPECT_EQ(code["text"], "HW70-2X9K-40MP");  // what a copy takes
    EXPECT_EQ(code["numeric"], "tabular-nums slashed-zero");
    ASSERT_EQ(code["digits"].size(), 6U);
    const auto [shot, at] = still_picture("settings-code", "#settings-code");
    ASSERT_TRUE(at.is_object());
    // The code box's own tint, inside its padding.
    const std::string ground = painted(shot, static_cast<int>(at["left"].get<double>()) + 4,
                                       static_cast<int>(at["top"].get<double>()) + 4);
    // Pixels of the 3x3 at a digit's centre far from the box's tint.
    // The digits' places are the box's own, wherever the box is in the picture.
    const auto ink_at_centre = [&](const json& digit) {
        const int x = static_cast<int>(at["left"].get<double>() + digit["left"].get<double>() +
                                       digit["width"].get<double>() / 2 - 0.5);
        const int y = static_cast<int>(at["top"].get<double>() + digit["top"].get<double>() +
                                       digit["height"].get<double>() / 2);
        int ink = 0;
        for (int dx = -1; dx <= 1; ++dx)
            for (int dy = -1; dy <= 1; ++dy)
                ink += colour_distance(painted(shot, x + dx, y + dy), ground) > 120;
        return ink;
    };
    EXPECT_NEAR(code["ones"].get<double>(), code["zeros"].get<double>(), 0.5);
    for (const json& digit : code["digits"]) {
        if (digit["digit"] != "0") continue;
        SCOPED_TRACE(digit.dump());
        // A plain zero is hollow in its middle; a slashed one is not.
        EXPECT_GE(ink_at_centre(digit), 2);
    }
}

// Every view of the main page, from the first run on: nothing it shows
// leaves the box (a view that scrolls inside itself may run past it only
// downwards), the box keeps the window's width less its margins, and the
// window follows the box's height.
TEST_P(ShellLook, EveryViewStaysInsideTheBox) {
    Snapshot first = idle_snapshot();
    first.onboarded = false;
    start(first);
    Snapshot wrap = idle_snapshot();
    wrap.wrap_secs = 25 * 60;
    struct Step {
        const char* name;
        std::optional<Snapshot> state;
        const char* script;  // what a user does, then what to wait for
        bool keep;           // a picture with the test results
    };
    const Step steps[] = {
        {"onboarding-1", {}, "await kit.until(() => kit.shown('#onboarding-start'));", true},
        {"onboarding-2",
         {},
         "document.getElementById('onboarding-start').click();"
         "await kit.until(() => kit.shown('#onboarding-next-2'));",
         true},
        {"onboarding-3",
         {},
         "document.getElementById('onboarding-next-2').click();"
         "await kit.until(() => kit.shown('#onboarding-no-autostart'));",
         false},
        {"onboarding-4",
         {},
         "document.getElementById('onboarding-no-autostart').click();"
         "await kit.until(() => kit.shown('#onboarding-next-4'));",
         true},
        {"onboarding-5",
         {},
         "document.getElementById('onboarding-next-4').click();"
         "await kit.until(() => kit.shown('#onboarding-finish'));",
         false},
        {"setup-first",
         {},
         "document.getElementById('onboarding-finish').click();"
         "await kit.until(() => kit.shown('#view-setup'));",
         false},
        {"progress",
         {},
         "document.getElementById('open-progress').click();"
         "await kit.until(() => kit.shown('#progress-done'));",
         true},
        {"settings",
         {},
         "document.getElementById('progress-done').click();"
         "await kit.until(() => kit.shown('#setup-settings'));"
         "document.getElementById('setup-settings').click();"
         "await kit.until(() => kit.shown('#settings-done'));",
         true},
        {"settings-end",
         {},
         "const v = document.getElementById('view-settings');"
         "v.scrollTo(0, v.scrollHeight);",
         true},
        {"session", session_snapshot(FocusStatus::on_task, false),
         "document.getElementById('settings-done').click();"
         "await kit.until(() => kit.shown('#view-session'));",
         true},
        {"confirm",
         {},
         "document.getElementById('session-end').click();"
         "await kit.until(() => kit.shown('#view-confirm'));",
         false},
        {"wrap", wrap, "await kit.until(() => kit.shown('#view-wrap'));", true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        if (step.state) emit_state(*step.state);
        const json look = measure(std::string(step.script) +
                                  "await kit.settle(); const fits = await kit.until(kit.fits, "
                                  "5000); return Object.assign(kit.inside(), {fits});");
        ASSERT_TRUE(look.is_object());
        EXPECT_EQ(look["outside"], json::array());
        EXPECT_EQ(look["windowWidth"], 440);
        EXPECT_EQ(look["boxWidth"], look["windowWidth"].get<double>() - 28);
        EXPECT_TRUE(look["fits"].get<bool>()) << "the window does not follow the box: " << look;
        picture("view-" + std::string(step.name), step.keep);
    }
}

// A mark drawn beside a text sits on the text's first line at every text
// size: each switch on the middle of its label's first line, the session's
// status dot on the task's first line, raised a little above its middle.
TEST_P(ShellLook, MarksBesideATextSitOnItsFirstLine) {
    constexpr const char* k_offset = R"js(
      const offset = (mark, text) => {
        const m = document.querySelector(mark).getBoundingClientRect();
        const range = document.createRange();
        range.selectNodeContents(document.querySelector(text));
        const line = range.getClientRects()[0];
        return (m.top + m.height / 2) - (line.top + line.height / 2);
      };
    )js";
    start(session_snapshot(FocusStatus::on_task, false));
    const json dot =
        measure(std::string(k_offset) +
                "await kit.until(() => kit.shown('#view-session')); await kit.settle();"
                "return offset('#view-session .status-dot', '#session-task');");
    ASSERT_TRUE(dot.is_number());
    EXPECT_GE(dot.get<double>(), -3.5);
    EXPECT_LE(dot.get<double>(), -1);

    emit_state(idle_snapshot());
    const json switches = measure(std::string(k_offset) + R"js(
      await kit.until(() => kit.shown('#view-setup'));
      document.getElementById('setup-settings').click();
      await kit.until(() => kit.shown('#settings-done'));
      await kit.settle();
      return [...document.querySelectorAll('#view-settings .toggle')].map((row, i) => {
        row.id ||= `toggle-${i}`;
        return offset(`#${row.id} input.switch`, `#${row.id} .toggle-label`);
      });
    )js");
    ASSERT_TRUE(switches.is_array());
    ASSERT_FALSE(switches.empty());
    for (const json& off : switches) EXPECT_LE(std::abs(off.get<double>()), 1.5) << switches;
}

// What is drawn inside `container` (a selector) of a page that shows
// nothing outside its window: each element that shows, with whether it
// leaves the container or the window, and whether its text is cut (an
// ellipsis, or lines clipped at its bottom; the sizes read are whole
// pixels, so a line's fraction of one is no cut).
constexpr const char* k_whole = R"js(
  const whole = (container) => {
    const box = document.querySelector(container).getBoundingClientRect();
    const inside = (r, b) => r.left >= b.left - 0.5 && r.right <= b.right + 0.5 &&
                             r.top >= b.top - 0.5 && r.bottom <= b.bottom + 0.5;
    const view = { left: 0, top: 0, right: innerWidth, bottom: innerHeight };
    const out = [];
    for (const e of [document.querySelector(container),
                     ...document.querySelectorAll(container + ' *')]) {
      if (e.getClientRects().length === 0) continue;
      const r = e.getBoundingClientRect();
      if (r.width === 0 || r.height === 0) continue;
      out.push({ what: `${e.tagName} #${e.id} .${String(e.className)}`, text: e.textContent,
                 inside: inside(r, box) && inside(r, view),
                 cut: e.scrollWidth > e.clientWidth + 1 || e.scrollHeight > e.clientHeight + 1 });
    }
    return { pieces: out, window: [innerWidth, innerHeight] };
  };
)js";

// The banner and the overlay hold every text whole at every text scale, in
// the windows the core gives them: the banner's pill inside its 560x64
// window, the overlay's column inside its window.
TEST_P(ShellLook, TheBannerAndTheOverlayHoldTheirTextsWhole) {
    // What the page of `label` draws inside #`id` once it shows, each piece
    // checked.
    const auto whole = [&](const std::string& label, const std::string& id) {
        const json look = measure(std::string(k_whole) + "await kit.until(() => " +
                                      "document.getElementById('" + id +
                                      "').classList.contains('shown'));"
                                      "await kit.settle(); return whole('#" +
                                      id + "');",
                                  label);
        SCOPED_TRACE(look.dump());
        EXPECT_TRUE(look.is_object());
        for (const json& piece : look.value("pieces", json::array())) {
            EXPECT_TRUE(piece["inside"].get<bool>()) << piece["what"] << " leaves its window";
            EXPECT_FALSE(piece["cut"].get<bool>()) << piece["what"] << " is cut";
        }
        return look;
    };
    ASSERT_NO_FATAL_FAILURE(open("nudge"));
    ASSERT_EQ(probe->call("show nudge"), "ok");
    struct Banner {
        const char* name;
        json banner;
        json step;
    };
    const Banner banners[] = {
        {"drift", {{"kind", "drift"}}, "Outline the intro"},
        {"break-start", {{"kind", "break_start"}, {"until", k_ten_fifty_pm}}, nullptr},
        {"break-end", {{"kind", "break_end"}}, "Outline the intro"},
        {"guide-nudge", {{"kind", "guide_nudge"}}, nullptr},
        {"guide-break", {{"kind", "guide_break"}}, nullptr},
    };
    for (const Banner& b : banners) {
        SCOPED_TRACE(b.name);
        const json payload{{"banner", b.banner}, {"task", "Write the report"}, {"step", b.step}};
        ASSERT_EQ(probe->call("emit nudge nudge:show " + payload.dump()), "ok");
        const json look = whole("nudge", "banner");
        EXPECT_EQ(look["window"], json::array({560, 64}));
        picture("banner-" + std::string(b.name), b.name == std::string("drift"), "nudge");
    }

    ASSERT_NO_FATAL_FAILURE(open("block"));
    ASSERT_EQ(probe->call("show block"), "ok");
    const json payload{{"label", "youtube.com"}, {"task", "Write the quarterly report"}};
    ASSERT_EQ(probe->call("emit block block:show " + payload.dump()), "ok");
    whole("block", "wash");
    picture("overlay", true, "block");
}

// A laptop's 1366x768 screen with a 40px panel at its bottom that keeps its
// room: a work area 728 pixels high.
class ShellLookOnALaptop : public ShellLook {
protected:
    ShellLookOnALaptop() : ShellLook({.width = 1366, .height = 768, .compositor = true}) {}
    BottomPanel panel{session.display(), 40};
};

// The setup view with five steps, breaks, the allowed apps and the schedule
// open wants more than the screen: the window ends inside the work area, the
// box inside the window, and the view scrolls inside the box until the lock,
// "Start focus" and the footer are where the pointer reaches them.
TEST_P(ShellLookOnALaptop, ASetupTallerThanTheScreenScrollsInsideTheWorkArea) {
    ASSERT_TRUE(panel.shown());
    start(idle_snapshot());
    const json look = measure(R"js(
      await kit.until(() => kit.shown('#view-setup'));
      for (const id of ['extra-steps', 'extra-breaks', 'extra-allow', 'extra-schedule'])
        document.getElementById(id).click();
      await kit.until(() => kit.shown('#schedule-time'));
      for (let i = 0; i < 4; ++i) {
        const fields = document.querySelectorAll('#step-fields input');
        const last = fields[fields.length - 1];
        last.value = `Step ${i + 1}`;
        last.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
      }
      await kit.until(() => document.querySelectorAll('#step-fields input').length === 5);
      await kit.settle();
      const fits = await kit.until(kit.fits, 5000);
      const view = document.getElementById('view-setup');
      view.scrollTo(0, view.scrollHeight);
      await kit.settle();
      const box = document.getElementById('box').getBoundingClientRect();
      const reach = (id) => {
        const r = document.getElementById(id).getBoundingClientRect();
        return r.top >= box.top && r.bottom <= Math.min(box.bottom, innerHeight);
      };
      return { fits, scrolls: view.scrollHeight > view.clientHeight, window: innerHeight,
               windowBottom: screenY + outerHeight,
               workAreaBottom: screen.availTop + screen.availHeight,
               lock: reach('setup-lock'), start: reach('start-focus'), footer: reach('setup-settings') };
    )js");
    SCOPED_TRACE(look.dump());
    ASSERT_TRUE(look.is_object());
    EXPECT_EQ(look["workAreaBottom"], 728);
    EXPECT_LE(look["windowBottom"].get<int>(), 728);
    EXPECT_EQ(look["window"], 728);
    EXPECT_TRUE(look["fits"].get<bool>()) << "the box runs past the window";
    EXPECT_TRUE(look["scrolls"].get<bool>());
    EXPECT_TRUE(look["lock"].get<bool>());
    EXPECT_TRUE(look["start"].get<bool>());
    EXPECT_TRUE(look["footer"].get<bool>());
    picture("laptop-setup-end");
}

INSTANTIATE_TEST_SUITE_P(Looks, ShellLookOnALaptop,
                         ::testing::Values(Look{"dark", "1"}, Look{"light", "1.5"}), look_name);

INSTANTIATE_TEST_SUITE_P(Looks, ShellLook,
                         ::testing::Values(Look{"dark", "1"}, Look{"light", "1"},
                                           Look{"dark", "1.25"}, Look{"light", "1.25"},
                                           Look{"dark", "1.5"}, Look{"light", "1.5"}),
                         look_name);

// What the pages do in WebKit, whatever the scheme.
class ShellBehaviour : public ShellLook {};

// Typing in WebKit's time field, whose parts do not hand over by themselves:
// the shell's script takes the digits typed after the field got the
// keyboard, and a click (which picks the part) leaves them to WebKit.
TEST_P(ShellBehaviour, TheScheduleTimeFieldTakesTheTimeTyped) {
    start(idle_snapshot());
    ASSERT_TRUE(measure(R"js(
      await kit.until(() => kit.shown('#view-setup'));
      document.getElementById('extra-schedule').click();
      return await kit.until(() => kit.focused('#schedule-time'));
    )js")
                    .get<bool>());
    const auto value_becomes = [&](const std::string& want) {
        return measure(
            "const t = document.getElementById('schedule-time');"
            "await kit.until(() => t.value === '" +
            want + "', 5000); return t.value;");
    };
    struct Case {
        const char* typed;
        const char* time;
    };
    // As other engines take them: two digits make the hour, and so does one
    // that no second could follow; a digit that cannot follow starts anew.
    for (const auto& [typed, time] : {Case{"0731", "07:31"}, Case{"731", "07:31"},
                                      Case{"2315", "23:15"}, Case{"247", "04:07"}}) {
        SCOPED_TRACE(typed);
        // Focused as a key would focus it, which puts WebKit in the hour.
        ASSERT_TRUE(measure("const t = document.getElementById('schedule-time');"
                            "t.blur(); t.focus(); return document.activeElement === t;")
                        .get<bool>());
        ASSERT_TRUE(xdotool({"type", typed}));
        EXPECT_EQ(value_becomes(time), std::string(time));
    }

    // A click on the minutes: the digits are the minutes', as WebKit takes them.
    const json at = measure(R"js(
      const t = document.getElementById('schedule-time');
      const s = getComputedStyle(t);
      const context = document.createElement('canvas').getContext('2d');
      context.font = `${s.fontWeight} ${s.fontSize} ${s.fontFamily}`;
      const r = t.getBoundingClientRect();
      const x = r.left + parseFloat(s.borderLeftWidth) + parseFloat(s.paddingLeft) +
                context.measureText('04:').width + 4;
      return { x: Math.round(screenX + x), y: Math.round(screenY + r.top + r.height / 2) };
    )js");
    ASSERT_TRUE(at.is_object());
    ASSERT_TRUE(xdotool({"mousemove", std::to_string(at["x"].get<int>()),
                         std::to_string(at["y"].get<int>()), "click", "1"}));
    ASSERT_TRUE(
        measure("return await kit.until(() => kit.focused('#schedule-time'));").get<bool>());
    ASSERT_TRUE(xdotool({"type", "45"}));
    EXPECT_EQ(value_becomes("04:45"), std::string("04:45"));
}

// Settings open at their top however far they were scrolled with the
// wheel, left with "Done" or with Escape.
TEST_P(ShellBehaviour, SettingsOpenAtTheirTop) {
    start(idle_snapshot());
    for (const char* leave :
         {"document.getElementById('settings-done').click();",
          "window.dispatchEvent(new KeyboardEvent('keydown', {key: 'Escape'}));"}) {
        SCOPED_TRACE(leave);
        const json middle = measure(R"js(
          await kit.until(() => kit.shown('#setup-settings'));
          document.getElementById('setup-settings').click();
          await kit.until(() => kit.shown('#settings-done'));
          await kit.settle();
          const r = document.getElementById('view-settings').getBoundingClientRect();
          return { x: Math.round(screenX + r.left + r.width / 2),
                   y: Math.round(screenY + r.top + r.height / 2) };
        )js");
        ASSERT_TRUE(middle.is_object());
        const std::string x = std::to_string(middle["x"].get<int>());
        const std::string y = std::to_string(middle["y"].get<int>());
        ASSERT_TRUE(wait_until([&] {
            (void)xdotool({"mousemove", x, y, "click", "5"});
            return measure(
                       "await kit.settle(); "
                       "return document.getElementById('view-settings').scrollTop;")
                       .get<double>() > 200;
        })) << "the wheel never scrolled the view";
        const json top = measure(std::string(leave) + R"js(
          await kit.until(() => kit.shown('#setup-settings'));
          document.getElementById('setup-settings').click();
          await kit.until(() => kit.shown('#settings-done'));
          await kit.settle();
          return document.getElementById('view-settings').scrollTop;
        )js");
        EXPECT_EQ(top, 0);
        measure("document.getElementById('settings-done').click(); return true;");
    }
}

INSTANTIATE_TEST_SUITE_P(OneScheme, ShellBehaviour, ::testing::Values(Look{"dark", "1"}),
                         look_name);

}  // namespace
}  // namespace harnwick::testing

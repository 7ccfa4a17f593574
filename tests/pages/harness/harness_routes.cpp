/*
 * Turns harness HTTP requests into pages or into actions on a HarnessWorld. serve_page runs the
 * program's page rules on the raw target and copies any content security policy header.
 * serve_control splits the target into route and query, answers read-only GETs from the JSON
 * builders, and sends POST /invoke through the world's dispatcher. It parses any other POST body
 * as JSON for move_world. Every answer is JSON sent through answer or refuse with status 200, 400
 * or 404. An invoke answers only when its command replies, which may be later and on another
 * thread.
 */
#include "tests/pages/harness/harness_routes.h"

#include <charconv>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/pages/page_request.h"
#include "app/records/json_record.h"
#include "app/shortcut.h"

namespace harnwick::harness {

namespace http = boost::beast::http;

namespace {

void answer(const Respond& respond, unsigned status, std::string json) {
    respond(make_response(status, std::move(json), "application/json"));
}

// The reason travels as {"error": why}, under the status the caller picks.
void refuse(const Respond& respond, unsigned status, std::string_view why) {
    JsonWriter w;
    w.begin_object();
    w.key("error");
    w.string(why);
    w.end_object();
    answer(respond, status, w.text());
}

std::string now_json() {
    JsonWriter w;
    w.begin_object();
    w.key("now");
    w.integer(now_secs());
    w.end_object();
    return w.text();
}

std::string calls_json(const std::vector<RecordedCall>& calls) {
    JsonWriter w;
    w.begin_object();
    w.key("calls");
    w.begin_array();
    for (const RecordedCall& call : calls) {
        w.begin_object();
        w.key("name");
        w.string(call.name);
        w.key("args_json");
        w.string(call.args_json);
        w.key("handled");
        w.boolean(call.handled);
        w.key("reply");
        if (call.reply) {
            w.begin_object();
            w.key("ok");
            w.boolean(call.reply->ok);
            w.key("json");
            w.string(call.reply->json);
            w.end_object();
        } else {
            w.null();
        }
        w.end_object();
    }
    w.end_array();
    w.end_object();
    return w.text();
}

// "next" is always the total count, whatever `from` is, so a client can pass it back to get only
// newer events. For example, with 5 events and from=3, events 3 and 4 come back with next 5. A
// `from` at or past the end gives an empty list.
std::string events_json(const std::vector<testing::RecordedEvent>& events, std::size_t from) {
    JsonWriter w;
    w.begin_object();
    w.key("next");
    w.integer(events.size());
    w.key("events");
    w.begin_array();
    for (std::size_t i = from; i < events.size(); ++i) {
        w.begin_object();
        w.key("target");
        w.string(events[i].target);
        w.key("name");
        w.string(events[i].name);
        w.key("payload_json");
        w.string(events[i].payload);
        w.end_object();
    }
    w.end_array();
    w.end_object();
    return w.text();
}

// Labels the shell lists but cannot resolve to a window are skipped. Sizes go through nlohmann's
// dump so their numeric type gets its JSON spelling.
std::string shell_json(testing::MemoryShell& shell) {
    JsonWriter w;
    w.begin_object();
    w.key("windows");
    w.begin_array();
    for (const std::string& label : shell.window_labels()) {
        const auto window = shell.window(label);
        if (!window) continue;
        w.begin_object();
        w.key("label");
        w.string(label);
        w.key("visible");
        w.boolean(window->visible);
        w.key("focused");
        w.boolean(window->focused);
        w.key("minimized");
        w.boolean(window->minimized);
        w.key("logical_width");
        w.raw_value(nlohmann::json(window->logical_width).dump());
        w.key("logical_height");
        w.raw_value(nlohmann::json(window->logical_height).dump());
        w.end_object();
    }
    w.end_array();
    w.key("exit_code");
    if (const auto code = shell.exit_code()) {
        w.integer(*code);
    } else {
        w.null();
    }
    w.key("restarts");
    w.integer(shell.restart_count());
    w.end_object();
    return w.text();
}

// Takes the digits after the first "from=" anywhere in the query, so "from=7&x=1" gives 7. A
// missing key, non-digits or an out-of-range number leaves 0, because from_chars does not touch
// the value on failure.
std::size_t from_query(std::string_view query) {
    constexpr std::string_view k_from = "from=";
    const std::size_t at = query.find(k_from);
    std::size_t from = 0;
    if (at != std::string_view::npos) {
        const std::string_view digits = query.substr(at + k_from.size());
        std::from_chars(digits.data(), digits.data() + digits.size(), from);
    }
    return from;
}

void invoke(HarnessWorld& world, std::string_view body, const Respond& respond) {
    // The name is everything before the first line break, and the arguments are the rest,
    // unparsed. For example, "ping\n{}" gives name "ping" and arguments "{}".
    const std::size_t line = body.find('\n');
    if (line == std::string_view::npos)
        return refuse(respond, 400, "the body is NAME, a line break, ARGS");
    // The callback copies respond because the reply may arrive after this request handler has
    // returned, and on another thread.
    world.invoke(std::string(body.substr(0, line)), std::string(body.substr(line + 1)),
                 [respond](CommandReply reply) {
                     // The reply is JSON already: it goes out as it stands.
                     std::string out = reply.ok ? "{\"ok\":true,\"value\":"
                                                : "{\"ok\":false,\"error\":";
                     // An empty reply text becomes null so the wrapped answer stays valid JSON.
                     out += reply.json.empty() ? "null" : reply.json;
                     out += '}';
                     answer(respond, 200, std::move(out));
                 });
}

// The routes that move the world; false when the body does not fit the route.
bool move_world(HarnessWorld& world, std::string_view route, const nlohmann::json& body,
                std::string& out) {
    // The target defaults to "*", which broadcasts to every window. The payload is re-serialized
    // to JSON text, and an absent payload becomes "null". The answer reports whether the shell
    // took the event.
    if (route == "/emit") {
        if (!body.is_object() || !body.contains("name") || !body["name"].is_string()) return false;
        const std::string target = body.value("target", std::string("*"));
        const std::string name = body["name"].get<std::string>();
        const std::string payload = body.contains("payload") ? body["payload"].dump() : "null";
        const auto sent = target == "*" ? world.shell().emit_all(name, payload)
                                        : world.shell().emit_to(target, name, payload);
        out = sent ? "{\"ok\":true}" : "{\"ok\":false}";
        return true;
    }
    // A JSON null clears the foreground, and an object fills each missing field with its default.
    // Anything else is refused as a bad body.
    if (route == "/foreground") {
        if (body.is_null()) {
            world.platform().set_foreground(std::nullopt);
        } else if (body.is_object()) {
            world.platform().set_foreground(ForegroundSample{
                body.value("window", NativeWindow{0x51}), body.value("title", std::string()),
                body.value("exe", std::string()), body.value("pid", std::uint32_t{900})});
        } else {
            return false;
        }
        out = "{\"ok\":true}";
        return true;
    }
    if (route == "/idle") {
        // value() on a non-object body throws a type error, which serve_control turns into a 400.
        // An empty body has already become {}, so every default applies.
        world.platform().set_idle_seconds(body.value("seconds", std::uint32_t{0}));
        out = "{\"ok\":true}";
        return true;
    }
    if (route == "/media") {
        world.platform().set_media_playing(body.value("playing", false));
        out = "{\"ok\":true}";
        return true;
    }
    // set is applied before advance, so set 1000 with advance 60 answers {"now":1060}. A
    // non-numeric value throws and becomes a 400.
    if (route == "/clock") {
        if (body.contains("set")) world.clock().set(body["set"].get<std::int64_t>());
        if (body.contains("advance")) world.clock().advance(body["advance"].get<std::int64_t>());
        out = now_json();
        return true;
    }
    if (route == "/autostart") {
        // The user's startup entry as it stands, and whether the service can change it.
        if (body.contains("enabled"))
            world.shell().set_autostart_enabled(body["enabled"].get<bool>());
        // true makes both enabling and disabling the startup entry fail; false heals both.
        if (body.contains("fail")) {
            for (const std::string_view operation : {"enable_autostart", "disable_autostart"}) {
                if (body["fail"].get<bool>()) {
                    world.shell().fail(operation);
                } else {
                    world.shell().heal(operation);
                }
            }
        }
        out = "{\"ok\":true}";
        return true;
    }
    if (route == "/shortcut-elsewhere") {
        // Shortcut text that fails to parse falls through to the same 404 as an unknown route.
        if (!body.contains("shortcut") || !body["shortcut"].is_string()) return false;
        const auto shortcut = parse_shortcut_text(body["shortcut"].get<std::string>());
        if (!shortcut) return false;
        world.shell().hold_shortcut_elsewhere(*shortcut);
        out = "{\"ok\":true}";
        return true;
    }
    if (route == "/update") {
        if (!body.is_object() || !body.contains("version") || !body["version"].is_string())
            return false;
        std::optional<std::string> install_error;
        // Only a string counts as an install error. A null or any other type means installing
        // succeeds.
        if (body.contains("install_error") && body["install_error"].is_string())
            install_error = body["install_error"].get<std::string>();
        const auto offered = world.offer_update(body["version"].get<std::string>(), install_error);
        JsonWriter w;
        w.begin_object();
        w.key("ok");
        w.boolean(offered.has_value());
        if (!offered) {
            w.key("error");
            w.string(offered.error());
        }
        w.end_object();
        out = w.text();
        return true;
    }
    if (route == "/rounds") {
        // The answer carries the loop's total rounds since start, not this call's count.
        world.run_rounds(body.value("count", 1), body.value("late", std::int64_t{0}));
        out = "{\"rounds\":" + std::to_string(world.rounds()) + "}";
        return true;
    }
    return false;
}

}  // namespace

// The raw target, query included, goes to the program's request rules. The status here is always
// 200, and the policy header is added only when the page response carries one.
void serve_page(const PageStore& store, const HttpRequest& request, const Respond& respond) {
    const std::string_view target(request.target().data(), request.target().size());
    PageResponse page = serve_page_request(store, target);
    HttpResponse response = make_response(200, std::move(page.body), page.content_type);
    if (page.content_security_policy)
        response.set("Content-Security-Policy", *page.content_security_policy);
    respond(std::move(response));
}

void serve_control(HarnessWorld& world, const HttpRequest& request, const Respond& respond) {
    const std::string_view target(request.target().data(), request.target().size());
    // With no '?', substr(0, npos) keeps the whole target as the route and the query is empty.
    const std::size_t q = target.find('?');
    const std::string_view route = target.substr(0, q);
    const std::string_view query = q == std::string_view::npos ? "" : target.substr(q + 1);
    const bool get = request.method() == http::verb::get;
    const bool post = request.method() == http::verb::post;

    if (post && route == "/invoke") return invoke(world, request.body(), respond);
    if (get && route == "/calls") return answer(respond, 200, calls_json(world.calls()));
    if (get && route == "/events")
        return answer(respond, 200, events_json(world.shell().events(), from_query(query)));
    if (get && route == "/shell") return answer(respond, 200, shell_json(world.shell()));
    if (get && route == "/clock") return answer(respond, 200, now_json());
    // Past this point only POSTs remain. A POST to a read-only route such as /calls reaches
    // move_world and gets its 404.
    if (!post) return refuse(respond, 404, "no such route");

    // An empty body counts as {}. Parsing with exceptions off yields a discarded value instead of
    // throwing, and that value is refused with 400.
    const nlohmann::json body =
        nlohmann::json::parse(request.body().empty() ? std::string("{}") : request.body(), nullptr,
                              false);
    if (body.is_discarded()) return refuse(respond, 400, "the body is not JSON");
    std::string out;
    // A type mismatch inside a route, from get<> or value(), becomes a 400 carrying the library's
    // message.
    try {
        if (!move_world(world, route, body, out))
            return refuse(respond, 404, "no such route or body");
    } catch (const nlohmann::json::exception& error) {
        return refuse(respond, 400, error.what());
    }
    answer(respond, 200, std::move(out));
}

}  // namespace harnwick::harness

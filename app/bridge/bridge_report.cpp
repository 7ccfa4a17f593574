#include "app/bridge/bridge_report.h"

#include <nlohmann/json.hpp>
#include <tuple>

#include "app/app_context.h"
#include "app/base/ascii_text.h"
#include "app/records/json_record.h"

namespace harnwick {

template <>
struct RecordTraits<TabReport> {
    static constexpr std::string_view name = "tab report";
    static constexpr auto fields = std::tuple{
        field("token", &TabReport::token),
        field("browser", &TabReport::browser, WhenMissing::default_),
        field("url", &TabReport::url, WhenMissing::default_),
        field("title", &TabReport::title, WhenMissing::default_),
    };
    static TabReport base() { return {}; }
};

std::expected<TabReport, std::string> read_tab_report(std::string_view body) {
    auto report = read_record_text<TabReport>(body);
    if (!report) {
        return std::unexpected(report.error().text());
    }
    return std::move(*report);
}

namespace {

// nlohmann keeps object members in a std::map, so they come out in ascending
// byte order of their names, as the extension expects. Texts that are not
// valid UTF-8 are written with replacement characters rather than failing.
std::string compact(const nlohmann::json& value) {
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

std::string tab_reply_json(const TabReply& reply) {
    nlohmann::json body = nlohmann::json::object();
    body["blocked"] = reply.blocked_label ? nlohmann::json{{"label", *reply.blocked_label}}
                                          : nlohmann::json(nullptr);
    body["paired"] = true;
    body["task"] = reply.task ? nlohmann::json(*reply.task) : nlohmann::json(nullptr);
    return compact(body);
}

std::string hello_reply_json() {
    const auto& identity = app_identity();
    return compact({{"app", lowercase_ascii(identity.product_name)},
                    {"version", identity.version_text}});
}

std::string error_reply_json(std::string_view text) {
    return compact({{"error", text}});
}

}  // namespace harnwick

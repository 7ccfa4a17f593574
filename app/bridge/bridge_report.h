#pragma once
// What the browser extension sends (a tab report) and the JSON bodies the bridge
// answers with. Reply objects are written compact with their members in
// ascending name order.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace harnwick {

// The body of "POST /v1/tab": an object, or an array of one to four strings in
// this order. Only the token is required.
struct TabReport {
    std::string token;
    std::string browser;
    std::string url;
    std::string title;
    bool operator==(const TabReport&) const = default;
};

// Reads a tab report from a request body; the error says why it was refused
// (for tests and logs: the extension is only told "bad request").
std::expected<TabReport, std::string> read_tab_report(std::string_view body);

// The answer to an accepted report.
struct TabReply {
    std::optional<std::string> blocked_label;  // the block verdict's label, if any
    std::optional<std::string> task;           // the running session's task
    bool operator==(const TabReply&) const = default;
};

// {"blocked":null|{"label":...},"paired":true,"task":null|...}
std::string tab_reply_json(const TabReply& reply);
// {"app":"harnwick","version":"<version>"}
std::string hello_reply_json();
// {"error":"<text>"}
std::string error_reply_json(std::string_view text);

}  // namespace harnwick

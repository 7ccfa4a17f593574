/*
 * Maps the tab report and the reply bodies onto the JSON record machinery. Each RecordTraits
 * specialization gives a type's name, its fields with their JSON names, and the base value that
 * fields start from. read_tab_report parses a request body through these traits. The reply
 * functions fill a private struct and write it. Field lists follow declaration order, and the
 * static_asserts hold the multi-field replies to ascending name order.
 */
#include "app/bridge/bridge_report.h"

#include <optional>
#include <string>
#include <tuple>

#include "app/app_context.h"
#include "app/base/ascii_text.h"
#include "app/records/json_record.h"

namespace harnwick {

template <>
struct RecordTraits<TabReport> {
    static constexpr std::string_view name = "tab report";
    // Only the token lacks a WhenMissing rule, so a report without it is refused, while the other
    // three fall back to empty strings.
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
        // The record error becomes plain text; the handler turns any failure into "bad request".
        return std::unexpected(report.error().text());
    }
    return std::move(*report);
}

namespace {

// The reply bodies. Their members are declared, and so written, in ascending byte
// order of their names, as the extension expects.
struct BlockedView {
    std::string label;
};

struct TabReplyBody {
    std::optional<BlockedView> blocked;
    // Stays true: a tab reply is only written for a report whose token was accepted.
    bool paired = true;
    std::optional<std::string> task;
};

struct HelloReply {
    std::string app;
    std::string version;
};

struct ErrorReply {
    std::string error;
};

}  // namespace

template <>
struct RecordTraits<BlockedView> {
    static constexpr std::string_view name = "blocked";
    static constexpr auto fields = std::tuple{field("label", &BlockedView::label)};
    static BlockedView base() { return {}; }
};

template <>
struct RecordTraits<TabReplyBody> {
    static constexpr std::string_view name = "tab reply";
    static constexpr auto fields = std::tuple{
        field("blocked", &TabReplyBody::blocked, WhenMissing::none),
        field("paired", &TabReplyBody::paired),
        field("task", &TabReplyBody::task, WhenMissing::none),
    };
    static TabReplyBody base() { return {}; }
};
// Reordering or renaming these fields out of name order breaks the build; the single-field records
// need no such check.
static_assert(fields_in_name_order<TabReplyBody>());

template <>
struct RecordTraits<HelloReply> {
    static constexpr std::string_view name = "hello";
    static constexpr auto fields = std::tuple{
        field("app", &HelloReply::app),
        field("version", &HelloReply::version),
    };
    static HelloReply base() { return {}; }
};
static_assert(fields_in_name_order<HelloReply>());

template <>
struct RecordTraits<ErrorReply> {
    static constexpr std::string_view name = "error";
    static constexpr auto fields = std::tuple{field("error", &ErrorReply::error)};
    static ErrorReply base() { return {}; }
};

namespace {

// Texts that are not valid UTF-8 are written with replacement characters rather
// than failing, so the write cannot fail.
template <JsonRecord R>
std::string reply_json(const R& body) {
    // "null" is returned only if the write fails anyway.
    return write_record(body, BadUtf8::replace).value_or("null");
}

}  // namespace

std::string tab_reply_json(const TabReply& reply) {
    TabReplyBody body;
    // A verdict label becomes the nested object {"label":...}; no label leaves "blocked" null.
    if (reply.blocked_label) body.blocked = BlockedView{*reply.blocked_label};
    body.task = reply.task;
    return reply_json(body);
}

std::string hello_reply_json() {
    const auto& identity = app_identity();
    // The product name is lower-cased in ASCII for the "app" member.
    return reply_json(HelloReply{lowercase_ascii(identity.product_name), identity.version_text});
}

std::string error_reply_json(std::string_view text) {
    return reply_json(ErrorReply{std::string(text)});
}

}  // namespace harnwick

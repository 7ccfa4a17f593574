#pragma once
// The one log line of the program: "harnwick: {context}: {error}" on the
// standard error stream, or "harnwick: {text}" for a line that says what the
// program does about a fault. `log_err` is for results whose failure is dropped,
// `ok_or_log` for results whose value is used (none after the line). Any
// error value with a `text()` works, and so does a refusal text.

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace harnwick {

// Writes "harnwick: {context}: {text}\n" to standard error in one write.
void log_line(std::string_view context, std::string_view text);
// Writes "harnwick: {text}\n" the same way.
void log_line(std::string_view text);

// The text of an error value: its `text()` (store errors, record errors) or the
// value itself when it is a text (refusals).
template <typename E>
std::string error_text_of(const E& error) {
    if constexpr (requires { error.text(); })
        return std::string(error.text());
    else
        return std::string(error);
}

template <typename E>
void log_err(std::string_view context, const std::expected<void, E>& result) {
    if (!result) log_line(context, error_text_of(result.error()));
}

namespace detail {
template <typename T>
struct IsOptional : std::false_type {};
template <typename T>
struct IsOptional<std::optional<T>> : std::true_type {};
}  // namespace detail

// The value of `result`, or none after logging its error. A result that is
// itself optional (a query that may find no row) comes back flattened: none
// then means "no row or an error", which is what every caller wants.
template <typename T, typename E>
auto ok_or_log(std::string_view context, std::expected<T, E> result) {
    if constexpr (detail::IsOptional<T>::value) {
        if (!result) {
            log_line(context, error_text_of(result.error()));
            return T{};
        }
        return std::move(*result);
    } else {
        if (!result) {
            log_line(context, error_text_of(result.error()));
            return std::optional<T>{};
        }
        return std::optional<T>{std::move(*result)};
    }
}

}  // namespace harnwick

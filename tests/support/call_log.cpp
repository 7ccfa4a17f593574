/*
 * Keeps an ordered text log of calls and a set of failure keys. record appends the call, then
 * answers whether it must fail: either the bare operation is set to fail for every target, or the
 * operation together with this target is.
 */
#include "tests/support/call_log.h"

#include <algorithm>

namespace harnwick::testing {

// key("minimize", "17") gives "minimize 17", and key("show", "") gives just "show".
std::string CallLog::key(std::string_view operation, std::string_view target) {
    std::string out(operation);
    if (!target.empty()) {
        out += ' ';
        out += target;
    }
    return out;
}

// The call is logged even when it is set to fail; the key with the target is checked only when a
// target is given, since without one it equals the bare operation.
bool CallLog::record(std::string call, std::string_view operation, std::string_view target) {
    m_calls.push_back(std::move(call));
    return m_failing.contains(operation) ||
           (!target.empty() && m_failing.contains(key(operation, target)));
}

void CallLog::fail(std::string_view operation, std::string_view target) {
    m_failing.insert(key(operation, target));
}

// Erases only the exact key given: healing the bare operation leaves failures set for single
// targets in place.
void CallLog::heal(std::string_view operation, std::string_view target) {
    m_failing.erase(key(operation, target));
}

std::size_t CallLog::count(std::string_view prefix) const {
    return static_cast<std::size_t>(std::ranges::count_if(m_calls, [&](const std::string& call) {
        return call.starts_with(prefix);
    }));
}

std::vector<std::string> CallLog::matching(std::string_view prefix) const {
    std::vector<std::string> out;
    for (const std::string& call : m_calls) {
        if (call.starts_with(prefix)) out.push_back(call);
    }
    return out;
}

}  // namespace harnwick::testing

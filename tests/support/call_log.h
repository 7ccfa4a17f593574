#pragma once
// What the in-memory shell and the scripted platform keep of their calls:
// every call in order, as text ("show main", "minimize 17"), and the
// operations a test has set to fail, for every target or for one. It has no
// lock of its own; the double's lock guards it.

#include <cstddef>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace harnwick::testing {

class CallLog {
public:
    // Records `call`; answers whether `operation` is set to fail for every
    // target or for `target` (empty for a call without one).
    bool record(std::string call, std::string_view operation, std::string_view target = {});

    // `operation` fails from now on, for every target or for `target` alone.
    void fail(std::string_view operation, std::string_view target = {});
    void heal(std::string_view operation, std::string_view target = {});

    const std::vector<std::string>& calls() const { return m_calls; }
    std::size_t count(std::string_view prefix) const;
    std::vector<std::string> matching(std::string_view prefix) const;
    void clear() { m_calls.clear(); }

    // "operation target", or the operation alone without a target: how a
    // failure is keyed and named.
    static std::string key(std::string_view operation, std::string_view target);

private:
    std::vector<std::string> m_calls;
    std::set<std::string, std::less<>> m_failing;
};

}  // namespace harnwick::testing

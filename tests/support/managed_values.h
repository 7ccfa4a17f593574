#pragma once
// The values a test shell keeps for the program (Shell::manage_any), one per
// type: the first one managed stays, as in the real shell. Safe to use from
// several threads.

#include <map>
#include <memory>
#include <mutex>
#include <typeindex>

namespace harnwick::testing {

class ManagedValues {
public:
    void put(std::type_index type, std::shared_ptr<void> value) {
        std::lock_guard lock(m_mutex);
        m_values.try_emplace(type, std::move(value));
    }
    std::shared_ptr<void> get(std::type_index type) const {
        std::lock_guard lock(m_mutex);
        const auto it = m_values.find(type);
        return it == m_values.end() ? nullptr : it->second;
    }

private:
    mutable std::mutex m_mutex;
    std::map<std::type_index, std::shared_ptr<void>> m_values;
};

}  // namespace harnwick::testing

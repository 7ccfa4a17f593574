#pragma once
// Work and break phases of a cycled session, computed from its start and the
// time; nothing stores them.

#include <cstdint>
#include <optional>

namespace harnwick {

struct ActiveSession;
class JsonWriter;

enum class PhaseKind : std::uint8_t { work, break_ };

struct Phase {
    PhaseKind kind = PhaseKind::work;
    std::uint32_t round = 1;              // 1-based
    std::optional<std::int64_t> ends_at;  // none only for a work phase without end
    bool operator==(const Phase&) const = default;
};

Phase current_phase(const ActiveSession& session, std::int64_t now);

// {"kind": "work" | "break", "round": n, "ends_at": n | null}
void serialize_phase(const Phase& phase, JsonWriter& writer);

}  // namespace harnwick

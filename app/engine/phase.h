#pragma once
// Work and break phases of a cycled session, computed from its start and the
// time; nothing stores them.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <tuple>
#include <utility>

#include "app/records/json_record.h"

namespace harnwick {

struct ActiveSession;

enum class PhaseKind : std::uint8_t { work, break_ };

struct Phase {
    PhaseKind kind = PhaseKind::work;
    std::uint32_t round = 1;              // 1-based
    std::optional<std::int64_t> ends_at;  // none only for a work phase without end
    bool operator==(const Phase&) const = default;
};

Phase current_phase(const ActiveSession& session, std::int64_t now);

template <>
struct EnumTraits<PhaseKind> {
    static constexpr std::array<std::pair<std::string_view, PhaseKind>, 2> variants{{
        {"work", PhaseKind::work},
        {"break", PhaseKind::break_},
    }};
};

template <>
struct RecordTraits<Phase> {
    static constexpr std::string_view name = "phase";
    static constexpr auto fields = std::tuple{
        field("kind", &Phase::kind),
        field("round", &Phase::round),
        field("ends_at", &Phase::ends_at, WhenMissing::none),
    };
    static Phase base() { return {}; }
};

}  // namespace harnwick

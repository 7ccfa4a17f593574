#include "app/engine/surface_action.h"

#include <nlohmann/json.hpp>

namespace harnwick {

std::string_view banner_name(Banner kind) {
    switch (kind) {
        case Banner::drift: return "drift";
        case Banner::break_start: return "break_start";
        case Banner::break_end: return "break_end";
        case Banner::guide_nudge: return "guide_nudge";
        case Banner::guide_break: return "guide_break";
    }
    return "drift";
}

nlohmann::ordered_json banner_json(Banner kind, std::int64_t until) {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["kind"] = banner_name(kind);
    if (kind == Banner::break_start) out["until"] = until;
    return out;
}

}  // namespace harnwick

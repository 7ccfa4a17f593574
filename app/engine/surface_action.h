#pragma once
// What an operation wants the user to see, queued while the state lock is held
// and carried out by the publish tail after it is released.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include "app/platform.h"
#include "app/records/json_record.h"

namespace harnwick {

// The kind of nudge banner; the order is the kind's code.
enum class Banner : std::uint8_t { drift, break_start, break_end, guide_nudge, guide_break };

template <>
struct EnumTraits<Banner> {
    static constexpr std::array<std::pair<std::string_view, Banner>, 5> variants{{
        {"drift", Banner::drift},
        {"break_start", Banner::break_start},
        {"break_end", Banner::break_end},
        {"guide_nudge", Banner::guide_nudge},
        {"guide_break", Banner::guide_break},
    }};
};

// The banner as the nudge page reads it: {"kind": ...}, with "until" (the break's
// end) after "kind" for break_start and left out for every other kind.
struct BannerView {
    Banner kind = Banner::drift;
    std::optional<std::int64_t> until;
    bool operator==(const BannerView&) const = default;
};

BannerView banner_view(Banner kind, std::int64_t value);

template <>
struct RecordTraits<BannerView> {
    static constexpr std::string_view name = "banner";
    static constexpr auto fields = std::tuple{
        field("kind", &BannerView::kind),
        field("until", &BannerView::until, WhenMissing::absent),
    };
    static BannerView base() { return {}; }
};

namespace action {
struct Nudge {
    Banner banner = Banner::drift;
    std::int64_t value = 0;  // the break's end for break_start, else unused
    bool operator==(const Nudge&) const = default;
};
struct HideNudge {
    bool operator==(const HideNudge&) const = default;
};
struct Block {
    std::string label;
    bool operator==(const Block&) const = default;
};
struct HideBlock {
    bool operator==(const HideBlock&) const = default;
};
struct Minimize {
    NativeWindow window = 0;
    bool operator==(const Minimize&) const = default;
};
struct Close {
    NativeWindow window = 0;
    bool operator==(const Close&) const = default;
};
// Seconds to account; read before the tail, ignored by it.
struct Time {
    std::int64_t focus_secs = 0;
    std::int64_t drift_secs = 0;
    bool operator==(const Time&) const = default;
};
struct SessionOver {
    bool operator==(const SessionOver&) const = default;
};
struct ShowMain {
    bool operator==(const ShowMain&) const = default;
};
}  // namespace action

// The variant index is the action's code (0 to 8).
using SurfaceAction = std::variant<action::Nudge, action::HideNudge, action::Block,
                                   action::HideBlock, action::Minimize, action::Close, action::Time,
                                   action::SessionOver, action::ShowMain>;

using SurfaceActions = std::vector<SurfaceAction>;

}  // namespace harnwick

#include "app/engine/phase.h"

#include <limits>

#include "app/base/clock.h"
#include "app/engine/app_state.h"

namespace harnwick {
namespace {

Phase single_work_phase(const ActiveSession& session) {
    return Phase{PhaseKind::work, 1, session.ends_at};
}

}  // namespace

Phase current_phase(const ActiveSession& session, std::int64_t now) {
    if (!session.cycle) return single_work_phase(session);
    // A cycle read back from the store is used as stored, so its minutes can
    // be anything; the sums saturate instead of overflowing.
    const std::int64_t work = saturating_mul(session.cycle->work_mins, 60);
    const std::int64_t period =
        saturating_mul(saturating_add(session.cycle->work_mins, session.cycle->break_mins), 60);
    // The program only starts cycles of at least one work and one break
    // minute, but a row edited outside it may hold any length. A cycle with no
    // positive length has no phases to count, so such a session runs as one
    // work phase, like a session without a cycle.
    if (period <= 0) return single_work_phase(session);

    const std::int64_t elapsed = now > session.started_at ? saturating_sub(now, session.started_at)
                                                          : 0;
    const std::int64_t k = elapsed / period;
    const std::uint32_t round =
        k >= static_cast<std::int64_t>(std::numeric_limits<std::uint32_t>::max())
            ? std::numeric_limits<std::uint32_t>::max()
            : static_cast<std::uint32_t>(k + 1);
    const std::int64_t start = saturating_add(session.started_at, saturating_mul(k, period));
    const std::int64_t work_end = saturating_add(start, work);
    if (now < work_end) return Phase{PhaseKind::work, round, work_end};
    if (session.cycle->rounds && round >= *session.cycle->rounds) {
        return Phase{PhaseKind::work, round, work_end};
    }
    return Phase{PhaseKind::break_, round, saturating_add(start, period)};
}

}  // namespace harnwick

/*
 * Loads the stored on-task decisions at start-up, using an empty list when the read fails, and
 * replays each row into the similar-task cache.
 */
#include "app/rules/decision_history.h"

#include "app/base/log.h"

namespace harnwick {

std::vector<UserDecision> ok_or_log_history(StoreResult<std::vector<UserDecision>> rows) {
    return ok_or_log("read history", std::move(rows)).value_or(std::vector<UserDecision>{});
}

OnTaskCache build_decision_cache(const std::vector<UserDecision>& rows) {
    OnTaskCache cache;
    for (const UserDecision& row : rows)
        remember_user_decision(cache, row.task_key, row.target_key);
    return cache;
}

}  // namespace harnwick

#pragma once
// The user's stored on-task decisions, turned into the similar-task memory at
// start-up.

#include <vector>

#include "app/rules/on_task_cache.h"
#include "app/store/store.h"

namespace harnwick {

// The rows of `load_user_decisions`, or none after logging the error ("read
// history"): the program then starts with an empty memory.
std::vector<UserDecision> ok_or_log_history(StoreResult<std::vector<UserDecision>> rows);

// Offers every row, in row order (newest first), to remember_user_decision.
OnTaskCache build_decision_cache(const std::vector<UserDecision>& rows);

}  // namespace harnwick

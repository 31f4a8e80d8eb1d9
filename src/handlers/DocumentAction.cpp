/*
 * Gives an action call its history context, and sets up the step around a change in this order:
 * the cross-site refusal, the optional tree lock, then the recorded change.
 */
#include "handlers/DocumentAction.h"

#include "handlers/ChangeRecording.h"
#include "handlers/TreeChangeLock.h"
#include "web/CrossSiteGuard.h"

namespace vintrel::handlers {

history::TChangeContext TActionCall::ChangeContext() const {
  return ChangeContextOf(request_, document_, action_, rule_.table);
}

TChangeStep::TChangeStep(const TActionCall& call) : counters_(call.Counters()) {
  web::RefuseCrossSiteChange(call.Request(), counters_);
  // treeLock_ is declared before change_, so the lock is released only after the change has ended
  // or rolled back.
  if (call.Rule().takesTreeLock) treeLock_ = std::unique_lock(TreeChangeMutex());
  if (!call.Rule().recordedByRoutine) change_.emplace(CurrentRecorder(), call.ChangeContext());
}

void TChangeStep::Commit() {
  if (!change_) return;
  change_->Commit();
  counters_.CountHistoryEntry();
}

}  // namespace vintrel::handlers

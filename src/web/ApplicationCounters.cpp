/*
 * Supplies the do-nothing counters that handlers report to until the host installs its own: one
 * static instance whose methods discard every report.
 */
#include "web/ApplicationCounters.h"

namespace vintrel::web {

namespace {

class TNoCounters final : public TApplicationCounters {
 public:
  void CountSignIn(TSignInOutcome) noexcept override {}
  void CountHistoryEntry() noexcept override {}
  void CountUndo(TUndoOutcome) noexcept override {}
  void CountCrossSiteRefusal() noexcept override {}
  void CountSqlError(std::string_view, bool) noexcept override {}
};

}  // namespace

TApplicationCounters& TApplicationCounters::None() noexcept {
  static TNoCounters none;
  return none;
}

}  // namespace vintrel::web

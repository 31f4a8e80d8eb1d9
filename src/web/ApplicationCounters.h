#pragma once

#include <string_view>

namespace vintrel::web {

enum class TSignInOutcome { Ok, Wrong, Braked };
enum class TUndoOutcome { Done, Refused };

// Where the documents report what they did, for the server's metrics: the
// host gives the route table its own (THandlers::SetCounters) before the
// first request; until then a handler's reports go nowhere.
// Thread safety: any request thread, many at once; an implementation must
// not lock.
class TApplicationCounters {
 public:
  virtual ~TApplicationCounters() = default;

  virtual void CountSignIn(TSignInOutcome outcome) noexcept = 0;
  // A change and its history entry committed (an undo's entry included).
  virtual void CountHistoryEntry() noexcept = 0;
  virtual void CountUndo(TUndoOutcome outcome) noexcept = 0;
  virtual void CountCrossSiteRefusal() noexcept = 0;
  // An SQL error answered by a document itself, not left to the dispatcher.
  virtual void CountSqlError(std::string_view document, bool databaseLocked) noexcept = 0;

  // Counts nothing.
  static TApplicationCounters& None() noexcept;
};

}  // namespace vintrel::web

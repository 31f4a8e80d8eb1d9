#pragma once

#include <cstdint>
#include <functional>
#include <vector>
#include <stdexcept>

#include "history/ChangeRecorder.h"

namespace vintrel::history {

// No entry has that id.
class EUnknownEntry : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A row of the entry is no longer as the entry left it, or the entry's
// record is damaged; nothing changed.
class EUndoRefused : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A check of the database as an undo leaves it, run before the undo
// commits: it throws EUndoRefused to change nothing. It gets the rows the
// undo changed, each as the undo changed it (before: the row the undo found,
// after: the row it left; either may be absent), with column names.
using TUndoCheck = std::function<void(const std::vector<TRowChange>& undone, std::int64_t entryId)>;

// Restores the before-images of the entry's rows as one recorded change
// (context.table and context.undoOf are set from the entry), only if every
// row is still as the entry left it: a row equal to its after-image exists
// (all columns, types included), or, for a deleted row, no row with its key
// exists, and then only if `check` (when given) lets the result stand.
// Returns the id of the undo's own entry.
std::int64_t UndoEntry(TChangeRecorder& recorder, std::int64_t entryId, TChangeContext context,
                       const TUndoCheck& check = {});

}  // namespace vintrel::history

#pragma once

#include <cstdint>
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

// Restores the before-images of the entry's rows as one recorded change
// (context.table and context.undoOf are set from the entry), only if every
// row is still as the entry left it: a row equal to its after-image exists
// (all columns, types included), or, for a deleted row, no row with its key
// exists. Returns the id of the undo's own entry.
std::int64_t UndoEntry(TChangeRecorder& recorder, std::int64_t entryId, TChangeContext context);

}  // namespace vintrel::history

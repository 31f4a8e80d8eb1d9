#pragma once

#include <cstdint>
#include <vector>

#include "history/ChangeRecorder.h"

namespace vintrel::handlers {

// Refuses (history::EUndoRefused, nothing changes) an undo that would leave
// a node of Tree without its parent: a node brought back under a parent
// that is gone since, or a node taken away while nodes below it stay. The
// hierarchy lies in the ids alone, so nothing in the file keeps it whole;
// undoing the entries in the reverse of their order always passes.
// Products are left alone: a product may name a category that is gone.
// Inside an undo's transaction, with the session bound to the thread.
void RefuseUndoThatBreaksTheTree(const std::vector<history::TRowChange>& undone, std::int64_t entryId);

}  // namespace vintrel::handlers

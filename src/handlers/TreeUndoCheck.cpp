/*
 * Checks each Tree row an undo touches against the current Tree table and throws EUndoRefused at
 * the first one that would orphan a node. Rows of other tables are skipped. A row with an after
 * image must find its parent, the id less its last two characters. A row with only a before image
 * must have no other row whose id begins with its id. Both lookups use the session's FDQuery1,
 * which is closed after a pass with no refusal.
 */
#include "handlers/TreeUndoCheck.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <string>
#include <string_view>

#include "history/Undo.h"
#include "session/UserSessionUnit.h"

namespace vintrel::handlers {

namespace {

// A child's id is its parent's id and two more characters; a top-level id
// has three.
constexpr std::size_t kTopLevelIdLength = 3;
constexpr std::size_t kChildNumberLength = 2;

// Table and column names compare without regard to ASCII case, as SQL's.
bool SameName(std::string_view name, std::string_view lowerCase) {
  // The argument is expected in lower case already; differing lengths never match.
  return std::equal(name.begin(), name.end(), lowerCase.begin(), lowerCase.end(),
                    [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

// The node id of a row image; none when the row has no text "id".
std::optional<std::string> NodeId(const history::TRowImage& image) {
  for (const history::TColumnValue& column : image) {
    if (!SameName(column.name, "id")) continue;
    // An id stored as anything but text gives no node id, so its row goes unchecked.
    if (column.value.type != history::TStoredValue::EType::Text) return std::nullopt;
    return column.value.bytes;
  }
  return std::nullopt;
}

}  // namespace

void RefuseUndoThatBreaksTheTree(const std::vector<history::TRowChange>& undone, std::int64_t entryId) {
  auto& query = session::CurrentUserSession()->FDQuery1;
  const std::string entry = "entry " + std::to_string(entryId);
  for (const history::TRowChange& row : undone) {
    if (!SameName(row.table, "tree")) continue;
    if (row.after) {
      const std::optional<std::string> id = NodeId(*row.after);
      // For example, "A0102" has parent "A01"; a top-level id of three characters has no parent to
      // check.
      if (id && id->size() > kTopLevelIdLength) {
        const std::string parent = id->substr(0, id->size() - kChildNumberLength);
        query.Open("select 1 from Tree where id=?", {parent});
        if (query.IsEmpty()) {
          throw history::EUndoRefused("Nothing was undone: " + entry + " would bring back node " + *id +
                                      " without its parent " + parent + ", which is gone since; undo the entry that "
                                      "removed " + parent + " first.");
        }
      }
    } else if (row.before) {
      const std::optional<std::string> id = NodeId(*row.before);
      if (!id) continue;
      // A prefix match excluding the node itself finds any descendant; ordering by id reports the
      // lowest one.
      query.Open("select id from Tree where substr(id,1,length(?))=? and id<>? order by id limit 1", {*id, *id, *id});
      if (!query.IsEmpty()) {
        const std::string below = query.Fields(0).AsString();
        throw history::EUndoRefused("Nothing was undone: " + entry + " would remove node " + *id + " but leave " +
                                    below + " below it, added since; undo the entry that added " + below + " first.");
      }
    }
  }
  // Closed only when nothing was refused; a throw leaves the query open.
  query.Close();
}

}  // namespace vintrel::handlers

#include "handlers/TreeData.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string_view>

#include "handlers/DocumentAction.h"
#include "handlers/JsonString.h"
#include "handlers/KeptRead.h"
#include "handlers/StrToInt.h"
#include "handlers/TreeChangeLock.h"
#include "session/UserSessionUnit.h"
#include "web/HttpReply.h"
#include "web/HttpRequest.h"

namespace vintrel::handlers {

namespace {

constexpr std::size_t kMaxChildNumber = 99;

// Number of characters (UTF-8 code points) of a text.
std::size_t CharacterCount(std::string_view text) {
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// Level of a node from its id: 3 characters for the top level (0), two more
// per level below. An id of the wrong length counts by its level floor (4
// characters: level 0; 6: level 1), a shorter one as top level.
int IdLevel(std::string_view id) {
  const std::size_t length = CharacterCount(id);
  return length <= 3 ? 0 : static_cast<int>((length - 3) / 2);
}

// "A" followed by an even number of digits, at least minDigits of them.
bool IsNodeId(const std::string& id, std::size_t minDigits) {
  if (id.empty() || id[0] != 'A') return false;
  const std::size_t digits = id.size() - 1;
  return digits >= minDigits && digits % 2 == 0 &&
         std::all_of(id.begin() + 1, id.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string ReadTree(const web::TQueryFields&, const TActionCall&) { return BuildTreeJson(); }

std::string AddNode(const web::TQueryFields& fields, const TActionCall&) {
  return AddTreeNode(fields.Values("ID"), fields.Values("Title"));
}

std::string DeleteBranch(const web::TQueryFields& fields, const TActionCall&) {
  DeleteTreeBranch(fields.Values("ID"));
  return {};
}

constexpr TActionRule kTreeChange{
    .changesData = true, .table = TTreeData::kTable, .takesTreeLock = true, .recordedByRoutine = false};

constexpr TDocumentAction<web::TQueryFields> kTreeActions[] = {
    {"", &ReadTree, {}},
    {"Add", &AddNode, kTreeChange},
    {"Del", &DeleteBranch, kTreeChange},
};

}  // namespace

TTreeData::TTreeData() { FileMustExist = false; }

bool TTreeData::ExecuteLoggedIn(web::THttpRequest& request, web::THttpReply& reply, const std::string&,
                                web::TIWApplication&, web::TStrings&) {
  reply.ContentType = "text/html; charset=UTF-8";
  const auto& fields = request.QueryFields();
  const std::string action = fields.Values("Action");
  const auto* row = FindAction(kTreeActions, action);
  if (row == nullptr) return true;
  if (row->rule.changesData) {
    reply.WriteString(RunAction(kDocument, *row, action, fields, request, reply, Counters()));
    return true;
  }
  // The whole tree: the same for every session while the file is unchanged.
  std::string key(kDocument);
  AppendKeyField(key, action);
  TKeptRead read(KeptReplies(), std::move(key), request, reply);
  if (read.Served()) return true;
  reply.WriteString(RunAction(kDocument, *row, action, fields, request, reply, Counters()));
  read.Ticket();
  return true;
}

std::string BuildTreeJson() {
  auto& query = session::CurrentUserSession()->FDQuery1;
  query.Open("select*from Tree order by id");

  // Rows come in id order, which is pre-order for a well-formed table. A node
  // stays open until the next row shows whether it has children. A row more
  // than one level below the previous one is nested one level below it, so
  // the text stays valid JSON for any content of the table.
  const int rowCount = query.RecordCount();
  // Sized once for the whole reply: the values plus the fixed text of a
  // node (its members, brackets and the closing of its level).
  constexpr std::size_t kNodeOverhead = 48;
  std::string text;
  text.reserve(query.ValueBytes() + static_cast<std::size_t>(rowCount) * kNodeOverhead + 2);
  text.push_back('[');
  int previousLevel = -1;  // no row yet
  // Views of the current row's values; the scratch strings hold values
  // that are not stored as text.
  std::string idScratch;
  std::string titleScratch;
  for (int row = 0; row < rowCount; ++row, query.Next()) {
    const std::string_view id = query.Fields(0).AsStringView(idScratch);
    const std::string_view title = query.Fields(1).AsStringView(titleScratch);
    const int level = std::min(IdLevel(id), previousLevel + 1);
    if (previousLevel >= 0) {
      if (level > previousLevel) {
        text.append(",\"state\":\"closed\",\"children\":[");
      } else {
        text.push_back('}');
        for (int up = previousLevel - level; up > 0; --up) text.append("]}");
        text.push_back(',');
      }
    }
    text.append("{\"id\":");
    AppendJsonString(text, id);
    text.append(",\"text\":");
    AppendJsonString(text, title);
    previousLevel = level;
  }
  if (previousLevel >= 0) {
    text.push_back('}');
    for (int up = previousLevel; up > 0; --up) text.append("]}");
  }
  text.push_back(']');
  // The whole table was read: an idle session keeps no copy of it.
  query.Close();
  return text;
}

std::string AddTreeNode(const std::string& id, const std::string& title) {
  // Only well-formed parents: this also keeps LIKE wildcards out of the
  // child pattern below.
  if (!IsNodeId(id, 0)) {
    throw std::runtime_error("'" + id + "' is not a valid parent id: \"A\" followed by an even number of digits");
  }
  auto& query = session::CurrentUserSession()->FDQuery1;
  const std::lock_guard lock(TreeChangeMutex());

  if (id != "A") {
    query.Open("select*from Tree where id=?", {id});
    if (query.IsEmpty()) throw std::runtime_error("Node '" + id + "' does not exist");
  }

  // Ordered, so the last row is the child with the highest number.
  query.Open("select*from Tree where id like ? order by id", {id + "__"});
  std::string newId;
  if (query.IsEmpty()) {
    newId = id + "01";
  } else {
    query.Last();
    const std::string lastChild = query.FieldByName("id").AsString();
    const std::string digits = lastChild.substr(std::min<std::size_t>(1, lastChild.size()));
    const std::int64_t next = static_cast<std::int64_t>(StrToInt(digits)) + 1;
    if (digits.size() >= 2 && digits.substr(digits.size() - 2) == std::to_string(kMaxChildNumber)) {
      throw std::runtime_error(id == "A" ? "The top level already has a node numbered 99; no further node can be added"
                                         : "'" + id + "' already has a child numbered 99; no further child can be added");
    }
    newId = std::to_string(next);
    if (newId.size() < digits.size()) newId.insert(0, digits.size() - newId.size(), '0');
    newId.insert(0, "A");
  }

  query.SetSQL("insert into Tree values(?,?)", {newId, title});
  query.ExecSQL();
  return newId;
}

void DeleteTreeBranch(const std::string& id) {
  // A node id only: an empty id or LIKE wildcards would reach far beyond one
  // branch (an empty id would empty the table).
  if (!IsNodeId(id, 2)) {
    throw std::runtime_error("'" + id + "' is not a valid node id: \"A\" followed by 2, 4, 6... digits");
  }
  // The branch is every id that begins with id, compared exactly.
  const std::lock_guard lock(TreeChangeMutex());
  session::CurrentUserSession()->sqlcon.ExecSQL("delete from Tree where substr(id,1,length(?))=?", {id, id});
}

}  // namespace vintrel::handlers

#include "handlers/MyGridData.h"

#include <cstdint>
#include <stdexcept>
#include <vector>

#include "handlers/DocumentAction.h"
#include "handlers/JsonString.h"
#include "handlers/KeptRead.h"
#include "handlers/NumberParam.h"
#include "handlers/RowData.h"
#include "handlers/StrToInt.h"
#include "session/UserSessionUnit.h"
#include "web/HttpReply.h"
#include "web/HttpRequest.h"
#include "web/Limits.h"

namespace vintrel::handlers {

namespace {

constexpr char kChangeDone[] = "完成！";
constexpr char kRowIndent[] = "\r\n    ";
constexpr char kMemberIndent[] = "\r\n        ";

// The last two values of a row are the table's two numeric columns.
constexpr std::size_t kBareValueCount = 2;

// Binds the values of a row: text for all but the last two, numbers for
// those (a value that is no number fails here, before anything runs).
db::TFDParam RowValueParam(const std::vector<std::string>& values, std::size_t index) {
  if (index + kBareValueCount >= values.size()) return NumberParam(values[index]);
  return values[index];
}

// What every action reads of the request: the checked page and row count.
struct TGridInput {
  const web::TQueryFields& fields;
  std::int64_t offset;
  std::int32_t rows;
};

// The page of products that the clause selects. A long one is built on the
// costly-work threads, the session still locked and bound.
std::string ProductPage(std::string clause, db::TFDParams params, std::int32_t rows, web::THttpReply& reply) {
  if (rows >= 0 && rows <= web::kMaxGridRowsOnIoThread) return ProductRowsToJson(clause, params);
  reply.CostlyStep = [clause = std::move(clause), params = std::move(params)](web::THttpReply& longReply) {
    longReply.WriteString(ProductRowsToJson(clause, params));
  };
  return {};
}

// The products of a category: type ids beginning with "id".
std::string ProductsOfCategory(const TGridInput& input, const TActionCall& call) {
  std::string id = input.fields.Values("id");
  if (id.empty()) return {};
  id.push_back('%');
  return ProductPage("p_tid like ? limit ?,?", {std::move(id), input.offset, std::int64_t{input.rows}}, input.rows,
                     call.Reply());
}

// The products whose code begins with "id" and whose name with "p_name".
std::string ProductsByCodeAndName(const TGridInput& input, const TActionCall& call) {
  return ProductPage("codeID like ? and p_name like ? limit ?,?",
                     {input.fields.Values("id") + "%", input.fields.Values("p_name") + "%", input.offset,
                      std::int64_t{input.rows}},
                     input.rows, call.Reply());
}

std::string ChangeProduct(const TGridInput& input, const TActionCall& call) {
  return ApplyProductChange(std::string(call.Action()), input.fields.Values("id"), input.fields.Values("Rowdata"));
}

constexpr TActionRule kProductChange{
    .changesData = true, .table = TMyGridData::kTable, .takesTreeLock = false, .recordedByRoutine = false};

constexpr TDocumentAction<TGridInput> kGridActions[] = {
    {"Q_ID", &ProductsOfCategory, {}},
    {"Q_DN", &ProductsByCodeAndName, {}},
    {"delete", &ChangeProduct, kProductChange},
    {"update", &ChangeProduct, kProductChange},
    {"insert into", &ChangeProduct, kProductChange},
};
constexpr TDocumentAction<TGridInput> kUnlistedChange{"", &ChangeProduct, kProductChange};

}  // namespace

TMyGridData::TMyGridData() { FileMustExist = false; }

bool TMyGridData::ExecuteLoggedIn(web::THttpRequest& request, web::THttpReply& reply, const std::string&,
                                  web::TIWApplication&, web::TStrings&) {
  reply.ContentType = "text/html; charset=UTF-8";
  const auto& fields = request.QueryFields();
  const std::string action = fields.Values("Action");
  std::string pageText = fields.Values("page");
  std::string rowsText = fields.Values("rows");
  if (pageText.empty()) pageText = "1";
  if (rowsText.empty()) rowsText = "10";
  // Checked on every request, whatever the action: a bad value fails them all.
  const std::int32_t page = StrToInt(pageText);
  const std::int32_t rows = StrToInt(rowsText);
  // 64 bits hold every product of two 32-bit values. A negative offset reads
  // as the first page, a negative row count as no upper bound.
  const TGridInput input{fields, (static_cast<std::int64_t>(page) - 1) * rows, rows};

  const auto* row = FindAction(kGridActions, action);
  // Any other action not beginning with "Q" is taken for a change, so that
  // it is refused from another site before ApplyProductChange names it
  // unknown.
  if (row == nullptr && !action.empty() && action[0] != 'Q') row = &kUnlistedChange;
  if (row == nullptr) return true;
  // A page built on the costly-work threads is not kept.
  if (row->rule.changesData || rows < 0 || rows > web::kMaxGridRowsOnIoThread) {
    reply.WriteString(RunAction(kDocument, *row, action, input, request, reply, Counters()));
    return true;
  }
  // The fields the query reads, as it reads them: not the request's other
  // fields (the grid adds a time stamp and sort fields to each request).
  std::string key(kDocument);
  AppendKeyField(key, action);
  AppendKeyField(key, fields.Values("id"));
  if (action == "Q_DN") AppendKeyField(key, fields.Values("p_name"));
  AppendKeyField(key, std::to_string(page));
  AppendKeyField(key, std::to_string(rows));
  TKeptRead read(KeptReplies(), std::move(key), request, reply);
  if (read.Served()) return true;
  reply.WriteString(RunAction(kDocument, *row, action, input, request, reply, Counters()));
  read.Ticket();
  return true;
}

std::string ProductRowsToJson(const std::string& clause, const db::TFDParams& params) {
  auto& query = session::CurrentUserSession()->FDQuery1;
  query.Open("select*from product where " + clause, params);
  const int rowCount = query.RecordCount();
  if (rowCount == 0) return "{\"total\":0,\"rows\":null}";

  // Each member's line break, indentation, quoted name and ":" are the same
  // on every row: build them once.
  const std::size_t columnCount = query.FieldCount();
  std::vector<std::string> memberPrefixes(columnCount);
  for (std::size_t column = 0; column < columnCount; ++column) {
    memberPrefixes[column] = kMemberIndent;
    AppendJsonString(memberPrefixes[column], query.Fields(column).DisplayName());
    memberPrefixes[column].push_back(':');
  }

  // Sized once: the stored text, each row's member names and punctuation,
  // and room for the numbers written as text.
  std::size_t rowOverhead = 2 * (sizeof kRowIndent - 1) + 4;
  for (const std::string& prefix : memberPrefixes) rowOverhead += prefix.size() + 3;
  std::string text;
  text.reserve(32 + query.ValueBytes() + static_cast<std::size_t>(rowCount) * (rowOverhead + 16 * columnCount));
  text.append("{\"total\":").append(std::to_string(rowCount)).append(",\"rows\":[");
  std::string scratch;  // text of a value not stored as text; reused, so no allocation per value
  for (int row = 0; row < rowCount; ++row, query.Next()) {
    if (row > 0) text.push_back(',');
    text.append(kRowIndent).push_back('{');
    for (std::size_t column = 0; column < columnCount; ++column) {
      if (column > 0) text.push_back(',');
      text.append(memberPrefixes[column]);
      AppendJsonString(text, query.Fields(column).AsStringView(scratch));
    }
    text.append(kRowIndent).push_back('}');
  }
  text.append("]}");
  // A page may hold the whole table (rows=-1): an idle session keeps no copy.
  query.Close();
  return text;
}

std::string ApplyProductChange(const std::string& action, const std::string& id, const std::string& rowData) {
  auto& userSession = *session::CurrentUserSession();
  std::string statement;
  db::TFDParams params;

  if (action == "delete") {
    statement = std::string("delete from product where ") + kProductWithCode;
    params = {id, id};
  } else if (action == "update") {
    const std::vector<std::string> values = SplitRowData(rowData);
    std::vector<std::string> columns;
    userSession.sqlcon.GetFieldNames("", "", "product", "", columns);
    // A value without a column fails before any value is looked at.
    if (values.size() > columns.size()) {
      throw std::runtime_error("List index out of bounds (" + std::to_string(columns.size()) + ")");
    }
    std::string assignments;
    for (std::size_t i = 0; i < values.size(); ++i) {
      if (i > 0) assignments.push_back(',');
      assignments.append(columns[i]).append("=?");
      params.push_back(RowValueParam(values, i));
    }
    statement = "update product set " + assignments + " where " + kProductWithCode;
    params.push_back(id);
    params.push_back(id);
  } else if (action == "insert into") {
    const std::vector<std::string> values = SplitRowData(rowData);
    std::string placeholders;
    for (std::size_t i = 0; i < values.size(); ++i) {
      if (i > 0) placeholders.push_back(',');
      placeholders.push_back('?');
      params.push_back(RowValueParam(values, i));
    }
    statement = "insert into product values(" + placeholders + ")";
  } else {
    // Nothing to run: refuse rather than answer success for no change.
    throw std::runtime_error("Unknown action: " + action);
  }

  auto& query = userSession.FDQuery1;
  query.SetSQL(statement, params);
  query.ExecSQL();
  return kChangeDone;
}

}  // namespace vintrel::handlers

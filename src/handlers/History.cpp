#include "handlers/History.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "db/FDException.h"
#include "handlers/ChangeRecording.h"
#include "handlers/DocumentAction.h"
#include "handlers/HistoryJson.h"
#include "handlers/JsonString.h"
#include "handlers/MyGridData.h"
#include "handlers/TreeData.h"
#include "handlers/TreeUndoCheck.h"
#include "history/HistoryReader.h"
#include "history/Undo.h"
#include "session/UserSessionUnit.h"
#include "text/WholeNumber.h"
#include "web/Errors.h"
#include "web/HttpReply.h"
#include "web/HttpRequest.h"

namespace vintrel::handlers {

namespace {

constexpr int kBadRequest = 400;
constexpr int kNotFound = 404;
constexpr int kConflict = 409;
constexpr int kServerError = 500;
constexpr int kUnavailable = 503;

// A whole number from minimum to maximum, or 400 naming the field.
std::int64_t WholeNumber(const std::string& field, const std::string& text, std::int64_t fallback,
                         std::int64_t minimum, std::int64_t maximum) {
  if (text.empty()) return fallback;
  const std::optional<std::int64_t> value = text::ParseWholeNumber<std::int64_t>(text);
  if (!value || *value < minimum || *value > maximum) {
    throw web::EHttpStatusError(kBadRequest, "\"" + field + "\" must be a whole number from " +
                                                 std::to_string(minimum) + " to " + std::to_string(maximum) +
                                                 ", not '" + text + "'.");
  }
  return *value;
}

constexpr std::int64_t kMaxId = std::numeric_limits<std::int64_t>::max();

std::string ListEntries(const web::TQueryFields& fields, const TActionCall&) {
  const std::int64_t rows =
      WholeNumber("rows", fields.Values("rows"), THistoryData::kDefaultHistoryRows, 1, THistoryData::kMaxHistoryRows);
  // Bounded so that the offset stays a 64-bit number.
  const std::int64_t page = WholeNumber("page", fields.Values("page"), 1, 1, kMaxId / THistoryData::kMaxHistoryRows);
  const std::string code = fields.Values("code");
  const std::string node = fields.Values("node");
  if (!code.empty() && !node.empty()) {
    throw web::EHttpStatusError(kBadRequest, "Give \"code\" or \"node\", not both.");
  }
  history::THistoryFilter filter;
  if (!code.empty()) filter = {TMyGridData::kTable, code};
  if (!node.empty()) filter = {TTreeData::kTable, node};
  auto& connection = session::CurrentUserSession()->sqlcon;
  const history::THistoryPage result = history::ReadHistory(connection.Db(), filter, (page - 1) * rows, rows);
  return HistoryPageJson(result, page, rows);
}

std::string UndoEntry(const web::TQueryFields& fields, const TActionCall& call) {
  const std::string idText = fields.Values("id");
  if (idText.empty()) throw web::EHttpStatusError(kBadRequest, "\"id\" must name the entry to undo.");
  const std::int64_t id = WholeNumber("id", idText, 0, 1, kMaxId);
  try {
    const std::int64_t entry =
        history::UndoEntry(CurrentRecorder(), id, call.ChangeContext(), &RefuseUndoThatBreaksTheTree);
    call.Counters().CountUndo(web::TUndoOutcome::Done);
    call.Counters().CountHistoryEntry();
    return "{\"undone\":" + std::to_string(id) + ",\"entry\":" + std::to_string(entry) + "}";
  } catch (const history::EUnknownEntry& error) {
    throw web::EHttpStatusError(kNotFound, error.what());
  } catch (const history::EUndoRefused& error) {
    call.Counters().CountUndo(web::TUndoOutcome::Refused);
    throw web::EHttpStatusError(kConflict, error.what());
  }
}

// An undo records itself: history::UndoEntry names the entry's table and
// which entry it undoes. It takes no tree lock: its write transaction keeps
// it apart from other changes (one that collides with another session's
// answers "database is locked", which the front end sends again).
constexpr TDocumentAction<web::TQueryFields> kHistoryActions[] = {
    {"", &ListEntries, {}},
    {"undo", &UndoEntry, {.changesData = true, .table = "", .takesTreeLock = false, .recordedByRoutine = true}},
};

std::string Answer(const web::THttpRequest& request, web::THttpReply& reply, web::TApplicationCounters& counters) {
  const auto& fields = request.QueryFields();
  const std::string action = fields.Values("Action");
  const auto* row = FindAction(kHistoryActions, action);
  if (row == nullptr) {
    throw web::EHttpStatusError(kBadRequest, "Unknown action '" + action + "': leave it empty to list, or \"undo\".");
  }
  return RunAction(THistoryData::kDocument, *row, action, fields, request, reply, counters);
}

void WriteError(web::THttpReply& reply, int status, std::string_view message) {
  std::string json = "{\"error\":";
  AppendJsonString(json, message);
  json.push_back('}');
  reply.Status = status;
  reply.MutableBody().clear();
  reply.WriteString(std::move(json));
}

}  // namespace

THistoryData::THistoryData() { FileMustExist = false; }

bool THistoryData::ExecuteLoggedIn(web::THttpRequest& request, web::THttpReply& reply, const std::string&,
                                   web::TIWApplication&, web::TStrings&) {
  reply.ContentType = "application/json; charset=UTF-8";
  // A script reads the answer: its errors are JSON too, with their status,
  // not the error page that a person reads.
  try {
    reply.WriteString(Answer(request, reply, Counters()));
  } catch (const web::EHttpStatusError& error) {
    WriteError(reply, error.Status(), error.what());
  } catch (const db::EDatabaseUnavailable& error) {
    // Nothing was done and the same request may succeed in a moment, as the
    // documents' error page says with the same status.
    Counters().CountSqlError(kDocument, false);
    WriteError(reply, kUnavailable, error.what());
  } catch (const db::EFDException& error) {
    // Answered here, so the dispatcher never sees it: counted here.
    const bool locked = std::string_view(error.what()).find("database is locked") != std::string_view::npos;
    Counters().CountSqlError(kDocument, locked);
    WriteError(reply, kServerError, error.what());
  } catch (const std::exception& error) {
    WriteError(reply, kServerError, error.what());
  }
  return true;
}

}  // namespace vintrel::handlers

#pragma once

#include <string>

#include "db/FDParam.h"
#include "handlers/LoginRequiredContent.h"

namespace vintrel::handlers {

// "GridData.php": "Q_ID" and "Q_DN" answer a page of the product table as
// the grid text; an "Action" not beginning with "Q" is a change of one row
// (ApplyProductChange) through the change step (DocumentAction.h: refused
// from another site, recorded). "page" and "rows" are checked on every
// request. Serves only a session that has logged in.
// The class keeps the name the application's other parts know it by (a
// contract), though the route it serves is GridData.php.
// Thread safety: stateless; any request thread may call DoExecute, with its
// session bound to the thread.
class TMyGridData : public TLoginRequiredContent {
 public:
  // The route's name, and the table its changes touch.
  static constexpr char kDocument[] = "GridData.php";
  static constexpr char kTable[] = "product";

  TMyGridData();

 protected:
  bool ExecuteLoggedIn(web::THttpRequest& request, web::THttpReply& reply, const std::string& pathName,
                       web::TIWApplication& session, web::TStrings& params) override;
};

// The routines below work on the current request's session
// (session::CurrentUserSession) and are called inside a request only.

// Runs "select*from product where " + clause with params bound to the
// clause's "?" placeholders and returns the grid text:
// {"total":N,"rows":R}, R "null" for no row, else one object per row with
// every column as a JSON string, laid out with CR LF and 4/8 spaces.
std::string ProductRowsToJson(const std::string& clause, const db::TFDParams& params);

// Performs "delete" (the row(s) with codeID id), "update" (the first columns
// of the row(s) with codeID id, from rowData) or "insert into" (a row from
// rowData) and returns "完成！". rowData holds the values separated by ",";
// the last two are numbers, the others text. Any other action fails.
std::string ApplyProductChange(const std::string& action, const std::string& id, const std::string& rowData);

// How "delete" and "update" find their rows: codeID equal to the id as given
// (bound to both placeholders). The case-insensitive term matches no other
// row than the exact one does; it is there so that SQLite can find the row
// through a case-insensitive index on codeID (as the searches use) instead of
// reading the whole table, and the exact term through an exact one.
inline constexpr char kProductWithCode[] = "codeID=? collate nocase and codeID=?";

}  // namespace vintrel::handlers

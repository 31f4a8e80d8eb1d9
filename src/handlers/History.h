#pragma once

#include <string>

#include "handlers/LoginRequiredContent.h"

namespace vintrel::handlers {

// "History.php": the change history of the documents, as JSON.
// With an empty "Action": the latest entries, newest first, paged by
// "page" (from 1) and "rows" (1 to kMaxHistoryRows), optionally only those
// touching the product "code" or the tree node "node". With "Action"
// "undo": restores the before-images of the entry "id" as one recorded
// change (through the change step of DocumentAction.h: refused from another
// site) and answers {"undone":id,"entry":new}.
// Bad input answers 400, an unknown entry 404, a row changed since the
// entry or an undo that would leave a tree node without its parent 409, an
// undo from another site 403, any other failure 500; none of them changes
// anything, and each answers {"error":"<sentence>"} as JSON. Serves only a
// session that has logged in (the login gate's 403 is the error page, as
// for the other documents).
// Thread safety: stateless; any request thread may call DoExecute, with its
// session bound to the thread.
class THistoryData : public TLoginRequiredContent {
 public:
  // The route's name.
  static constexpr char kDocument[] = "History.php";
  static constexpr int kDefaultHistoryRows = 20;
  static constexpr int kMaxHistoryRows = 500;

  THistoryData();

 protected:
  bool ExecuteLoggedIn(web::THttpRequest& request, web::THttpReply& reply, const std::string& pathName,
                       web::TIWApplication& session, web::TStrings& params) override;
};

}  // namespace vintrel::handlers

/*
 * Refuses any request from a session with no login_user before the document's own work runs.
 */
#include "handlers/LoginRequiredContent.h"

#include "session/UserSessionUnit.h"
#include "web/Errors.h"

namespace vintrel::handlers {

bool TLoginRequiredContent::Execute(web::THttpRequest& request, web::THttpReply& reply, const std::string& pathName,
                                    web::TIWApplication& session, web::TStrings& params) {
  if (session::CurrentUserSession()->login_user.empty()) {
    throw web::EHttpStatusError(403, "Login required.");
  }
  return ExecuteLoggedIn(request, reply, pathName, session, params);
}

}  // namespace vintrel::handlers

/*
 * Builds a change's history context from the request and the current user session, and returns
 * that session's recorder. Both dereference session::CurrentUserSession() without a check.
 */
#include "handlers/ChangeRecording.h"

#include "session/UserSessionUnit.h"

namespace vintrel::handlers {

history::TChangeContext ChangeContextOf(const web::THttpRequest& request, std::string_view document,
                                        std::string_view action, std::string_view table) {
  history::TChangeContext context;
  context.user = session::CurrentUserSession()->login_user;
  context.client = request.ClientAddress();
  context.document = document;
  context.action = action;
  context.table = table;
  return context;
}

history::TChangeRecorder& CurrentRecorder() { return session::CurrentUserSession()->history; }

}  // namespace vintrel::handlers

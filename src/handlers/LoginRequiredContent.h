#pragma once

#include <string>

#include "web/ContentBase.h"

namespace vintrel::handlers {

// Base of the documents that serve only a session that has logged in. Its
// execution method checks the session's login_user before anything else and
// refuses with status 403 "Login required." (web::EHttpStatusError) when it
// is empty; only then does the document's own ExecuteLoggedIn run, so a
// refused request reads and changes nothing.
// Thread safety: stateless; any request thread may call DoExecute, with its
// session bound to the thread (web::TSessionBinding).
class TLoginRequiredContent : public web::TContentBase {
 protected:
  bool Execute(web::THttpRequest& request, web::THttpReply& reply, const std::string& pathName,
               web::TIWApplication& session, web::TStrings& params) final;

  // The document's work, run for a logged-in session only.
  virtual bool ExecuteLoggedIn(web::THttpRequest& request, web::THttpReply& reply, const std::string& pathName,
                               web::TIWApplication& session, web::TStrings& params) = 0;
};

}  // namespace vintrel::handlers

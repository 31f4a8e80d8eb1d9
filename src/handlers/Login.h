#pragma once

#include "web/ContentBase.h"

namespace vintrel::handlers {

// "Login.php": checks "username"/"passw" against the first row of Manage and
// remembers a successful login in the session's login_user; a non-empty
// "iflogin" from a logged-in session prefixes the answer with "1". Open to
// every session (it is how a session logs in).
// Thread safety: stateless; any request thread may call DoExecute, with its
// session bound to the thread.
class TLogin : public web::TContentBase {
 public:
  TLogin();

 protected:
  bool Execute(web::THttpRequest& request, web::THttpReply& reply, const std::string& pathName,
               web::TIWApplication& session, web::TStrings& params) override;
};

}  // namespace vintrel::handlers

#pragma once

#include <string>

#include "db/FDConnection.h"
#include "db/FDQuery.h"
#include "web/UserSessionBase.h"

namespace vintrel::session {

// The per-session data module: one database connection, one query object on
// it, and the user name of the session's last successful login. Created by
// the host for every new session and freed with it.
// Thread safety: used only by the request that holds the session.
class TIWUserSession : public web::TIWUserSessionBase {
 public:
  // owner is unused (always nullptr here); session is the new session.
  TIWUserSession(void* owner, web::TIWApplication* session);
  ~TIWUserSession() override;

  db::TFDConnection sqlcon;  // declared before FDQuery1, which refers to it
  db::TFDQuery FDQuery1;
  std::string login_user;

 private:
  // Completes the connection's parameters with the database file.
  void IWUserSessionBaseCreate();
};

// The data module of the session bound to the calling thread; throws when
// no session is bound.
TIWUserSession* CurrentUserSession();

}  // namespace vintrel::session

#pragma once

#include <string>

#include "db/FDConnection.h"
#include "db/FDQuery.h"
#include "history/ChangeRecorder.h"
#include "web/UserSessionBase.h"

namespace vintrel::session {

// The database file every session opens, below the working directory
// (its connection's parameter spells it "DataBase\\Mydata.db3", which the
// data layer reads alike).
inline constexpr const char* kDatabaseFile = "DataBase/Mydata.db3";

// The per-session data module: one database connection, one query object on
// it, and the user name of the session's last successful login. Created by
// the host for every new session and freed with it; freeing it closes the
// query and the connection, which releases the database file.
// Thread safety: used only by the request that holds the session (which may
// run on a different thread than the previous one).
class TIWUserSession : public web::TIWUserSessionBase {
 public:
  // owner is unused (always nullptr here); session is the new session.
  // Does not connect: the first statement opens the database.
  TIWUserSession(void* owner, web::TIWApplication* session);
  ~TIWUserSession() override;

  db::TFDConnection sqlcon;  // declared before FDQuery1, which refers to it
  db::TFDQuery FDQuery1;
  std::string login_user;
  // Records the changes that the documents make on sqlcon.
  history::TChangeRecorder history{sqlcon};

 private:
  // Completes the connection's parameters with the database file.
  void IWUserSessionBaseCreate();
};

// The data module of the session bound to the calling thread; throws
// std::logic_error when no session (or a session without a TIWUserSession)
// is bound.
TIWUserSession* CurrentUserSession();

}  // namespace vintrel::session

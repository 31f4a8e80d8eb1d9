/*
 * Builds each session's SQLite connection parameters, closes the query before its connection on
 * destruction, and finds the calling thread's session data through the host's binding.
 */
#include "session/UserSessionUnit.h"

#include <stdexcept>

#include "web/Application.h"
#include "web/SessionBinding.h"

namespace vintrel::session {

TIWUserSession::TIWUserSession(void* /*owner*/, web::TIWApplication* session)
    : web::TIWUserSessionBase(session), sqlcon("sqlcon"), FDQuery1("FDQuery1", sqlcon) {
  sqlcon.Params() = {
      "StringFormat=Unicode",
      "LockingMode=Normal",
      "Synchronous=Full",
      "DriverID=SQLite",
  };
  // Must follow the assignment above, which would otherwise drop the database parameter it
  // appends.
  IWUserSessionBaseCreate();
}

TIWUserSession::~TIWUserSession() {
  FDQuery1.Close();
  sqlcon.Close();
}

void TIWUserSession::IWUserSessionBaseCreate() { sqlcon.Params().push_back("Database=DataBase\\Mydata.db3"); }

TIWUserSession* CurrentUserSession() {
  web::TIWApplication* session = web::CurrentSession();
  if (session == nullptr) throw std::logic_error("No session is bound to this thread.");
  // Yields nullptr when Data() holds another type or nothing, reported below.
  auto* data = dynamic_cast<TIWUserSession*>(session->Data());
  if (data == nullptr) throw std::logic_error("The session bound to this thread has no user session data.");
  return data;
}

}  // namespace vintrel::session

#include "handlers/Login.h"

namespace vintrel::handlers {

TLogin::TLogin() { FileMustExist = false; }

bool TLogin::Execute(web::THttpRequest&, web::THttpReply&, const std::string&, web::TIWApplication&, web::TStrings&) {
  return true;
}

}  // namespace vintrel::handlers

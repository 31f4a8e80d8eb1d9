#include "handlers/MyGridData.h"

namespace vintrel::handlers {

TMyGridData::TMyGridData() { FileMustExist = false; }

bool TMyGridData::Execute(web::THttpRequest&, web::THttpReply&, const std::string&, web::TIWApplication&, web::TStrings&) {
  return true;
}

}  // namespace vintrel::handlers

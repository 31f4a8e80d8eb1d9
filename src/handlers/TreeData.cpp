#include "handlers/TreeData.h"

namespace vintrel::handlers {

TTreeData::TTreeData() { FileMustExist = false; }

bool TTreeData::Execute(web::THttpRequest&, web::THttpReply&, const std::string&, web::TIWApplication&, web::TStrings&) {
  return true;
}

}  // namespace vintrel::handlers

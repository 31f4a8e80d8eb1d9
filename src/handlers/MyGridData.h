#pragma once

#include "web/ContentBase.h"

namespace vintrel::handlers {

class TMyGridData : public web::TContentBase {
 public:
  TMyGridData();

 protected:
  bool Execute(web::THttpRequest& request, web::THttpReply& reply, const std::string& pathName,
               web::TIWApplication& session, web::TStrings& params) override;
};

}  // namespace vintrel::handlers

#pragma once

#include "web/ContentBase.h"

namespace vintrel::handlers {

class TLogin : public web::TContentBase {
 public:
  TLogin();

 protected:
  bool Execute(web::THttpRequest& request, web::THttpReply& reply, const std::string& pathName,
               web::TIWApplication& session, web::TStrings& params) override;
};

}  // namespace vintrel::handlers

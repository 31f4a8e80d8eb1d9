#pragma once

#include "web/ContentBase.h"

namespace vintrel::handlers {

class TTreeData : public web::TContentBase {
 public:
  TTreeData();

 protected:
  bool Execute(web::THttpRequest& request, web::THttpReply& reply, const std::string& pathName,
               web::TIWApplication& session, web::TStrings& params) override;
};

}  // namespace vintrel::handlers

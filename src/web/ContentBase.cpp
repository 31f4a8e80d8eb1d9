/*
 * Runs the check shared by every handler before its own Execute, and by default asks for no HTTP
 * authentication.
 */
#include "web/ContentBase.h"

#include <filesystem>

namespace vintrel::web {

bool TContentBase::DoExecute(THttpRequest& request, THttpReply& reply, const std::string& pathName,
                             TIWApplication& session, TStrings& params) {
  if (FileMustExist) {
    // The error code keeps is_regular_file from throwing, so an unreadable path counts as missing
    // and gets false.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(pathName, ec)) return false;
  }
  return Execute(request, reply, pathName, session, params);
}

bool TContentBase::RequestAuth(const THttpRequest&) { return true; }

}  // namespace vintrel::web

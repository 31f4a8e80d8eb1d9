/*
 * Wraps a read whose reply the server may keep. The constructor either serves a kept reply or
 * holds the session connection's read transaction. Ticket then ends the hold and, when the reply
 * qualifies, stamps it with the version of the data the read saw.
 */
#include "handlers/KeptRead.h"

#include <utility>

#include "session/UserSessionUnit.h"

namespace vintrel::handlers {

void AppendKeyField(std::string& key, std::string_view value) {
  // The length prefix keeps fields apart: "ab","c" gives "2:ab1:c" while "a","bc" gives "1:a2:bc".
  key.append(std::to_string(value.size())).push_back(':');
  key.append(value);
}

TKeptRead::TKeptRead(web::TKeptReplies& kept, std::string key, const web::THttpRequest& request,
                     web::THttpReply& reply)
    : reply_(reply), key_(std::move(key)) {
  // With keeping disabled nothing is held, so Ticket later finds no hold and does nothing.
  if (!kept.Enabled()) return;
  db::TFDConnection& connection = session::CurrentUserSession()->sqlcon;
  databasePath_ = connection.DatabasePath();
  // A connection without a file path has no version to compare, so the read runs without a hold
  // and nothing is kept.
  if (databasePath_.empty()) return;
  served_ = kept.Serve(request, databasePath_, key_, reply_);
  if (!served_) hold_.emplace(connection);
}

void TKeptRead::Ticket() {
  if (!hold_) return;
  // Released before anything else, so the read transaction ends even when no ticket is given.
  hold_->Release();
  const std::optional<db::TFileVersion>& version = hold_->Version();
  // A reply whose work was deferred to CostlyStep is not finished here, so only a finished 200
  // reply is kept.
  if (!version || reply_.Status != 200 || reply_.CostlyStep) return;
  reply_.KeepTicket = web::TKeepTicket{
      std::move(databasePath_), std::move(key_),
      web::TDataVersion{version->Device, version->Inode, version->ChangeTimeNanoseconds, version->ChangeCounter}};
}

}  // namespace vintrel::handlers

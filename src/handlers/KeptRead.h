#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "db/ReadTransactionHold.h"
#include "web/HttpReply.h"
#include "web/HttpRequest.h"
#include "web/KeptReplies.h"

namespace vintrel::handlers {

// Adds one field's value to a kept reply's key, so that no two lists of
// values make the same key (its length goes first).
void AppendKeyField(std::string& key, std::string_view value);

// The step around a read whose reply the server may keep
// (web::TKeptReplies), on the current request's session: on construction
// it serves a reply kept for the key when the database file is unchanged
// since it was made (Served); otherwise it holds the session connection's
// read transaction (db::TReadTransactionHold) while the read runs, and
// Ticket, after the read, ends the hold and gives the reply its ticket with
// the version of the data the read saw. Leaving without Ticket (the read
// failed) ends the hold and keeps nothing.
// key: the document and the fields the read uses, as it uses them.
// Thread safety: one request's; its thread only.
class TKeptRead {
 public:
  TKeptRead(web::TKeptReplies& kept, std::string key, const web::THttpRequest& request, web::THttpReply& reply);
  TKeptRead(const TKeptRead&) = delete;
  TKeptRead& operator=(const TKeptRead&) = delete;

  bool Served() const { return served_; }
  void Ticket();

 private:
  web::THttpReply& reply_;
  std::string databasePath_;
  std::string key_;
  bool served_ = false;
  std::optional<db::TReadTransactionHold> hold_;
};

}  // namespace vintrel::handlers

#pragma once

#include <string>

namespace vintrel::web {

class THttpRequest;
class THttpReply;

// The replies of read documents that the server keeps while the database
// file is unchanged, as a handler sees them: before it runs a read it asks
// for a kept reply of the same key; after, it gives its reply a ticket
// (THttpReply::KeepTicket) and the server keeps it once completed. The host
// gives the route table its own (THandlers::SetKeptReplies); until then, and
// when the server keeps none, nothing is kept.
// Thread safety: any request thread, many at once.
class TKeptReplies {
 public:
  virtual ~TKeptReplies() = default;

  // Whether replies may be kept at all; when not, a read runs as it is.
  virtual bool Enabled() const noexcept = 0;
  // Fills the reply (content type, body, the headers kept with it) from a
  // reply kept for the key of a read of databasePath, made from the data
  // the file holds now; false when there is none.
  virtual bool Serve(const THttpRequest& request, const std::string& databasePath, const std::string& key,
                     THttpReply& reply) = 0;

  // Keeps nothing.
  static TKeptReplies& None() noexcept;
};

}  // namespace vintrel::web

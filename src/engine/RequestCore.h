#pragma once

#include <functional>
#include <string_view>

#include "web/HttpReply.h"
#include "web/HttpRequest.h"

namespace vintrel::engine {

// What the transport hands each parsed request to: the server's core, which
// the program composes (the dispatcher). The engine knows it only by this.
// Thread safety: as the core's; Dispatch is called from every I/O thread.
class TRequestCore {
 public:
  using TReplySink = std::function<void(web::THttpReply)>;

  virtual ~TRequestCore() = default;

  // Takes a parsed request; the sink gets its completed reply exactly once,
  // on any thread, or is dropped uncalled when not even an error reply can
  // be made (the connection then closes).
  virtual void Dispatch(web::THttpRequest request, TReplySink sink) = 0;
  // A completed reply for a request refused before it reached the core (a
  // broken or oversized request, a reply too large for the budget).
  virtual web::THttpReply RefusalReply(int status, std::string_view message) const = 0;
};

}  // namespace vintrel::engine

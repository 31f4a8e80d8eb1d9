#pragma once

#include <string>

#include "web/HttpReply.h"
#include "web/HttpRequest.h"
#include "dispatch/ServerSettings.h"

namespace vintrel::dispatch {

// What the reply does with the session cookie.
struct TCookieAction {
  enum class TKind { None, Set, Remove };
  TKind Kind = TKind::None;
  std::string SessionId;  // for Set
  int TrackId = 1;

  static TCookieAction None() { return {}; }
  static TCookieAction Set(std::string sessionId, int trackId) {
    return {TKind::Set, std::move(sessionId), trackId};
  }
  static TCookieAction Remove() { return {TKind::Remove, {}, 1}; }
};

// Completes a reply before it is sent: no-cache headers unless caching is
// allowed, the session cookie, compression, the browser protection headers
// (BrowserProtection.h), "Content-Length" (none on a 304) and
// "Connection: close"; the body of a HEAD reply is dropped after its length
// is set.
// Thread safety: any thread.
void CompleteReply(const web::THttpRequest& request, web::THttpReply& reply, const TServerSettings& settings,
                   const TCookieAction& cookie);

}  // namespace vintrel::dispatch

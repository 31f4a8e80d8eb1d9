#include "dispatch/ReplyCompletion.h"

#include "dispatch/reply/BrowserProtection.h"
#include "dispatch/reply/ReplyCompression.h"
#include "dispatch/request/SessionCookie.h"

namespace vintrel::dispatch {

void CompleteReply(const web::THttpRequest& request, web::THttpReply& reply, const TServerSettings& settings,
                   const TCookieAction& cookie) {
  if (!reply.AllowCaching) {
    reply.SetHeader("Cache-Control", "no-cache");
    reply.SetHeader("Pragma", "no-cache");
  }
  switch (cookie.Kind) {
    case TCookieAction::TKind::Set:
      reply.Headers.emplace_back("Set-Cookie",
                                 SessionCookieValue(settings.SessionCookieName(), cookie.SessionId, cookie.TrackId));
      break;
    case TCookieAction::TKind::Remove:
      reply.Headers.emplace_back("Set-Cookie", SessionCookieRemovalValue(settings.SessionCookieName()));
      break;
    case TCookieAction::TKind::None:
      break;
  }
  CompressReplyIfWorthIt(request, reply, settings.CompressionEnabled, settings.CompressionMinimumSize);
  if (reply.Status != 304 && !reply.ContentType.empty()) reply.SetHeader("Content-Type", reply.ContentType);
  AddBrowserProtectionHeaders(reply);
  // A 304 may carry no Content-Length unless it equals the full reply's: it carries none.
  if (reply.Status != 304) reply.SetHeader("Content-Length", std::to_string(reply.Body().size()));
  // One request per connection: every reply closes it.
  reply.SetHeader("Connection", "close");
  // A HEAD reply keeps its Content-Length but sends no body bytes.
  if (request.Method == "HEAD") reply.MutableBody().clear();
}

}  // namespace vintrel::dispatch

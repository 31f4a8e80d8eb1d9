#pragma once

#include <string>
#include <string_view>

#include "web/HttpRequest.h"

namespace vintrel::dispatch {

// The session id named by the request's session cookie (the cookie value up
// to its first "_"), or "" when the request has none.
// Thread safety: pure functions; any thread.
std::string SessionIdFromCookie(const web::THttpRequest& request, std::string_view cookieName);

// "Set-Cookie" values that set and remove the session cookie. HttpOnly and
// SameSite=Lax keep the id out of scripts and cross-site posts.
std::string SessionCookieValue(std::string_view cookieName, std::string_view sessionId, int trackId);
std::string SessionCookieRemovalValue(std::string_view cookieName);

}  // namespace vintrel::dispatch

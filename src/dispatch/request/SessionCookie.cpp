/*
 * Reads the session id back from a request's Cookie headers and builds the Set-Cookie values that
 * set and remove the cookie. The value written is "name=id_track", so reading cuts the value at
 * its first "_" and returns only the id.
 */
#include "dispatch/request/SessionCookie.h"

#include "text/TextUtil.h"

namespace vintrel::dispatch {

using text::EqualsIgnoreCase;

std::string SessionIdFromCookie(const web::THttpRequest& request, std::string_view cookieName) {
  for (const auto& [name, value] : request.Headers) {
    if (!EqualsIgnoreCase(name, "Cookie")) continue;
    std::string_view rest = value;
    while (!rest.empty()) {
      const auto semicolon = rest.find(';');
      const std::string_view pair = text::TrimSpaces(rest.substr(0, semicolon));
      rest = semicolon == std::string_view::npos ? std::string_view{} : rest.substr(semicolon + 1);
      const auto eq = pair.find('=');
      // Pieces without "=" and pairs with another name are skipped; the first pair that matches
      // ends the search, even when its value is empty.
      if (eq == std::string_view::npos || text::TrimSpaces(pair.substr(0, eq)) != cookieName) continue;
      const std::string_view cookieValue = text::Unquoted(text::TrimSpaces(pair.substr(eq + 1)));
      // For sid="ab_3" this gives "ab"; a value with no "_" comes back whole.
      return std::string(cookieValue.substr(0, cookieValue.find('_')));
    }
  }
  return {};
}

std::string SessionCookieValue(std::string_view cookieName, std::string_view sessionId, int trackId) {
  return std::string(cookieName) + "=" + std::string(sessionId) + "_" + std::to_string(trackId) +
         "; Path=/; HttpOnly; SameSite=Lax";
}

std::string SessionCookieRemovalValue(std::string_view cookieName) {
  return std::string(cookieName) + "=; Path=/; Expires=Thu, 01 Jan 1970 00:00:01 GMT; HttpOnly; SameSite=Lax";
}

}  // namespace vintrel::dispatch

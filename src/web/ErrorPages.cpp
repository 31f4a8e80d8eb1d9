/*
 * Builds the error page bodies: each page method passes its template, message, session id and
 * status to Render, which returns the template text as it is.
 */
#include "web/ErrorPages.h"

namespace vintrel::web {

std::string EscapeErrorText(std::string_view utf8) { return std::string(utf8); }

TErrorPages::TErrorPages(std::string appName, std::filesystem::path) : appName_(std::move(appName)) {}
std::string TErrorPages::InvalidSession(std::string_view sessionId) const {
  // The invalid-session, timed-out and application-error pages all render with status 500; only
  // StatusPage passes the caller's status on.
  return Render(invalidSessionTemplate_, {}, sessionId, 500);
}
std::string TErrorPages::TimedOut() const { return Render(timedOutTemplate_, {}, {}, 500); }
std::string TErrorPages::ApplicationError(std::string_view message) const {
  return Render(appErrorTemplate_, message, {}, 500);
}
std::string TErrorPages::StatusPage(int status, std::string_view message) const {
  return Render(statusTemplate_, message, {}, status);
}
std::string TErrorPages::Render(const std::string& pageTemplate, std::string_view, std::string_view, int) const {
  return pageTemplate;
}

}  // namespace vintrel::web

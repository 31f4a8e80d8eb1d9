#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace vintrel::dispatch {

// Every character other than an ASCII letter, digit, ",", "-", "." and "_"
// becomes "&#N;" of its code point (invalid UTF-8 bytes as U+FFFD); a line
// feed becomes "<br>" and a carriage return is left out.
// Thread safety: a pure function; any thread.
std::string EscapeErrorText(std::string_view utf8);

// The text of the built-in pages' one <style> element, which the page
// policy allows by its hash (BrowserProtection.h). A template file's own
// inline styles and scripts are refused by that policy: it links style
// sheets from the web root instead.
std::string_view ErrorPageStyle();

// The HTML bodies of the error replies (the caller sets status 500 or the
// status given, and "text/html; charset=UTF-8"). Templates are built in;
// a file in templateDir named InvalidSession.html, TimedOut.html,
// AppError.html or StatusPage.html replaces the matching one. Placeholders:
// {{AppName}}, {{Message}}, {{SessionId}}, {{Status}}, {{StartUrl}}; every
// value is escaped with EscapeErrorText.
// Thread safety: templates are read once in the constructor; the const
// methods may then be called from any thread at once.
class TErrorPages {
 public:
  TErrorPages(std::string appName, std::filesystem::path templateDir);

  std::string InvalidSession(std::string_view sessionId) const;
  std::string TimedOut() const;
  std::string ApplicationError(std::string_view message) const;
  // The same layout for other statuses, e.g. 403 "Login required.".
  std::string StatusPage(int status, std::string_view message) const;

 private:
  std::string Render(const std::string& pageTemplate, std::string_view message, std::string_view sessionId,
                     int status) const;

  std::string appName_;
  std::string invalidSessionTemplate_;
  std::string timedOutTemplate_;
  std::string appErrorTemplate_;
  std::string statusTemplate_;
};

}  // namespace vintrel::dispatch

/*
 * Builds the HTML bodies of the error replies from four templates, each read from a file in the
 * template folder when one is usable, or else assembled from a shared head, one fixed style, the
 * page's own content and a shared foot. The constructor loads all four once. Each public method
 * then passes its template and values to Render, which fills the {{Name}} placeholders through
 * FillPlaceholders. Every value that can carry outside text passes through EscapeErrorText first,
 * so a message or a session id cannot add markup to the page.
 */
#include "dispatch/reply/ErrorPages.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <system_error>

#include "text/TextUtil.h"
#include "web/Limits.h"

namespace vintrel::dispatch {

using text::DecodeUtf8;

namespace {

// The target of the foot's link. Render inserts it as it stands, because it is a fixed text.
constexpr std::string_view kStartUrl = "/$/start";

// The one inline style of the built-in pages; the page policy allows it by
// its hash, so it must stay free of placeholders.
constexpr std::string_view kPageStyle = R"(
body { font-family: sans-serif; margin: 2em; color: #222; }
h1 { font-size: 1.4em; color: #a00; }
)";

constexpr std::string_view kPageHeadBeforeStyle = R"(<!DOCTYPE html>
<html>
<head>
<meta charset="utf-8">
<title>{{AppName}}</title>
<style>)";

constexpr std::string_view kPageHeadAfterStyle = R"(</style>
</head>
<body>
)";

constexpr std::string_view kPageFoot = R"(<p><a href="{{StartUrl}}">Start {{AppName}} again</a></p>
</body>
</html>
)";

// Every built-in page is the head, the style, the page's content and the foot. The style goes in
// byte for byte, because the hash that the policy allows covers exactly these characters,
// including the leading and trailing line feeds.
std::string BuiltIn(std::string_view content) {
  return std::string(kPageHeadBeforeStyle) + std::string(kPageStyle) + std::string(kPageHeadAfterStyle) +
         std::string(content) + std::string(kPageFoot);
}

std::string InvalidSessionPage() {
  return BuiltIn(R"(<h1>Session is invalid</h1>
<p>{{AppName}} does not know the session {{SessionId}}. It may have ended when the server restarted.</p>
)");
}

std::string TimedOutPage() {
  return BuiltIn(R"(<h1>Application time-out</h1>
<p>Your {{AppName}} session has ended because it was idle for too long.</p>
)");
}

std::string AppErrorPage() {
  return BuiltIn(R"(<h1>Application Error</h1>
<p>{{AppName}} could not complete the request:</p>
<p>{{Message}}</p>
)");
}

std::string StatusPageTemplate() {
  return BuiltIn(R"(<h1>{{Status}} {{StatusText}}</h1>
<p>{{Message}}</p>
)");
}

// A template file of that name in templateDir, or the built-in page.
std::string LoadTemplate(const std::filesystem::path& templateDir, std::string_view fileName,
                         const std::string& builtIn) {
  // Every case here falls back to the built-in page instead of failing construction: no folder
  // given, a name that is missing or is not a regular file, a size that cannot be read or is above
  // web::kMaxTemplateBytes, or a read error.
  if (templateDir.empty()) return builtIn;
  const std::filesystem::path file = templateDir / fileName;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) return builtIn;
  const std::uintmax_t size = std::filesystem::file_size(file, ec);
  if (ec || size > web::kMaxTemplateBytes) return builtIn;
  std::ifstream in(file, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return builtIn;
  return text;
}

// The reason phrases for {{StatusText}}. A status that is not listed gets "Error", so 418 renders
// as "418 Error".
std::string_view StatusText(int status) {
  switch (status) {
    case 400:
      return "Bad Request";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 408:
      return "Request Timeout";
    case 413:
      return "Content Too Large";
    case 429:
      return "Too Many Requests";
    case 431:
      return "Request Header Fields Too Large";
    case 500:
      return "Internal Server Error";
    case 501:
      return "Not Implemented";
    case 503:
      return "Service Unavailable";
    default:
      return "Error";
  }
}

}  // namespace

std::string_view ErrorPageStyle() { return kPageStyle; }

// For example, "a<b" followed by CR LF gives "a", the character reference of "<", "b" and "<br>".
// The carriage return is dropped, so CR LF and a lone LF each give one line break. A space is not
// on the list, so it also becomes a reference.
std::string EscapeErrorText(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (char32_t codePoint : DecodeUtf8(utf8)) {
    if ((codePoint >= 'A' && codePoint <= 'Z') || (codePoint >= 'a' && codePoint <= 'z') ||
        (codePoint >= '0' && codePoint <= '9') || codePoint == ',' || codePoint == '-' || codePoint == '.' ||
        codePoint == '_') {
      out.push_back(static_cast<char>(codePoint));
    } else if (codePoint == '\n') {
      out += "<br>";
    } else if (codePoint != '\r') {
      text::AppendCharacterReference(out, codePoint);
    }
  }
  return out;
}

TErrorPages::TErrorPages(std::string appName, std::filesystem::path templateDir)
    : appName_(std::move(appName)),
      invalidSessionTemplate_(LoadTemplate(templateDir, "InvalidSession.html", InvalidSessionPage())),
      timedOutTemplate_(LoadTemplate(templateDir, "TimedOut.html", TimedOutPage())),
      appErrorTemplate_(LoadTemplate(templateDir, "AppError.html", AppErrorPage())),
      statusTemplate_(LoadTemplate(templateDir, "StatusPage.html", StatusPageTemplate())) {}

// The 500 passed here fills {{Status}} and {{StatusText}} only in a template file that uses them.
// The built-in invalid-session, time-out and application-error pages use neither placeholder.
std::string TErrorPages::InvalidSession(std::string_view sessionId) const {
  return Render(invalidSessionTemplate_, {}, sessionId, 500);
}

std::string TErrorPages::TimedOut() const { return Render(timedOutTemplate_, {}, {}, 500); }

std::string TErrorPages::ApplicationError(std::string_view message) const {
  return Render(appErrorTemplate_, message, {}, 500);
}

std::string TErrorPages::StatusPage(int status, std::string_view message) const {
  return Render(statusTemplate_, message, {}, status);
}

// FillPlaceholders calls valueOf once per placeholder name, and a name not listed gets nullopt.
// Status is only digits and StartUrl is a fixed text, so these two are not escaped. Every other
// value is escaped, including the application name.
std::string TErrorPages::Render(const std::string& pageTemplate, std::string_view message, std::string_view sessionId,
                                int status) const {
  const auto valueOf = [&](std::string_view name) -> std::optional<std::string> {
    if (name == "AppName") return EscapeErrorText(appName_);
    if (name == "Message") return EscapeErrorText(message);
    if (name == "SessionId") return EscapeErrorText(sessionId);
    if (name == "Status") return std::to_string(status);
    if (name == "StatusText") return EscapeErrorText(StatusText(status));
    if (name == "StartUrl") return std::string(kStartUrl);
    return std::nullopt;
  };
  return text::FillPlaceholders(pageTemplate, valueOf);
}

}  // namespace vintrel::dispatch

/*
 * Builds the two pages of the session start, with the session id escaped for the place it lands.
 * The start page's script fetches /$/StartCheck synchronously, passing the id, the track and the
 * window size. If the answer is a 200 that does not start with "<", the script follows it as an
 * address; otherwise it writes the answer in as the page. The check page posts a hidden form with
 * the window size and the id back to "/".
 */
#include "dispatch/StartPages.h"

#include <cstdint>
#include <cstdio>

#include "text/TextUtil.h"

namespace vintrel::web {

using text::DecodeUtf8;

namespace {

// Letters, digits and "-", "_", ".", "~" pass unescaped in both encoders; every other character is
// escaped, so quotes, "<", "&" and "@" never appear raw.
bool IsPlainIdCharacter(char32_t c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
         c == '.' || c == '~';
}

// For a double-quoted HTML attribute value.
std::string HtmlAttribute(std::string_view utf8) {
  std::string out;
  for (char32_t c : DecodeUtf8(utf8)) {
    if (IsPlainIdCharacter(c)) {
      out.push_back(static_cast<char>(c));
    } else {
      // A decimal character reference, so a quote becomes "&#34;".
      out += "&#" + std::to_string(static_cast<std::uint32_t>(c)) + ";";
    }
  }
  return out;
}

// For a double-quoted JavaScript string inside a <script> element: every
// other character as a \u escape, so neither a quote nor "</script>" can end it.
std::string JsString(std::string_view utf8) {
  std::string out;
  for (char32_t c : DecodeUtf8(utf8)) {
    if (IsPlainIdCharacter(c)) {
      out.push_back(static_cast<char>(c));
      continue;
    }
    const auto escape = [&out](unsigned unit) {
      char text[16];
      // Units stay at or below 0xFFFF, so each escape is always six characters.
      std::snprintf(text, sizeof text, "\\u%04X", unit);
      out += text;
    };
    if (c >= 0x10000) {
      escape(0xD800 + ((c - 0x10000) >> 10));
      escape(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      escape(static_cast<unsigned>(c));
    }
  }
  return out;
}

std::string Fill(std::string page, std::string_view placeholder, std::string_view value) {
  // The search resumes after the inserted value, so a value that contains the placeholder is not
  // replaced again: filling "@T@" with "x@T@" gives "x@T@".
  for (std::size_t pos = page.find(placeholder); pos != std::string::npos;
       pos = page.find(placeholder, pos + value.size()))
    page.replace(pos, placeholder.size(), value);
  return page;
}

// The script asks for the session check synchronously (so the page is
// replaced before anything else runs) and shows its answer in place.
constexpr std::string_view kStartPage = R"(<!DOCTYPE html>
<html>
<head>
<meta charset="utf-8">
<title>Starting...</title>
</head>
<body>
<noscript><p>This application needs JavaScript. Please enable it and reload the page.</p></noscript>
<script>
(function () {
  var sessionId = "@SESSION_JS@";
  var trackId = "@TRACK@";
  if (sessionId === "") {
    window.location.replace("/");
    return;
  }
  var url = "/$/StartCheck?IW_AjaxID=" + Date.now() +
    "&IW_width=" + window.innerWidth +
    "&IW_height=" + window.innerHeight +
    "&IW_SessionID_=" + encodeURIComponent(sessionId) +
    "&IW_TrackID_=" + encodeURIComponent(trackId);
  var request = new XMLHttpRequest();
  request.open("GET", url, false);
  request.send(null);
  var answer = request.responseText;
  if (request.status === 200 && answer.charAt(0) !== "<") {
    window.location.href = answer;
    return;
  }
  document.open();
  document.write(answer);
  document.close();
})();
</script>
</body>
</html>
)";

constexpr std::string_view kStartCheckPage = R"(<!DOCTYPE html>
<html>
<head>
<meta charset="utf-8">
<title>Starting...</title>
</head>
<body>
<form id="IW_StartForm" method="post" action="/">
<input type="hidden" name="IW_width" value="">
<input type="hidden" name="IW_height" value="">
<input type="hidden" name="IW_SessionID_" value="@SESSION_HTML@">
<input type="hidden" name="IW_TrackID_" value="@TRACK@">
<noscript><p>This application needs JavaScript. <input type="submit" value="Continue"></p></noscript>
</form>
<script>
(function () {
  var form = document.getElementById("IW_StartForm");
  form.elements["IW_width"].value = window.innerWidth;
  form.elements["IW_height"].value = window.innerHeight;
  form.submit();
})();
</script>
</body>
</html>
)";

}  // namespace

std::string StartPage(std::string_view sessionId, int trackId) {
  // The id is filled first; because "@" is escaped, the id cannot produce "@TRACK@", which the
  // second fill would otherwise replace.
  return Fill(Fill(std::string(kStartPage), "@SESSION_JS@", JsString(sessionId)), "@TRACK@", std::to_string(trackId));
}

std::string StartCheckPage(std::string_view sessionId, int trackId) {
  return Fill(Fill(std::string(kStartCheckPage), "@SESSION_HTML@", HtmlAttribute(sessionId)), "@TRACK@",
              std::to_string(trackId));
}

}  // namespace vintrel::web

#include "dispatch/reply/StartPages.h"

#include <optional>

#include "dispatch/reply/BrowserProtection.h"
#include "text/TextUtil.h"

namespace vintrel::dispatch {

using text::DecodeUtf8;

namespace {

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
      text::AppendCharacterReference(out, c);
    }
  }
  return out;
}

// The page head with the session's values in its placeholders.
std::string FillHead(std::string_view head, std::string_view sessionId, int trackId) {
  return text::FillPlaceholders(head, [&](std::string_view name) -> std::optional<std::string> {
    if (name == "SessionId") return HtmlAttribute(sessionId);
    if (name == "TrackId") return std::to_string(trackId);
    return std::nullopt;
  });
}

// The scripts are fixed texts, so that the start exchange's policy can name
// them by hash; a page hands its values to its script in attributes. The
// start page's script asks for the session check synchronously (so the page
// is replaced before anything else runs) and shows its answer in place: the
// check page's script then runs in this page, under this page's policy.
constexpr std::string_view kStartScript = R"(
(function () {
  var sessionId = document.currentScript.getAttribute("data-session-id");
  var trackId = document.currentScript.getAttribute("data-track-id");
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
)";

// The two pages of the start exchange begin alike.
constexpr std::string_view kStartingPageOpening = R"(<!DOCTYPE html>
<html>
<head>
<meta charset="utf-8">
<title>Starting...</title>
</head>
<body>
)";

constexpr std::string_view kStartPageHead = R"(<noscript><p>This application needs JavaScript. Please enable it and reload the page.</p></noscript>
<script data-session-id="{{SessionId}}" data-track-id="{{TrackId}}">)";

constexpr std::string_view kStartCheckScript = R"(
(function () {
  var form = document.getElementById("IW_StartForm");
  form.elements["IW_width"].value = window.innerWidth;
  form.elements["IW_height"].value = window.innerHeight;
  form.submit();
})();
)";

constexpr std::string_view kStartCheckPageHead = R"(<form id="IW_StartForm" method="post" action="/">
<input type="hidden" name="IW_width" value="">
<input type="hidden" name="IW_height" value="">
<input type="hidden" name="IW_SessionID_" value="{{SessionId}}">
<input type="hidden" name="IW_TrackID_" value="{{TrackId}}">
<noscript><p>This application needs JavaScript. <input type="submit" value="Continue"></p></noscript>
</form>
<script>)";

// Sends the browser on to "/$/"; the refresh serves when scripts do not run.
constexpr std::string_view kGoToFrameworkScript = R"(location.replace("/$/");)";

constexpr std::string_view kGoToFrameworkPageHead =
    "<!DOCTYPE html>\n<html><head><meta http-equiv=\"refresh\" content=\"0; url=/$/\"><script>";

constexpr std::string_view kGoToFrameworkPageTail =
    "</script></head><body><a href=\"/$/\">Continue</a></body></html>\n";

constexpr std::string_view kPageTail = R"(</script>
</body>
</html>
)";

}  // namespace

std::string StartPage(std::string_view sessionId, int trackId) {
  return std::string(kStartingPageOpening) + FillHead(kStartPageHead, sessionId, trackId) + std::string(kStartScript) +
         std::string(kPageTail);
}

std::string StartCheckPage(std::string_view sessionId, int trackId) {
  return std::string(kStartingPageOpening) + FillHead(kStartCheckPageHead, sessionId, trackId) +
         std::string(kStartCheckScript) + std::string(kPageTail);
}

std::string GoToFrameworkPage() {
  return std::string(kGoToFrameworkPageHead) + std::string(kGoToFrameworkScript) +
         std::string(kGoToFrameworkPageTail);
}

const std::string& StartExchangePolicy() {
  static const std::string policy =
      PolicyAllowingInlineScripts({kStartScript, kStartCheckScript, kGoToFrameworkScript});
  return policy;
}

}  // namespace vintrel::dispatch

#pragma once

#include <string>
#include <string_view>

namespace vintrel::dispatch {

// The page that answers a session's first request (status 200, HTML). Its
// script requests "/$/StartCheck" synchronously with IW_AjaxID, IW_width,
// IW_height, IW_SessionID_ and IW_TrackID_, then shows the answer (or goes
// to the answer's text when it is a 200 that does not begin with "<").
// An empty sessionId gives the restart page, whose script reloads "/".
// Every page here runs an inline script: a reply that carries one sets its
// Content-Security-Policy to StartExchangePolicy().
// Thread safety: pure functions; any thread.
std::string StartPage(std::string_view sessionId, int trackId);

// The answer to "/$/StartCheck": a form posting to "/" with the hidden
// fields IW_width, IW_height (filled by its script), IW_SessionID_ and
// IW_TrackID_, submitted at once by the script.
std::string StartCheckPage(std::string_view sessionId, int trackId);

// The answer to "/" when the web root has no index.html: sends the browser
// on to "/$/".
std::string GoToFrameworkPage();

// The page policy that also allows the inline scripts of these pages (the
// start page's policy must allow the session check page's script too, as
// that page is written into it).
const std::string& StartExchangePolicy();

}  // namespace vintrel::dispatch

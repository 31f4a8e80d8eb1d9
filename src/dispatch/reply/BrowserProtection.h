#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "web/HttpReply.h"

namespace vintrel::dispatch {

// The headers by which a browser protects the pages of this admin tool,
// signed in with a cookie; reply completion adds them to every reply
// (pages, static files, error pages, the documents' JSON, which carries a
// policy of its own: kDocumentPolicy):
// - "X-Content-Type-Options: nosniff": a reply is only ever what its
//   Content-Type says; the documents answer JSON as text/html, so no
//   guessing may turn a file or an answer into a script or a style sheet.
// - "Content-Security-Policy": only our own scripts and styles run, nothing
//   inline but the few built-in scripts and styles named by their SHA-256
//   hash, no plug-ins, forms post only to us, and "frame-ancestors 'none'":
//   no other page may frame ours (a click on a hidden "Delete" is one
//   transparent frame away).
// - "X-Frame-Options: DENY": the same refusal to be framed, for browsers
//   that know no frame-ancestors.
// - "Referrer-Policy: same-origin": our addresses (with their query fields)
//   never leave for another site.
// Thread safety: pure functions and constants computed once; any thread.
inline constexpr std::string_view kContentSecurityPolicyHeader = "Content-Security-Policy";

// Adds the headers above to a reply; a reply that already carries a
// Content-Security-Policy (see PolicyAllowingInlineScripts) keeps it.
void AddBrowserProtectionHeaders(web::THttpReply& reply);

// The policy of every reply: scripts only from our own files.
const std::string& PagePolicy();

// The policy of a document's reply ("Login.php", "TreeData.php", ...): its
// JSON goes out as text/html, which callers rely on, so a value such as a
// product named "<meta http-equiv=refresh ...>" would act as markup when
// the address is opened in the browser itself. Sandboxed and allowed to
// load nothing, the reply stays inert there; the front end reads it by
// script, which no policy of the reply affects.
inline constexpr std::string_view kDocumentPolicy = "sandbox; default-src 'none'";

// The same policy, but also allowing exactly these inline scripts (the
// text between <script> and </script>), by their hash: for the framework's
// own pages, whose scripts must run before the front end is loaded.
std::string PolicyAllowingInlineScripts(std::initializer_list<std::string_view> scripts);

// "'sha256-<base64>'", as a policy names an inline script or style.
std::string Sha256Source(std::string_view text);

}  // namespace vintrel::dispatch

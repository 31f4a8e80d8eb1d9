#pragma once

#include <string_view>

namespace vintrel::dispatch {

// What a request asks for, decided once from its decoded, normalised path;
// every later step of the core reads this instead of testing the path again.
enum class TRequestKind {
  Favicon,          // "/favicon.ico": the web root's icon or the built-in one
  Ping,             // "/$/ping": "Pong", no session
  Metrics,          // "/$/metrics": the exposition to a listed client, else 404; no session
  FrameworkFile,    // another address below "/$/" (the framework's own files): 404
  StaticFile,       // a static-file extension: the web root's file, no session
  StartCheck,       // "/$/StartCheck": the start exchange's check, in the session
  Restart,          // "/$/start": ends the cookie's session, then the start page
  FrameworkMain,    // "/$/": the application's main form, in the session
  Document,         // anything else: a handler's document or a page, in the session
};

// Paths are compared without regard to case.
// Thread safety: a pure function; any thread.
TRequestKind KindOfPath(std::string_view path);

}  // namespace vintrel::dispatch

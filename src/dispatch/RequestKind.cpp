/*
 * Sorts a request path into the kind that decides how the rest of the core handles it.
 */
#include "dispatch/RequestKind.h"

#include "staticfiles/MimeTypes.h"
#include "text/TextUtil.h"

namespace vintrel::dispatch {

using text::EqualsIgnoreCase;

// Order matters: everything below "/$/" is settled before the extension test, so "/$/app.js" is
// FrameworkFile, not StaticFile. "/$/start" matches with or without the trailing slash.
TRequestKind KindOfPath(std::string_view path) {
  if (EqualsIgnoreCase(path, "/favicon.ico")) return TRequestKind::Favicon;
  if (path.starts_with("/$/")) {
    if (EqualsIgnoreCase(path, "/$/ping")) return TRequestKind::Ping;
    if (EqualsIgnoreCase(path, "/$/metrics")) return TRequestKind::Metrics;
    if (path == "/$/") return TRequestKind::FrameworkMain;
    if (EqualsIgnoreCase(path, "/$/StartCheck")) return TRequestKind::StartCheck;
    if (EqualsIgnoreCase(path, "/$/start") || EqualsIgnoreCase(path, "/$/start/")) return TRequestKind::Restart;
    return TRequestKind::FrameworkFile;
  }
  if (staticfiles::IsStaticFileExtension(path)) return TRequestKind::StaticFile;
  return TRequestKind::Document;
}

}  // namespace vintrel::dispatch

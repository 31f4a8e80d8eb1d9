/*
 * Maps a path's file extension to a content type and tells whether that extension is served as a
 * static file. Both lookups take the lower-cased extension of the last path segment and consult
 * the fixed table first; only ContentTypeFor falls back to the system registry, which is read into
 * a map once, on first need.
 */
#include "staticfiles/MimeTypes.h"

#include <fstream>
#include <sstream>
#include <unordered_map>

#include "text/TextUtil.h"

namespace vintrel::staticfiles {

using text::ToLowerAscii;

namespace {

struct TExtensionType {
  std::string_view Extension;
  std::string_view ContentType;
  bool IsStatic;  // answered from the web root without a session
};

// Searched linearly from the top; html and htm have a content type but are not marked static.
constexpr TExtensionType kKnownTypes[] = {
    {"js", "application/x-javascript; charset=UTF-8", true},
    {"css", "text/css; charset=UTF-8", true},
    {"png", "image/png", true},
    {"jpg", "image/jpeg", true},
    {"jpeg", "image/jpeg", true},
    {"jpe", "image/jpeg", true},
    {"gif", "image/gif", true},
    {"wav", "audio/wav", true},
    {"ogg", "audio/ogg", true},
    {"mp3", "audio/mpeg", true},
    {"wmv", "video/x-ms-wmv", true},
    {"mov", "video/quicktime", true},
    {"avi", "video/x-msvideo", true},
    {"mpg", "video/mpeg", true},
    {"mpeg", "video/mpeg", true},
    {"swf", "application/x-shockwave-flash", true},
    {"zip", "application/zip", true},
    {"pdf", "application/pdf", true},
    {"xml", "text/xml; charset=UTF-8", true},
    {"ico", "image/x-ico", true},
    {"txt", "text/plain; charset=UTF-8", true},
    {"rss", "application/rss+xml; charset=UTF-8", true},
    {"gz", "application/x-gzip", true},
    {"gzip", "application/x-gzip", true},
    {"html", "text/html; charset=UTF-8", false},
    {"htm", "text/html; charset=UTF-8", false},
};

constexpr std::string_view kSystemMimeTypesFile = "/etc/mime.types";
constexpr std::string_view kDefaultContentType = "application/octet-stream";

// The lower-cased extension of the path's last segment, without the ".".
std::string ExtensionOf(std::string_view path) {
  // With no '/', rfind gives npos and npos + 1 wraps to 0, so the whole path is the name.
  const std::string_view name = path.substr(path.rfind('/') + 1);
  // The last dot wins: "backup.tar.GZ" gives "gz", "name." gives an empty extension and ".profile"
  // gives "profile".
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return {};
  return ToLowerAscii(name.substr(dot + 1));
}

const TExtensionType* FindKnownType(std::string_view extension) {
  for (const TExtensionType& known : kKnownTypes) {
    if (known.Extension == extension) return &known;
  }
  return nullptr;
}

// The system's registry: lines of "type ext ext ...", "#" starts a comment.
std::unordered_map<std::string, std::string> LoadSystemTypes() {
  std::unordered_map<std::string, std::string> types;
  // A missing or unreadable file yields no lines and therefore an empty map.
  std::ifstream file{std::string(kSystemMimeTypesFile)};
  std::string line;
  while (std::getline(file, line)) {
    // Without a '#', find gives npos and substr keeps the whole line.
    line = line.substr(0, line.find('#'));
    std::istringstream words(line);
    std::string type, extension;
    // A type listed without extensions adds nothing; for an extension listed twice, emplace keeps
    // the type from the first line.
    if (!(words >> type)) continue;
    while (words >> extension) types.emplace(ToLowerAscii(extension), type);
  }
  return types;
}

const std::unordered_map<std::string, std::string>& SystemTypes() {
  // Read once; static initialisation is thread-safe.
  static const std::unordered_map<std::string, std::string> types = LoadSystemTypes();
  return types;
}

}  // namespace

bool IsStaticFileExtension(std::string_view path) {
  const TExtensionType* known = FindKnownType(ExtensionOf(path));
  return known != nullptr && known->IsStatic;
}

std::string ContentTypeFor(std::string_view path) {
  const std::string extension = ExtensionOf(path);
  // A path without an extension gets the default without touching the registry, so /etc/mime.types
  // is read only for a non-empty extension that the table lacks.
  if (extension.empty()) return std::string(kDefaultContentType);
  if (const TExtensionType* known = FindKnownType(extension)) return std::string(known->ContentType);
  const auto& system = SystemTypes();
  if (const auto found = system.find(extension); found != system.end()) return found->second;
  return std::string(kDefaultContentType);
}

}  // namespace vintrel::staticfiles

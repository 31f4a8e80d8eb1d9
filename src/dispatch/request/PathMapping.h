#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vintrel::dispatch {

// The path of a request target: the text before "?", with "%XX" escapes
// decoded to bytes ("%00" too: MapToWebRoot refuses it). "+" stays "+". An
// escape with invalid or missing hex digits is kept as it stands ("%zz" stays
// "%zz"), so nothing the client sent disappears silently from the path. An
// absolute-form target ("http://host/x") gives the path after its authority.
// Thread safety: pure functions; any thread.
std::string DecodePath(std::string_view target);

// A request target split at its first "?": the path text before it and the
// query text after it (empty when there is no "?").
struct TTargetParts {
  std::string_view Path;
  std::string_view Query;
};
TTargetParts SplitTarget(std::string_view target);

// In this order: empty -> "/"; a leading "/../" is cut off; "/$" -> "/$/";
// then every "//" becomes "/" until none is left.
std::string NormalisePath(std::string path);

// The texts of the two refusals of a path (the client sees them in the error
// page): a "\" anywhere, checked for every request, and a path that
// MapToWebRoot refuses, checked when the request needs its file.
inline constexpr std::string_view kBackslashInUrl = "Invalid characters in URL.";
inline constexpr std::string_view kIllegalUrl = "URL contains illegal characters.";

// True when the path holds a "\" (refused with kBackslashInUrl).
bool HasBackslash(std::string_view path);

// Maps a decoded, normalised request path to its file below webRoot. Returns
// nullopt (kIllegalUrl) when the path holds ":", "\"
// or a NUL byte, when a "." or ".." segment would lead outside the web root, or
// when any folder or file name of the result (the web root's own part
// included) begins with "." or any folder name ends with ".". A path that
// ends in "/" maps to that folder; the caller appends "index.html".
// The check is lexical (symbolic links are followed as they are); the root
// is made absolute first, so a root below a hidden folder refuses every path.
std::optional<std::filesystem::path> MapToWebRoot(const std::filesystem::path& webRoot, std::string_view path);

// The same mapping with the root made absolute, normalised and checked once,
// when the server starts (the working directory it is taken against does not
// change later), so that a request pays only for its own path's names.
// Thread safety: immutable after construction; any thread may call Map.
class TWebRoot {
 public:
  explicit TWebRoot(const std::filesystem::path& webRoot);

  // As MapToWebRoot(webRoot, path).
  std::optional<std::filesystem::path> Map(std::string_view path) const;

 private:
  std::optional<std::string> root_;  // none: the root itself is refused
};

}  // namespace vintrel::dispatch

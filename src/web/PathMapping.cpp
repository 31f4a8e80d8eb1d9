/*
 * Cuts a request target at its first '?', turns an empty path into "/", spots backslashes, and
 * maps no path to a file.
 */
#include "web/PathMapping.h"

namespace vintrel::web {

// Without a '?', find gives npos and substr keeps the whole target; "/a?b?c" gives "/a".
std::string DecodePath(std::string_view target) { return std::string(target.substr(0, target.find('?'))); }
std::string NormalisePath(std::string path) { return path.empty() ? "/" : path; }
bool HasBackslash(std::string_view path) { return path.find('\\') != std::string_view::npos; }
std::optional<std::filesystem::path> MapToWebRoot(const std::filesystem::path&, std::string_view) {
  return std::nullopt;
}

}  // namespace vintrel::web

#include "dispatch/request/PathMapping.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "text/TextUtil.h"

namespace vintrel::dispatch {

using text::EqualsIgnoreCase;

namespace {

// A name that may not appear in a mapped file path: hidden names (and the
// "." and ".." that survive resolving) and folders whose names end in "."
// (which some file systems silently strip).
bool IsRefusedName(std::string_view name, bool isFolder) {
  if (name.empty()) return false;
  if (name.front() == '.') return true;
  return isFolder && name.back() == '.';
}

}  // namespace

TTargetParts SplitTarget(std::string_view target) {
  const auto question = target.find('?');
  if (question == std::string_view::npos) return {target, {}};
  return {target.substr(0, question), target.substr(question + 1)};
}

std::string DecodePath(std::string_view target) {
  target = SplitTarget(target).Path;
  // An absolute-form target ("http://host/path") names its path after the authority.
  for (std::string_view scheme : {"http://", "https://"}) {
    if (target.size() >= scheme.size() && EqualsIgnoreCase(target.substr(0, scheme.size()), scheme)) {
      const std::size_t slash = target.find('/', scheme.size());
      target = slash == std::string_view::npos ? std::string_view("/") : target.substr(slash);
      break;
    }
  }
  std::string path;
  path.reserve(target.size());
  for (std::size_t i = 0; i < target.size(); ++i) {
    const auto high = target[i] == '%' && i + 2 < target.size() ? text::HexDigitValue(target[i + 1]) : std::nullopt;
    const auto low = high ? text::HexDigitValue(target[i + 2]) : std::nullopt;
    if (low) {
      path.push_back(static_cast<char>(*high * 16 + *low));
      i += 2;
    } else {
      path.push_back(target[i]);
    }
  }
  return path;
}

std::string NormalisePath(std::string path) {
  // The order matters: "//../x" keeps its "/../" (and is refused by the
  // mapping), and "//$" becomes "/$", not "/$/".
  if (path.empty()) return "/";
  if (path.starts_with("/../")) path.erase(0, 3);
  if (path == "/$") path = "/$/";
  for (std::size_t pos = path.find("//"); pos != std::string::npos; pos = path.find("//", pos)) path.erase(pos, 1);
  return path;
}

bool HasBackslash(std::string_view path) { return path.find('\\') != std::string_view::npos; }

std::optional<std::filesystem::path> MapToWebRoot(const std::filesystem::path& webRoot, std::string_view path) {
  return TWebRoot(webRoot).Map(path);
}

TWebRoot::TWebRoot(const std::filesystem::path& webRoot) {
  // The root is checked as an absolute path, so "." or ".." in a relative
  // root name the folders they stand for.
  std::error_code ec;
  std::filesystem::path root = std::filesystem::absolute(webRoot, ec);
  if (ec) return;
  root = root.lexically_normal();
  for (const auto& part : root.relative_path()) {
    if (IsRefusedName(part.native(), true)) return;
  }
  root_ = root.native();
}

std::optional<std::filesystem::path> TWebRoot::Map(std::string_view path) const {
  if (!root_) return std::nullopt;
  if (path.find_first_of(std::string_view(":\\\0", 3)) != std::string_view::npos) return std::nullopt;

  // Resolve "." and ".." lexically; climbing above the root fails.
  std::vector<std::string_view> names;
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t slash = std::min(path.find('/', start), path.size());
    const std::string_view name = path.substr(start, slash - start);
    if (name == "..") {
      if (names.empty()) return std::nullopt;
      names.pop_back();
    } else if (!name.empty() && name != ".") {
      names.push_back(name);
    }
    start = slash + 1;
  }
  const bool endsInFolder = path.empty() || path.back() == '/' || path.ends_with("/.") || path.ends_with("/..");

  // Joined as text and made a path once: each "/=" would split the whole
  // path into its names again. No name holds a "/", so the result is what
  // appending the names one by one gives.
  std::string file = *root_;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const bool isFolder = i + 1 < names.size() || endsInFolder;
    if (IsRefusedName(names[i], isFolder)) return std::nullopt;
    if (file.empty() || file.back() != '/') file += '/';
    file += names[i];
  }
  return std::filesystem::path(std::move(file));
}

}  // namespace vintrel::dispatch

// Path mapping: whatever the request target, a mapped file lies below the
// web root and none of its names below the root begins with ".".
//
// Input: the request target.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "fuzz/FuzzChecks.h"
#include "dispatch/request/PathMapping.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using vintrel::fuzz::Require;
  const std::string_view target(reinterpret_cast<const char*>(data), size);
  static const std::filesystem::path root = "/srv/vintrel/wwwroot";

  const std::string path = vintrel::dispatch::NormalisePath(vintrel::dispatch::DecodePath(target));
  Require(path.find("//") == std::string::npos, "no empty segment after normalising", path);
  if (vintrel::dispatch::HasBackslash(path)) return 0;

  const auto file = vintrel::dispatch::MapToWebRoot(root, path);
  if (!file) return 0;
  const std::string text = file->native();
  Require(text.find('\0') == std::string::npos, "no NUL in a mapped path", text);
  Require(text.find(':') == std::string::npos, "no colon in a mapped path", text);

  // Below the root: the root's names come first, then names that neither
  // climb nor hide.
  auto name = file->begin();
  for (const auto& rootName : root) {
    Require(name != file->end() && *name == rootName, "mapped path starts with the root", text);
    ++name;
  }
  for (; name != file->end(); ++name) {
    const std::string& part = name->native();
    Require(!part.empty() && part.front() != '.', "no name below the root begins with '.'", text);
  }
  return 0;
}

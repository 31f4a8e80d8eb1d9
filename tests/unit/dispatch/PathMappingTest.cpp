/*
 * Tests the request path steps: DecodePath percent-decodes the path of a target after dropping any
 * scheme, host and query; NormalisePath collapses slashes and cuts one leading "/../";
 * HasBackslash; and MapToWebRoot, which joins a path to a root, resolves dots and refuses results
 * that leave the root, hidden names, names ending in ".", colons, backslashes and NUL. The refusal
 * cases chain the earlier steps so encoded dots are caught after decoding.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "dispatch/request/PathMapping.h"

namespace vintrel::dispatch {
namespace {

TEST(PathMapping, DecodesThePathWithoutItsQuery) {
  const struct {
    const char* Target;
    const char* Expected;
  } cases[] = {
      {"/a%20b/c.html?x=%20", "/a b/c.html"},
      {"/a+b", "/a+b"},        // "+" is a space only in query fields
      {"/%2e%2E/x", "/../x"},  // decoded before any check
      {"/100%", "/100%"},      // invalid escapes stay as they are
      {"/%zz%4", "/%zz%4"},
      {"/%41%62", "/Ab"},
      {"http://host:8888/x/y?z", "/x/y"},
      {"HTTP://host", "/"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(DecodePath(c.Target), c.Expected) << c.Target;
  // A NUL byte needs an explicit length, since a const char* case would end at it.
  EXPECT_EQ(DecodePath("/a%00b"), std::string("/a\0b", 4));
}

TEST(PathMapping, NormalisesThePath) {
  const struct {
    const char* Path;
    const char* Expected;
  } cases[] = {
      {"", "/"},
      {"/", "/"},
      {"/../x", "/x"},
      {"/../../x", "/../x"},  // only one leading "/../" is cut; mapping refuses the rest
      {"/$", "/$/"},
      {"/$/start", "/$/start"},
      {"//a///b//", "/a/b/"},
      {"//$", "/$"},               // "//" collapses after the "/$" rule
      {"//../index.html", "/../index.html"},  // and after the "/../" cut, so the mapping refuses it
      {"/a/../b", "/a/../b"},
  };
  for (const auto& c : cases) EXPECT_EQ(NormalisePath(c.Path), c.Expected) << c.Path;
}

TEST(PathMapping, FindsBackslashes) {
  EXPECT_TRUE(HasBackslash("/a\\b"));
  EXPECT_FALSE(HasBackslash("/a/b"));
}

TEST(PathMapping, MapsPathsBelowTheWebRoot) {
  // An absolute root, so each mapped path can be compared whole.
  const std::filesystem::path root = "/srv/app/wwwroot";
  const struct {
    const char* Path;
    const char* Expected;
  } cases[] = {
      {"/", "/srv/app/wwwroot"},
      {"/index.html", "/srv/app/wwwroot/index.html"},
      {"/js/app.js", "/srv/app/wwwroot/js/app.js"},
      {"/js/", "/srv/app/wwwroot/js"},
      {"/a/./b/../c.txt", "/srv/app/wwwroot/a/c.txt"},
      {"/a/..", "/srv/app/wwwroot"},
      {"/file.", "/srv/app/wwwroot/file."},  // only folder names may not end in "."
      {"/any/folder/Login.php", "/srv/app/wwwroot/any/folder/Login.php"},
  };
  // "/js/" maps without its trailing slash, and "/a/.." resolves back to the root itself.
  for (const auto& c : cases) {
    const auto mapped = MapToWebRoot(root, c.Path);
    ASSERT_TRUE(mapped.has_value()) << c.Path;
    EXPECT_EQ(*mapped, std::filesystem::path(c.Expected)) << c.Path;
  }
}

TEST(PathMapping, RefusesPathsThatLeaveTheWebRootOrNameHiddenFiles) {
  const std::filesystem::path root = "/srv/app/wwwroot";
  // Every path here must be refused, including decoded "%2e%2e" forms, a drive-like "c:", a name
  // of only dots and an embedded NUL.
  const std::string refused[] = {
      "/../x",
      "/a/../../x",
      DecodePath("/%2e%2e/%2e%2e/etc/passwd"),
      NormalisePath(DecodePath("/a/%2e%2e/%2E%2E/x")),
      NormalisePath("//../index.html"),
      "/c:/x",
      "/a:b",
      "/.hidden",
      "/.git/config",
      "/a/.htaccess",
      "/folder./x",
      "/folder./",
      "/a\\b",
      std::string("/a\0b", 4),
      "/...",
  };
  for (const std::string& path : refused) EXPECT_FALSE(MapToWebRoot(root, path).has_value()) << path;
}

TEST(PathMapping, ChecksTheWebRootsOwnFolders) {
  // A hidden folder or one ending in "." in the root itself is refused too, while "." and ".." in
  // the root resolve as ordinary path steps.
  EXPECT_FALSE(MapToWebRoot("/home/u/.local/wwwroot", "/index.html").has_value());
  EXPECT_FALSE(MapToWebRoot("/srv/app./wwwroot", "/index.html").has_value());
  // "." and ".." in the root stand for real folders, which are fine.
  EXPECT_EQ(MapToWebRoot("/srv/app/../app/./wwwroot", "/x.txt"), std::filesystem::path("/srv/app/wwwroot/x.txt"));
}

}  // namespace
}  // namespace vintrel::dispatch

/*
 * Tests the extension table: which paths count as static files whatever the case of their
 * extension, which content type each extension gets, and a fallback to the system's mime.types for
 * extensions outside the table.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "staticfiles/MimeTypes.h"

namespace vintrel::staticfiles {
namespace {

TEST(MimeTypes, KnowsTheStaticFileExtensionsInAnyCase) {
  // Only the last extension counts, so "/a.b.Js" matches.
  for (const char* path : {"/a.js",  "/x/b.CSS", "/c.png", "/d.JPG", "/e.jpeg", "/f.jpe",  "/g.gif", "/h.wav", "/i.ogg",
                           "/j.mp3", "/k.wmv",   "/l.mov", "/m.avi", "/n.mpg",  "/o.mpeg", "/p.swf", "/q.zip", "/r.pdf",
                           "/s.xml", "/t.ico",   "/u.txt", "/v.rss", "/w.gz",   "/x.gzip", "/a.b.Js"}) {
    EXPECT_TRUE(IsStaticFileExtension(path)) << path;
  }
  for (const char* path :
       {"/", "/index.html", "/a.htm", "/Login.php", "/js", "/a.js/", "/a.js.bak", "/x.jsx", "/js.d/a"}) {
    EXPECT_FALSE(IsStaticFileExtension(path)) << path;
  }
}

TEST(MimeTypes, GivesTheContentTypeOfTheExtension) {
  const struct {
    const char* Path;
    const char* Expected;
  } cases[] = {
      {"/a.js", "application/x-javascript; charset=UTF-8"},
      {"/a.CSS", "text/css; charset=UTF-8"},
      {"/a.jpe", "image/jpeg"},
      {"/a.wav", "audio/wav"},
      {"/a.wmv", "video/x-ms-wmv"},
      {"/a.xml", "text/xml; charset=UTF-8"},
      {"/favicon.ico", "image/x-ico"},
      {"/a.txt", "text/plain; charset=UTF-8"},
      {"/a.rss", "application/rss+xml; charset=UTF-8"},
      {"/a.gzip", "application/x-gzip"},
      {"/index.HTML", "text/html; charset=UTF-8"},
      {"/a.htm", "text/html; charset=UTF-8"},
      {"/noextension", "application/octet-stream"},
      {"/a.no-such-extension-anywhere", "application/octet-stream"},
  };
  for (const auto& c : cases) EXPECT_EQ(ContentTypeFor(c.Path), c.Expected) << c.Path;
}

TEST(MimeTypes, FallsBackToTheSystemRegistry) {
  // The fallback reads the system file, so without it the test has nothing to check.
  if (!std::filesystem::exists("/etc/mime.types")) GTEST_SKIP() << "no /etc/mime.types on this machine";
  // The system lookup also ignores the case of the extension.
  EXPECT_EQ(ContentTypeFor("/data/rows.JSON"), "application/json");
  // Our own table wins over the system's entry for the same extension.
  EXPECT_EQ(ContentTypeFor("/a.js"), "application/x-javascript; charset=UTF-8");
}

}  // namespace
}  // namespace vintrel::staticfiles

/*
 * Checks KindOfPath against a table of paths, each paired with the kind it must get; a failing row
 * prints its path.
 */
#include <gtest/gtest.h>

#include "dispatch/RequestKind.h"

namespace vintrel::dispatch {
namespace {

// The rows show that the fixed names (favicon.ico, ping, StartCheck, start) match in any case,
// that /$/start with a trailing slash is still Restart while a deeper path under it is a framework
// file, and that "/$" without its slash is a document.
TEST(RequestKind, DecidesTheKindFromThePathOnce) {
  const struct {
    const char* Path;
    TRequestKind Expected;
  } cases[] = {
      {"/favicon.ico", TRequestKind::Favicon},
      {"/FAVICON.ICO", TRequestKind::Favicon},
      {"/$/ping", TRequestKind::Ping},
      {"/$/Ping", TRequestKind::Ping},
      {"/$/", TRequestKind::FrameworkMain},
      {"/$/StartCheck", TRequestKind::StartCheck},
      {"/$/startcheck", TRequestKind::StartCheck},
      {"/$/start", TRequestKind::Restart},
      {"/$/START/", TRequestKind::Restart},
      {"/$/start/x", TRequestKind::FrameworkFile},
      {"/$/js/app.js", TRequestKind::FrameworkFile},  // the framework's addresses come before extensions
      {"/css/site.CSS", TRequestKind::StaticFile},
      {"/js/app.js", TRequestKind::StaticFile},
      {"/GridData.php", TRequestKind::Document},
      {"/index.html", TRequestKind::Document},  // pages are answered in the session
      {"/", TRequestKind::Document},
      {"/$", TRequestKind::Document},
  };
  for (const auto& c : cases) EXPECT_EQ(KindOfPath(c.Path), c.Expected) << c.Path;
}

}  // namespace
}  // namespace vintrel::dispatch

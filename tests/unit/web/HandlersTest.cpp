#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "web/Handlers.h"

namespace vintrel::web {
namespace {

// Counts live instances so that freeing a replaced handler is visible.
class TCountedHandler : public TContentBase {
 public:
  explicit TCountedHandler(int& alive) : alive_(alive) { ++alive_; }
  ~TCountedHandler() override { --alive_; }

 protected:
  bool Execute(THttpRequest&, THttpReply&, const std::string&, TIWApplication&, TStrings&) override { return true; }

 private:
  int& alive_;
};

TEST(Handlers, AddRefusesBadPathsWithTheirMessages) {
  int alive = 0;
  THandlers handlers;
  struct TCase {
    const char* path;
    const char* document;
    const char* message;
  };
  for (const TCase& row : {TCase{"", "", "Path and Document cannot both be empty."},
                           TCase{"x/", "a.php", "Path must start with /"},
                           TCase{"/x", "a.php", "Path must end with /"}}) {
    SCOPED_TRACE(std::string(row.path) + "|" + row.document);
    try {
      handlers.Add(row.path, row.document, std::make_unique<TCountedHandler>(alive));
      ADD_FAILURE() << "accepted";
    } catch (const EHandlersError& error) {
      EXPECT_STREQ(error.what(), row.message);
    }
  }
  EXPECT_EQ(handlers.Count(), 0u);
  EXPECT_EQ(alive, 0);
  EXPECT_NO_THROW(handlers.Add("/", "a.php", std::make_unique<TCountedHandler>(alive)));
}

TEST(Handlers, SameKeyReplacesAndFreesTheOldHandler) {
  int alive = 0;
  THandlers handlers;
  handlers.Add("", "Login.php", std::make_unique<TCountedHandler>(alive));
  TContentBase* replacement = handlers.Add("", "LOGIN.PHP", std::make_unique<TCountedHandler>(alive));
  EXPECT_EQ(alive, 1);
  EXPECT_EQ(handlers.Count(), 1u);
  EXPECT_EQ(handlers.Find("/login.php"), replacement);
  EXPECT_EQ(replacement->Path(), "LOGIN.PHP");
}

TEST(Handlers, AddIsRefusedOnceLocked) {
  int alive = 0;
  THandlers handlers;
  handlers.Lock();
  try {
    handlers.Add("", "Login.php", std::make_unique<TCountedHandler>(alive));
    ADD_FAILURE() << "accepted";
  } catch (const EHandlersError& error) {
    EXPECT_STREQ(error.what(),
                 "Handlers.Add is locked. Suggestion: Set in ServerController OnConfig event instead.");
  }
  EXPECT_EQ(alive, 0);
}

TEST(Handlers, RouteMatching) {
  int alive = 0;
  THandlers handlers;
  TContentBase* login = handlers.Add("", "Login.php", std::make_unique<TCountedHandler>(alive));
  TContentBase* grid = handlers.Add("", "GridData.php", std::make_unique<TCountedHandler>(alive));
  TContentBase* report = handlers.Add("/reports/", "Sum.php", std::make_unique<TCountedHandler>(alive));
  handlers.Lock();
  struct TCase {
    const char* path;
    TContentBase* expected;
  };
  for (const TCase& row : {TCase{"/login.php", login}, TCase{"/LOGIN.PHP", login},
                           TCase{"/any/folder/Login.php", login}, TCase{"/GridData.php", grid},
                           TCase{"/reports/sum.php", report}, TCase{"/Login.php/", nullptr},
                           TCase{"/Login.phpx", nullptr}, TCase{"/", nullptr}, TCase{"/$/Login.php", nullptr},
                           TCase{"/other/Sum.php", nullptr}}) {
    SCOPED_TRACE(row.path);
    EXPECT_EQ(handlers.Find(row.path), row.expected);
  }
}

}  // namespace
}  // namespace vintrel::web

/*
 * Drives TreeData.php through the fixture's browser against rows written straight into the Tree
 * table. The tests read the tree as nested JSON, add a child, delete a branch, and check that
 * refused deletes change nothing.
 */
#include <gtest/gtest.h>

#include "http/handlers/LoginHttpFixture.h"

namespace vintrel::testing {
namespace {

class TreeDataHttpTest : public THandlerHttpTest {};

TEST_F(TreeDataHttpTest, WorkedExampleAddAndDelete) {
  // The rows go in out of order. The reply lists them by id, with each id nested under the id it
  // extends by two characters, such as A100201 under A1002 under A10.
  Exec("insert into Tree values('A1101','Rye'),('A10','Fruit'),('A1001','Apple'),('A1002','Pear'),"
       "('A100201','Nashi'),('A11','Bread')");
  THttpTestClient browser = Browser();
  const THttpResponse tree = browser.Get("/TreeData.php");
  EXPECT_EQ(tree.Status, 200);
  EXPECT_EQ(tree.Header("Content-Type"), "text/html; charset=UTF-8");
  EXPECT_EQ(tree.Body,
            R"([{"id":"A10","text":"Fruit","state":"closed","children":[{"id":"A1001","text":"Apple"},)"
            R"({"id":"A1002","text":"Pear","state":"closed","children":[{"id":"A100201","text":"Nashi"}]}]},)"
            R"({"id":"A11","text":"Bread","state":"closed","children":[{"id":"A1101","text":"Rye"}]}])");

  const THttpResponse added = browser.Post("/TreeData.php", "Action=Add&ID=A10&Title=%E6%A2%A8+%22Ya%22%5C");
  EXPECT_EQ(added.Status, 200);
  // A10 already has A1001 and A1002, so the new child is A1003.
  EXPECT_EQ(added.Body, "A1003");
  // Plus decodes to a space, and the escapes decode to UTF-8 bytes, a quote and a backslash, all
  // stored unchanged.
  EXPECT_EQ(Query("select title from Tree where id='A1003'"), (THttpRows{{"梨 \"Ya\"\\"}}));

  const THttpResponse deleted = browser.Get("/TreeData.php?Action=Del&ID=A10");
  EXPECT_EQ(deleted.Status, 200);
  EXPECT_EQ(deleted.Body, "");
  // The delete takes A10 and every id under it, A1003 included.
  EXPECT_EQ(Query("select id from Tree order by id"), (THttpRows{{"A11"}, {"A1101"}}));
}

TEST_F(TreeDataHttpTest, RefusedDeleteIsAnErrorReplyAndDeletesNothing) {
  Exec("insert into Tree values('A10','a'),('A1001','b')");
  THttpTestClient browser = Browser();
  // An empty id, and ids holding %, which SQL LIKE treats as a wildcard, and _, which it also
  // treats as one.
  for (const char* target : {"/TreeData.php?Action=Del&ID=", "/TreeData.php?Action=Del&ID=%25",
                             "/TreeData.php?Action=Del&ID=A1_"}) {
    const THttpResponse reply = browser.Get(target);
    EXPECT_EQ(reply.Status, 500) << target;
    EXPECT_TRUE(ShowsMessage(reply, "is not a valid node id")) << reply.Body;
  }
  EXPECT_EQ(Query("select count(*) from Tree"), (THttpRows{{"2"}}));
}

}  // namespace
}  // namespace vintrel::testing

/*
 * Drives the tree handler through test sessions against a Tree table of id and title columns,
 * which the fixture creates fresh for each test. Ids are "A" followed by two digits per level.
 * With an empty or missing Action, the handler lists the rows sorted by id as nested JSON, where a
 * parent carries "state":"closed" and a children array. Action=Add makes the next two-digit child
 * under a parent id and replies with the new id, and Action=Del removes a node together with its
 * whole branch. The tests check the exact output, the rows left behind and the error text of each
 * refusal.
 */
#include "handlers/TreeData.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "HandlerTestFixture.h"
#include "JsonChecker.h"
#include "handlers/Login.h"

namespace vintrel::handlers {
namespace {

using testing::TJsonReader;
using testing::TRows;

class TreeDataTest : public testing::THandlerTest {
 protected:
  void SetUp() override {
    THandlerTest::SetUp();
    // Each test starts from an empty Tree table; the missing-table test drops it again.
    Db().Exec("create table Tree(id text, title text)");
  }

  void InsertRows(const std::vector<std::pair<std::string, std::string>>& rows) {
    // Values are pasted into the SQL text as they stand, so test ids and titles given here must
    // not contain a single quote; titles with awkward characters go through Add instead.
    for (const auto& [id, title] : rows) Db().Exec("insert into Tree values('" + id + "','" + title + "')");
  }
  // Sorted by id so that comparisons with expected rows do not depend on insert order.
  TRows TreeRows() { return Db().Query("select id, title from Tree order by id"); }
  // A fresh session with no parameters gets the listing, so each call sees the table as it is now.
  std::string Tree() { return NewSession().Run(tree, {}).Body(); }

  TTreeData tree;
};

// Fruit and Bread are top-level nodes. Pear has a child of its own, so it carries state and
// children, while the leaves Apple and Rye have only id and text.
constexpr char kWorkedExample[] =
    R"([{"id":"A10","text":"Fruit","state":"closed","children":[{"id":"A1001","text":"Apple"},)"
    R"({"id":"A1002","text":"Pear","state":"closed","children":[{"id":"A100201","text":"Nashi"}]}]},)"
    R"({"id":"A11","text":"Bread","state":"closed","children":[{"id":"A1101","text":"Rye"}]}])";

TEST_F(TreeDataTest, WorkedExampleByteForByteWhateverTheInsertOrder) {
  // The rows go in shuffled, but the reply must still come out in id order.
  InsertRows({{"A1101", "Rye"}, {"A100201", "Nashi"}, {"A11", "Bread"}, {"A1002", "Pear"}, {"A10", "Fruit"},
              {"A1001", "Apple"}});
  auto& session = NewSession();
  const auto reply = session.Run(tree, {"Action="});
  EXPECT_EQ(reply.Body(), kWorkedExample);
  EXPECT_EQ(reply.ContentType, "text/html; charset=UTF-8");
  EXPECT_FALSE(session.Data().FDQuery1.Active()) << "an idle session keeps no copy of the table";
}

TEST_F(TreeDataTest, NestingOfWellFormedTables) {
  struct TCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> rows;
    std::string json;
  };
  // In the third case the list climbs from the fourth level straight back to the top, so three
  // nested arrays must close at once before A11. In the last case the table ends two levels down,
  // and that closing happens at the end of the output.
  const TCase cases[] = {
      {"empty table", {}, "[]"},
      {"flat", {{"A01", "a"}, {"A02", "b"}}, R"([{"id":"A01","text":"a"},{"id":"A02","text":"b"}])"},
      {"up by three levels",
       {{"A10", "a"}, {"A1001", "b"}, {"A100101", "c"}, {"A10010101", "d"}, {"A11", "e"}},
       R"([{"id":"A10","text":"a","state":"closed","children":[{"id":"A1001","text":"b","state":"closed",)"
       R"("children":[{"id":"A100101","text":"c","state":"closed","children":[{"id":"A10010101","text":"d"}]}]}]},)"
       R"({"id":"A11","text":"e"}])"},
      {"ends two levels down",
       {{"A10", "a"}, {"A1001", "b"}, {"A100101", "c"}},
       R"([{"id":"A10","text":"a","state":"closed","children":[{"id":"A1001","text":"b","state":"closed",)"
       R"("children":[{"id":"A100101","text":"c"}]}]}])"},
  };
  for (const auto& c : cases) {
    Db().Exec("delete from Tree");
    InsertRows(c.rows);
    EXPECT_EQ(Tree(), c.json) << c.name;
  }
}

TEST_F(TreeDataTest, MalformedIdsStillGiveValidJsonWithEveryRow) {
  struct TCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> rows;
    std::string json;  // "" when only validity and completeness are checked
  };
  // In the first three cases the expected JSON shows how odd ids are placed. A row two levels
  // below the previous one nests only one level down. A first row that is not top level stays at
  // the top. A1, A10 and A100 all stay at the top, with only A10001 nested under A100.
  const TCase cases[] = {
      {"two levels below the previous row nests one below it",
       {{"A10", "a"}, {"A100101", "b"}, {"A11", "c"}},
       R"([{"id":"A10","text":"a","state":"closed","children":[{"id":"A100101","text":"b"}]},)"
       R"({"id":"A11","text":"c"}])"},
      {"first row below the top level", {{"A1001", "a"}, {"A11", "b"}}, R"([{"id":"A1001","text":"a"},{"id":"A11","text":"b"}])"},
      {"even lengths count by their level floor",
       {{"A1", "a"}, {"A10", "b"}, {"A100", "c"}, {"A10001", "d"}},
       R"([{"id":"A1","text":"a"},{"id":"A10","text":"b"},{"id":"A100","text":"c","state":"closed",)"
       R"("children":[{"id":"A10001","text":"d"}]}])"},
      {"empty and odd ids", {{"", "a"}, {"B", "b"}, {"A1234567890", "c"}, {"Z99", "d"}, {"x", "e"}}, ""},
  };
  for (const auto& c : cases) {
    Db().Exec("delete from Tree");
    InsertRows(c.rows);
    const std::string json = Tree();
    if (!c.json.empty()) {
      EXPECT_EQ(json, c.json) << c.name;
    }
    // Where no exact text is expected, the reply must at least parse as JSON.
    const auto parsed = TJsonReader::Parse(json);
    ASSERT_TRUE(parsed) << c.name << ": " << json;
    // Every row appears once, wherever it is nested.
    std::size_t count = 0;
    // Walks the nested arrays with an explicit stack: each node counts once, and its children
    // array, if any, is pushed for a later pass.
    std::vector<const testing::TJsonValue*> pending{&*parsed};
    while (!pending.empty()) {
      const auto* array = pending.back();
      pending.pop_back();
      for (const auto& node : array->Items) {
        ++count;
        if (const auto* children = node.Member("children")) pending.push_back(children);
      }
    }
    // Equal counts mean no row was dropped or printed twice.
    EXPECT_EQ(count, c.rows.size()) << c.name;
  }
}

TEST_F(TreeDataTest, TitlesRoundTripThroughTheJson) {
  // Quotes, backslashes, line breaks, tabs, non-ASCII text and control bytes must all be escaped
  // for the parser to return the exact title.
  const std::vector<std::string> titles = {"say \"hi\"", "back\\slash", "two\nlines\r\n", "tab\there",
                                           "苹果 / 梨", std::string("ctl\x01\x1F", 5)};
  auto& session = NewSession();
  // Each Add under "A" makes the next top-level id (A01, A02 and so on), so the listing's order
  // matches the order of the titles.
  for (const auto& title : titles) session.Run(tree, {"Action=Add", "ID=A", "Title=" + title});
  const auto parsed = TJsonReader::Parse(session.Run(tree, {}).Body());
  ASSERT_TRUE(parsed);
  ASSERT_EQ(parsed->Items.size(), titles.size());
  for (std::size_t i = 0; i < titles.size(); ++i) EXPECT_EQ(parsed->Items[i].Member("text")->Text, titles[i]);
}

TEST_F(TreeDataTest, AddNumbersTheNextChild) {
  struct TCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> rows;
    std::string parent;
    std::string newId;
  };
  // The new id is the parent id plus a two-digit number one above the highest direct child. With
  // A1001 and A1002 under A10 the next is A1003, and A0109 plus one carries to A0110. A parent of
  // just "A" numbers the top level, and a parent with no child yet gets 01.
  const TCase cases[] = {
      {"first child", {{"A10", "a"}}, "A10", "A1001"},
      {"after the highest child, whatever the insert order", {{"A10", "a"}, {"A1002", "c"}, {"A1001", "b"}}, "A10", "A1003"},
      {"grandchildren do not count", {{"A10", "a"}, {"A1001", "b"}, {"A100105", "c"}}, "A10", "A1002"},
      {"carry into the tens", {{"A01", "a"}, {"A0109", "b"}}, "A01", "A0110"},
      {"top level", {{"A01", "a"}, {"A02", "b"}}, "A", "A03"},
      {"deep first child needs no number", {{"A1001010101", "a"}}, "A1001010101", "A100101010101"},
  };
  for (const auto& c : cases) {
    Db().Exec("delete from Tree");
    InsertRows(c.rows);
    auto& session = NewSession();
    const auto reply = session.Run(tree, {"Action=Add", "ID=" + c.parent, "Title=new"});
    EXPECT_EQ(reply.Body(), c.newId) << c.name;
    // The id in the reply must name a real row that carries the given title.
    EXPECT_EQ(Db().Query("select title from Tree where id='" + c.newId + "'"), (TRows{{"new"}})) << c.name;
  }
}

TEST_F(TreeDataTest, AddOnEmptyTableThenShowsTheNewNodeLast) {
  auto& session = NewSession();
  // Without a Title parameter the new node's title is stored empty, as the row check below shows.
  EXPECT_EQ(session.Run(tree, {"Action=Add", "ID=A"}).Body(), "A01");
  EXPECT_EQ(session.Run(tree, {"Action=Add", "ID=A", "Title=x"}).Body(), "A02");
  EXPECT_EQ(session.Run(tree, {"Action=Add", "ID=A01", "Title=y"}).Body(), "A0101");
  // Sorting by id puts the child A0101 between its parent A01 and the later sibling A02.
  EXPECT_EQ(TreeRows(), (TRows{{"A01", ""}, {"A0101", "y"}, {"A02", "x"}}));
  EXPECT_EQ(session.Run(tree, {}).Body(),
            R"([{"id":"A01","text":"","state":"closed","children":[{"id":"A0101","text":"y"}]},{"id":"A02","text":"x"}])");
}

TEST_F(TreeDataTest, AddRefusalsInsertNothing) {
  // A1099 uses up A10's last child number. A1101010101 already has the child A110101010101, whose
  // digits are too many for a 32-bit integer.
  InsertRows({{"A10", "a"}, {"A1099", "b"}, {"A11", "c"}, {"A1101010101", "d"}, {"A110101010101", "e"}});
  struct TCase {
    std::string id;
    std::string error;
  };
  // A valid parent id is "A" with an even count of digits, zero included, so lower case, an odd
  // digit count and the wildcards % and _ are refused. The last case shows the existing child's
  // digits, 110101010101, being read as a 32-bit integer and refused because they exceed
  // 2147483647.
  const TCase cases[] = {
      {"", "'' is not a valid parent id: \"A\" followed by an even number of digits"},
      {"B10", "'B10' is not a valid parent id: \"A\" followed by an even number of digits"},
      {"A1", "'A1' is not a valid parent id: \"A\" followed by an even number of digits"},
      {"A1_", "'A1_' is not a valid parent id: \"A\" followed by an even number of digits"},
      {"A%", "'A%' is not a valid parent id: \"A\" followed by an even number of digits"},
      {"a10", "'a10' is not a valid parent id: \"A\" followed by an even number of digits"},
      {"A12", "Node 'A12' does not exist"},
      {"A10", "'A10' already has a child numbered 99; no further child can be added"},
      {"A1101010101", "'110101010101' is not a valid integer value"},
  };
  const TRows before = TreeRows();
  for (const auto& c : cases) {
    EXPECT_EQ(NewSession().RunError(tree, {"Action=Add", "ID=" + c.id, "Title=t"}), c.error) << c.id;
  }
  // Every refusal must leave the table exactly as it was.
  EXPECT_EQ(TreeRows(), before);
}

TEST_F(TreeDataTest, AddAfterTheNinetyNinthTopLevelNodeIsRefused) {
  // Top-level numbering has the same cap of 99 as child numbering, with its own message.
  InsertRows({{"A99", "last"}});
  EXPECT_EQ(NewSession().RunError(tree, {"Action=Add", "ID=A"}),
            "The top level already has a node numbered 99; no further node can be added");
}

TEST_F(TreeDataTest, ConcurrentAddsUnderOneNodeGetDistinctIds) {
  InsertRows({{"A10", "a"}});
  constexpr int kAddsPerSession = 20;
  auto& first = NewSession();
  auto& second = NewSession();
  std::vector<std::string> firstIds, secondIds;
  auto addMany = [&](testing::TTestSession& session, std::vector<std::string>& ids) {
    for (int i = 0; i < kAddsPerSession; ++i) ids.push_back(session.Run(tree, {"Action=Add", "ID=A10"}).Body());
  };
  // Both sessions add under A10 at the same time; any duplicate id would shrink the set below 40.
  std::thread other([&] { addMany(second, secondIds); });
  addMany(first, firstIds);
  other.join();
  std::set<std::string> ids(firstIds.begin(), firstIds.end());
  ids.insert(secondIds.begin(), secondIds.end());
  EXPECT_EQ(ids.size(), 2u * kAddsPerSession);
  // One existing row plus forty adds, which stays under the cap of 99 children.
  EXPECT_EQ(Db().Query("select count(*) from Tree"), (TRows{{"41"}}));
}

TEST_F(TreeDataTest, DelRemovesExactlyTheBranch) {
  // The lower-case a1001 would fall in A10's branch only if case were ignored; it must survive
  // every delete.
  InsertRows({{"A10", "Fruit"}, {"A1001", "Apple"}, {"A1002", "Pear"}, {"A100201", "Nashi"}, {"A11", "Bread"},
              {"A1101", "Rye"}, {"a1001", "lower case"}});
  auto& session = NewSession();
  // Deleting the leaf A1001 must not touch its sibling A1002 or A1002's child.
  const auto leaf = session.Run(tree, {"Action=Del", "ID=A1001"});
  EXPECT_EQ(leaf.Body(), "");
  EXPECT_EQ(leaf.ContentType, "text/html; charset=UTF-8");
  EXPECT_EQ(TreeRows(), (TRows{{"A10", "Fruit"}, {"A1002", "Pear"}, {"A100201", "Nashi"}, {"A11", "Bread"},
                               {"A1101", "Rye"}, {"a1001", "lower case"}}));
  // Deleting A10 takes its whole branch, A1002 and A100201 included.
  EXPECT_EQ(session.Run(tree, {"Action=Del", "ID=A10"}).Body(), "");
  const TRows rest = {{"A11", "Bread"}, {"A1101", "Rye"}, {"a1001", "lower case"}};
  EXPECT_EQ(TreeRows(), rest);
  // An id with no row is not an error: the reply is empty and the table is unchanged.
  EXPECT_EQ(session.Run(tree, {"Action=Del", "ID=A77"}).Body(), "");
  EXPECT_EQ(TreeRows(), rest);
}

TEST_F(TreeDataTest, RefusedDelIdsDeleteNothing) {
  InsertRows({{"A10", "a"}, {"A1001", "b"}, {"a10", "c"}});
  const TRows before = TreeRows();
  // Del needs at least one pair of digits, so unlike Add it refuses the bare "A". Wildcards, a
  // trailing space and quotes are refused too, and the table check below shows nothing was
  // deleted.
  const std::string cases[] = {"", "%", "_", "A", "A1", "A1_", "A10%", "A1%", "a10", "B10", "A10 ", "A10\" or 1=1"};
  for (const auto& id : cases) {
    EXPECT_EQ(NewSession().RunError(tree, {"Action=Del", "ID=" + id}),
              "'" + id + "' is not a valid node id: \"A\" followed by 2, 4, 6... digits")
        << id;
  }
  EXPECT_EQ(TreeRows(), before);
}

TEST_F(TreeDataTest, OtherActionsDoNothing) {
  InsertRows({{"A10", "a"}, {"A1001", "b"}});
  const TRows before = TreeRows();
  // Action must match "Add" or "Del" exactly, case included. Anything else returns an empty body
  // and changes nothing, whereas an empty Action, as in the worked example, returns the listing.
  for (const std::string action : {"add", "del", "ADD", "Delete", "Q_ID", " "}) {
    const auto reply = NewSession().Run(tree, {"Action=" + action, "ID=A10", "Title=t"});
    EXPECT_EQ(reply.Body(), "") << action;
    EXPECT_EQ(reply.ContentType, "text/html; charset=UTF-8") << action;
  }
  EXPECT_EQ(TreeRows(), before);
}

TEST_F(TreeDataTest, MissingTreeTableFailsWhileLoginStillWorks) {
  Db().Exec("drop table Tree");
  Db().Exec("create table Manage(username text, password text)");
  Db().Exec("insert into Manage values('admin','pw')");
  auto& session = NewSession(false);
  TLogin login;
  EXPECT_EQ(session.Run(login, {"username=admin", "passw=pw"}).Body(), "1");
  // The database's own error text comes back for the listing, Add and Del alike.
  EXPECT_EQ(session.RunError(tree, {}), "no such table: Tree");
  EXPECT_EQ(session.RunError(tree, {"Action=Add", "ID=A"}), "no such table: Tree");
  EXPECT_EQ(session.RunError(tree, {"Action=Del", "ID=A10"}), "no such table: Tree");
  // Login still answers after the tree handler's failures, so those errors leave the session
  // usable.
  EXPECT_EQ(session.Run(login, {"iflogin=1"}).Body(), "10");
}

}  // namespace
}  // namespace vintrel::handlers

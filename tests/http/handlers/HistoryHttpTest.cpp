#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "http/handlers/LoginHttpFixture.h"
#include "support/TestDatabase.h"
#include "unit/handlers/JsonChecker.h"

namespace vintrel::testing {
namespace {

using THeaders = std::vector<std::pair<std::string, std::string>>;

// Every value with its storage type, so that a restore must be exact.
constexpr char kProductDump[] =
    "select codeID, p_tid, p_name, num1, typeof(num1), num2, typeof(num2) from product order by codeID";
constexpr char kTreeDump[] = "select id, title from Tree order by id";

// The number after `"name":` in a JSON text, or -1.
long long JsonNumber(const std::string& json, const std::string& name) {
  const std::string marker = "\"" + name + "\":";
  const auto at = json.find(marker);
  if (at == std::string::npos) return -1;
  return std::stoll(json.substr(at + marker.size()));
}

// The sentence of a JSON error answer ({"error":"..."} and nothing else,
// as JSON), or "" when the reply is none.
std::string JsonError(const THttpResponse& reply) {
  if (reply.Header("Content-Type") != "application/json; charset=UTF-8") return "";
  const auto json = TJsonReader::Parse(reply.Body);
  if (!json || json->Kind != TJsonValue::EKind::Object || json->Members.size() != 1) return "";
  const TJsonValue* error = json->Member("error");
  return error != nullptr && error->Kind == TJsonValue::EKind::String ? error->Text : "";
}

class HistoryHttpTest : public THandlerHttpTest {
 protected:
  // The products and the tree that every change case starts from; with
  // declared keys or, as the fixture makes them, without.
  void Seed(bool declaredKeys) {
    if (declaredKeys) {
      Exec("drop table product; drop table Tree;"
           "create table product(codeID text primary key, p_tid text, p_name text, num1 real, num2 integer);"
           "create table Tree(id text primary key, title text)");
    }
    Exec("insert into product values('C01','A1','apple',1.5,2),('C02','A1','pear',0.25,7);"
         "insert into Tree values('A10','Fruit'),('A1001','Apple'),('A100101','Red'),('A11','Bread')");
  }

  TRows Dump() {
    TRows rows = Query(kProductDump);
    for (auto& row : Query(kTreeDump)) rows.push_back(row);
    return rows;
  }

  long long HistoryTotal(THttpTestClient& browser) { return JsonNumber(browser.Get("/History.php").Body, "total"); }
};

struct TChangeCase {
  const char* name;
  const char* method;  // "GET" or "POST"
  const char* target;
  const char* body;
};

// Each change, undone, restores the file exactly; undoing the undo brings
// the change back; undoing the change twice is refused.
TEST_F(HistoryHttpTest, EveryChangeIsUndoneExactlyAndTheUndoToo) {
  const TChangeCase cases[] = {
      {"product insert", "POST", "/GridData.php", "Action=insert+into&Rowdata=C03,A2,plum,2.5,3"},
      {"product update", "POST", "/GridData.php", "Action=update&id=C01&Rowdata=C01,A1,green+apple,9,10"},
      {"product update of the code", "POST", "/GridData.php", "Action=update&id=C01&Rowdata=C09,A1,apple,1.5,2"},
      {"product delete", "GET", "/GridData.php?Action=delete&id=C02", ""},
      {"node add", "POST", "/TreeData.php", "Action=Add&ID=A10&Title=Pear"},
      {"leaf delete", "GET", "/TreeData.php?Action=Del&ID=A100101", ""},
      {"branch delete", "GET", "/TreeData.php?Action=Del&ID=A10", ""},
  };
  for (const bool declaredKeys : {false, true}) {
    for (const TChangeCase& change : cases) {
      SCOPED_TRACE(std::string(change.name) + (declaredKeys ? ", declared keys" : ", no declared key"));
      Exec("drop table if exists product; drop table if exists Tree;"
           "create table product(codeID text, p_tid text, p_name text, num1 real, num2 integer);"
           "create table Tree(id text, title text)");
      Seed(declaredKeys);
      THttpTestClient browser = Browser();
      const TRows before = Dump();
      const THttpResponse changed = std::string(change.method) == "GET" ? browser.Get(change.target)
                                                                         : browser.Post(change.target, change.body);
      ASSERT_EQ(changed.Status, 200) << changed.Body;
      const TRows after = Dump();
      ASSERT_NE(after, before);
      const long long entry = JsonNumber(browser.Get("/History.php?rows=1").Body, "id");

      const THttpResponse undone = browser.Post("/History.php", "Action=undo&id=" + std::to_string(entry));
      ASSERT_EQ(undone.Status, 200) << undone.Body;
      EXPECT_EQ(undone.Header("Content-Type"), "application/json; charset=UTF-8");
      EXPECT_EQ(Dump(), before);

      const THttpResponse again = browser.Post("/History.php", "Action=undo&id=" + std::to_string(entry));
      EXPECT_EQ(again.Status, 409) << again.Body;
      EXPECT_TRUE(JsonError(again).starts_with("Nothing was undone: the row ")) << again.Body;
      EXPECT_EQ(Dump(), before);

      const long long undoEntry = JsonNumber(undone.Body, "entry");
      const THttpResponse redone = browser.Post("/History.php", "Action=undo&id=" + std::to_string(undoEntry));
      ASSERT_EQ(redone.Status, 200) << redone.Body;
      EXPECT_EQ(Dump(), after);
    }
  }
}

TEST_F(HistoryHttpTest, AnEntryHoldsWhoWhereAndBothImagesWithTypes) {
  Seed(false);
  THttpTestClient browser = Browser();
  ASSERT_EQ(browser.Post("/GridData.php", "Action=update&id=C01&Rowdata=C01,A1,green,9,10").Body, "完成！");
  const THttpResponse listed = browser.Get("/History.php");
  EXPECT_EQ(listed.Status, 200);
  const std::string& json = listed.Body;
  EXPECT_EQ(JsonNumber(json, "total"), 1);
  for (const char* expected :
       {R"("user":"admin","client":"127.0.0.1","document":"GridData.php","action":"update","table":"product",)"
        R"("undoOf":null,"rowCount":1,"changes":[{"table":"product","key":"C01",)",
        R"("before":[{"name":"codeID","type":"text","value":"C01"},{"name":"p_tid","type":"text","value":"A1"},)"
        R"({"name":"p_name","type":"text","value":"apple"},{"name":"num1","type":"real","value":1.5,"text":"1.5"},)"
        R"({"name":"num2","type":"integer","value":2,"text":"2"}])",
        R"("after":[{"name":"codeID","type":"text","value":"C01"},{"name":"p_tid","type":"text","value":"A1"},)"
        R"({"name":"p_name","type":"text","value":"green"},{"name":"num1","type":"real","value":9,"text":"9"},)"
        R"({"name":"num2","type":"integer","value":10,"text":"10"}])"}) {
    EXPECT_NE(json.find(expected), std::string::npos) << expected << "\nin " << json;
  }
  // The time is UTC with milliseconds.
  const auto time = json.find("\"time\":\"");
  ASSERT_NE(time, std::string::npos);
  EXPECT_EQ(json.substr(time + 8 + 10, 1), "T");
  EXPECT_EQ(json.substr(time + 8 + 23, 2), "Z\"");
}

TEST_F(HistoryHttpTest, ABranchDeleteIsOneEntryWithEveryRow) {
  Seed(false);
  THttpTestClient browser = Browser();
  ASSERT_EQ(browser.Get("/TreeData.php?Action=Del&ID=A10").Status, 200);
  const std::string json = browser.Get("/History.php").Body;
  EXPECT_EQ(JsonNumber(json, "total"), 1);
  EXPECT_EQ(JsonNumber(json, "rowCount"), 3);
  for (const char* key : {R"("key":"A10")", R"("key":"A1001")", R"("key":"A100101")"}) {
    EXPECT_NE(json.find(key), std::string::npos) << key;
  }
}

TEST_F(HistoryHttpTest, UndoIsRefusedWhenARowChangedSinceAndNothingChanges) {
  Seed(false);
  THttpTestClient browser = Browser();
  ASSERT_EQ(browser.Post("/GridData.php", "Action=update&id=C01&Rowdata=C01,A1,one,1,1").Status, 200);
  ASSERT_EQ(browser.Get("/GridData.php?Action=delete&id=C02").Status, 200);
  ASSERT_EQ(browser.Post("/GridData.php", "Action=update&id=C01&Rowdata=C01,A1,two,1,1").Status, 200);
  ASSERT_EQ(browser.Post("/GridData.php", "Action=insert+into&Rowdata=C02,A1,again,1,1").Status, 200);
  const TRows now = Dump();

  const THttpResponse updated = browser.Post("/History.php", "Action=undo&id=1");
  EXPECT_EQ(updated.Status, 409);
  EXPECT_EQ(JsonError(updated), "Nothing was undone: the row C01 of product has changed since entry 1.")
      << updated.Body;
  const THttpResponse deleted = browser.Post("/History.php", "Action=undo&id=2");
  EXPECT_EQ(deleted.Status, 409);
  EXPECT_EQ(JsonError(deleted), "Nothing was undone: the row C02 of product exists again since entry 2.")
      << deleted.Body;

  EXPECT_EQ(Dump(), now);
  EXPECT_EQ(HistoryTotal(browser), 4);
}

// An undo never leaves a node without its parent: it is refused and
// changes nothing, and the entries undone in reverse order restore the
// branch whole.
TEST_F(HistoryHttpTest, UndoNeverLeavesATreeNodeWithoutItsParent) {
  Seed(false);
  THttpTestClient browser = Browser();
  const TRows seeded = Dump();
  const auto undo = [&](int entry) { return browser.Post("/History.php", "Action=undo&id=" + std::to_string(entry)); };

  // A child deleted, then its parent: the child cannot come back alone.
  ASSERT_EQ(browser.Get("/TreeData.php?Action=Del&ID=A100101").Status, 200);  // entry 1
  ASSERT_EQ(browser.Get("/TreeData.php?Action=Del&ID=A1001").Status, 200);    // entry 2
  const TRows bothGone = Dump();
  const THttpResponse orphan = undo(1);
  EXPECT_EQ(orphan.Status, 409);
  EXPECT_NE(JsonError(orphan).find("would bring back node A100101 without its parent A1001"), std::string::npos)
      << orphan.Body;
  EXPECT_EQ(Dump(), bothGone);
  EXPECT_EQ(undo(2).Status, 200);  // entry 3
  EXPECT_EQ(undo(1).Status, 200);  // entry 4
  EXPECT_EQ(Dump(), seeded);

  // A node added, then a child under it: the node cannot go first.
  ASSERT_EQ(browser.Get("/TreeData.php?Action=Add&ID=A11&Title=Rye").Body, "A1101");       // entry 5
  ASSERT_EQ(browser.Get("/TreeData.php?Action=Add&ID=A1101&Title=Dark").Body, "A110101");  // entry 6
  const TRows bothAdded = Dump();
  const THttpResponse parentless = undo(5);
  EXPECT_EQ(parentless.Status, 409);
  EXPECT_NE(JsonError(parentless).find("would remove node A1101 but leave A110101 below it"), std::string::npos)
      << parentless.Body;
  EXPECT_EQ(Dump(), bothAdded);
  EXPECT_EQ(undo(6).Status, 200);
  EXPECT_EQ(undo(5).Status, 200);
  EXPECT_EQ(Dump(), seeded);
  // Refused undos leave no entry.
  EXPECT_EQ(HistoryTotal(browser), 8);
}

// A row image changed behind the server's back hides only its own entry:
// the listing marks it and shows the others; its undo is refused.
TEST_F(HistoryHttpTest, ADamagedEntryIsMarkedAndItsUndoRefusedWhileTheOthersStayIntact) {
  Seed(false);
  THttpTestClient browser = Browser();
  ASSERT_EQ(browser.Post("/GridData.php", "Action=update&id=C01&Rowdata=C01,A1,one,1,1").Status, 200);
  ASSERT_EQ(browser.Get("/TreeData.php?Action=Del&ID=A10").Status, 200);  // three rows
  ASSERT_EQ(browser.Post("/GridData.php", "Action=update&id=C02&Rowdata=C02,A1,two,2,2").Status, 200);
  {
    TTestDatabase history((DatabaseFile().parent_path() / "History.db3").string());
    // Cut short: the last column's value is missing.
    history.Exec("update entry_row set before = substr(before, 1, length(before) - 9) where entry=2 and seq=1");
  }
  const TRows now = Dump();

  const THttpResponse listed = browser.Get("/History.php");
  ASSERT_EQ(listed.Status, 200) << listed.Body;
  const auto json = TJsonReader::Parse(listed.Body);
  ASSERT_TRUE(json) << listed.Body;
  const TJsonValue& entries = *json->Member("entries");
  ASSERT_EQ(entries.Items.size(), 3u);
  for (const TJsonValue& entry : entries.Items) {
    const bool damaged = entry.Member("id")->Text == "2";
    SCOPED_TRACE("entry " + entry.Member("id")->Text);
    const TJsonValue* marker = entry.Member("damaged");
    ASSERT_EQ(marker != nullptr, damaged);
    if (damaged) {
      EXPECT_EQ(marker->Text, "this entry's record is damaged");
    }
    const TJsonValue& changes = *entry.Member("changes");
    ASSERT_EQ(changes.Items.size(), damaged ? 3u : 1u);
    std::set<std::string> keys;
    for (std::size_t i = 0; i < changes.Items.size(); ++i) {
      const TJsonValue& change = changes[i];
      const bool rowDamaged = damaged && i == 1;
      EXPECT_EQ(change.Member("damaged") != nullptr, rowDamaged) << i;
      EXPECT_EQ(change.Member("before")->Kind == TJsonValue::EKind::Array, !rowDamaged) << i;
      keys.insert(change.Member("key")->Text);
    }
    // A damaged row still names its key.
    if (damaged) {
      EXPECT_EQ(keys, (std::set<std::string>{"A10", "A1001", "A100101"}));
    }
  }

  const THttpResponse undone = browser.Post("/History.php", "Action=undo&id=2");
  EXPECT_EQ(undone.Status, 409);
  EXPECT_EQ(JsonError(undone), "Nothing was undone: entry 2's record is damaged.") << undone.Body;
  EXPECT_EQ(Dump(), now);
  EXPECT_EQ(HistoryTotal(browser), 3);
  // The entries around it are undone as ever.
  EXPECT_EQ(browser.Post("/History.php", "Action=undo&id=3").Status, 200);
  EXPECT_EQ(browser.Post("/History.php", "Action=undo&id=1").Status, 200);
  EXPECT_EQ(Query("select p_name from product order by codeID"), (TRows{{"apple"}, {"pear"}}));
}

TEST_F(HistoryHttpTest, AFailedChangeRecordsNothing) {
  Seed(false);
  THttpTestClient browser = Browser();
  // Refused by the engine (a value too many), by our checks, and by a lock
  // that another connection holds: each fails at once.
  EXPECT_EQ(browser.Post("/GridData.php", "Action=insert+into&Rowdata=C05,A1,x,y,1,2").Status, 500);
  EXPECT_EQ(browser.Get("/TreeData.php?Action=Del&ID=%25").Status, 500);
  {
    TTestDatabase other(DatabaseFile().string());
    other.Exec("begin immediate; update product set p_name='held' where codeID='C02'");
    const THttpResponse locked = browser.Post("/GridData.php", "Action=update&id=C01&Rowdata=C01,A1,z,1,1");
    EXPECT_EQ(locked.Status, 500);
    EXPECT_TRUE(ShowsMessage(locked, "database is locked")) << locked.Body;
    other.Exec("rollback");
  }
  // A change that touches no row answers as before and leaves no entry.
  EXPECT_EQ(browser.Get("/GridData.php?Action=delete&id=NONE").Body, "完成！");
  EXPECT_EQ(HistoryTotal(browser), 0);
  EXPECT_EQ(Query("select p_name from product order by codeID"), (TRows{{"apple"}, {"pear"}}));
}

TEST_F(HistoryHttpTest, PagesAndFiltersByProductCodeOrTreeNode) {
  Seed(false);
  THttpTestClient browser = Browser();
  for (const char* name : {"a", "b", "c"}) {
    ASSERT_EQ(browser.Post("/GridData.php", std::string("Action=update&id=C02&Rowdata=C02,A1,") + name + ",1,1").Status,
              200);
  }
  ASSERT_EQ(browser.Post("/GridData.php", "Action=update&id=C01&Rowdata=C07,A1,apple,1.5,2").Status, 200);
  ASSERT_EQ(browser.Post("/TreeData.php", "Action=Add&ID=A11&Title=Rye").Status, 200);

  const std::string second = browser.Get("/History.php?page=2&rows=2").Body;
  EXPECT_EQ(JsonNumber(second, "total"), 5);
  EXPECT_EQ(JsonNumber(second, "id"), 3);  // newest first: 5 4 | 3 2 | 1
  EXPECT_EQ(JsonNumber(browser.Get("/History.php?page=4&rows=2").Body, "total"), 5);

  EXPECT_EQ(JsonNumber(browser.Get("/History.php?code=C02").Body, "total"), 3);
  // An update of the code touches both codes.
  EXPECT_EQ(JsonNumber(browser.Get("/History.php?code=C01").Body, "id"), 4);
  EXPECT_EQ(JsonNumber(browser.Get("/History.php?code=C07").Body, "id"), 4);
  EXPECT_EQ(JsonNumber(browser.Get("/History.php?node=A1101").Body, "id"), 5);
  EXPECT_EQ(JsonNumber(browser.Get("/History.php?node=A10").Body, "total"), 0);
}

// The history file removed, replaced or damaged while sessions have it
// attached: every session follows the file at the path, and a file that
// cannot be used is named, with nothing changed.
TEST_F(HistoryHttpTest, SessionsFollowTheHistoryFileAtItsPathAndNameItWhenItFails) {
  Seed(false);
  const std::filesystem::path file = DatabaseFile().parent_path() / "History.db3";
  THttpTestClient early = Browser();
  const auto change = [](THttpTestClient& browser, const std::string& name) {
    return browser.Post("/GridData.php", "Action=update&id=C01&Rowdata=C01,A1," + name + ",1,1");
  };
  ASSERT_EQ(change(early, "one").Status, 200);
  const std::filesystem::path kept = file.string() + ".kept";
  std::filesystem::copy_file(file, kept);

  // Removed: the early session's next change starts the new file that a
  // new session sees as well.
  std::filesystem::remove(file);
  ASSERT_EQ(change(early, "two").Status, 200);
  THttpTestClient late = Browser();
  EXPECT_EQ(HistoryTotal(early), 1);
  EXPECT_EQ(HistoryTotal(late), 1);

  // Replaced by a move: both sessions write on in the file moved in.
  std::filesystem::rename(kept, file);
  ASSERT_EQ(change(early, "three").Status, 200);
  ASSERT_EQ(change(late, "four").Status, 200);
  EXPECT_EQ(JsonNumber(early.Get("/History.php?rows=1").Body, "id"), 3);
  EXPECT_EQ(HistoryTotal(late), 3);

  // Marked with a newer schema by another server: refused for every
  // session, the one attached long ago included.
  Exec("attach database '" + file.string() + "' as h; pragma h.user_version = 2; detach database h");
  const TRows before = Dump();
  const THttpResponse newer = change(early, "five");
  EXPECT_EQ(newer.Status, 500);
  EXPECT_TRUE(ShowsMessage(newer, "History.db3 has schema version 2")) << newer.Body;
  EXPECT_EQ(Dump(), before);

  // Damaged, in place and by a move: the message names the file.
  const auto damage = [](const std::filesystem::path& path) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << std::string(4096, 'x');
  };
  damage(file);
  const THttpResponse inPlace = change(late, "six");
  EXPECT_EQ(inPlace.Status, 500);
  EXPECT_TRUE(ShowsMessage(inPlace, "The history file " + file.string() + " cannot be used: file is not a database"))
      << inPlace.Body;
  std::filesystem::remove(file);
  damage(kept);
  std::filesystem::rename(kept, file);
  const THttpResponse moved = change(early, "seven");
  EXPECT_EQ(moved.Status, 500);
  EXPECT_TRUE(ShowsMessage(moved, "The history file " + file.string() + " cannot be used: file is not a database"))
      << moved.Body;
  EXPECT_EQ(Dump(), before);
}

// Every refusal is a JSON error with its status, never the error page that
// a person reads; the sentence survives JSON's escaping.
TEST_F(HistoryHttpTest, BadInputGetsAClearJsonErrorAndChangesNothing) {
  Seed(false);
  THttpTestClient browser = Browser();
  ASSERT_EQ(browser.Get("/GridData.php?Action=delete&id=C02").Status, 200);
  const TRows now = Dump();
  const THeaders crossSite = {{"Sec-Fetch-Site", "cross-site"}};
  struct TBadInput {
    const char* body;
    int status;
    const char* message;
    THeaders headers = {};
  };
  const TBadInput cases[] = {
      {"page=-1", 400, "\"page\" must be a whole number from 1"},
      {"page=0", 400, "\"page\" must be a whole number from 1"},
      {"page=abc", 400, "not 'abc'"},
      {"rows=0", 400, "\"rows\" must be a whole number from 1 to 500"},
      {"rows=501", 400, "\"rows\" must be a whole number from 1 to 500"},
      {"code=C01&node=A10", 400, "Give \"code\" or \"node\", not both."},
      {"Action=undo", 400, "\"id\" must name the entry to undo."},
      {"Action=undo&id=abc", 400, "\"id\" must be a whole number from 1"},
      {"Action=undo&id=-1", 400, "\"id\" must be a whole number from 1"},
      {"Action=undo&id=1x", 400, "not '1x'"},
      {"Action=undo&id=99", 404, "History entry 99 does not exist."},
      {"Action=Undo&id=1", 400, "Unknown action 'Undo'"},
      {"page=x\"\\<b>", 400, "not 'x\"\\<b>'"},
      {"Action=undo&id=1", 403, "Cross-site request refused.", crossSite},
  };
  for (const TBadInput& bad : cases) {
    const THttpResponse reply = browser.Post("/History.php", bad.body, bad.headers);
    EXPECT_EQ(reply.Status, bad.status) << bad.body;
    EXPECT_NE(JsonError(reply).find(bad.message), std::string::npos) << bad.body << "\n" << reply.Body;
  }
  {
    // Another program holds the write lock: the undo fails at once, 500.
    TTestDatabase other(DatabaseFile().string());
    other.Exec("begin immediate");
    const THttpResponse locked = browser.Post("/History.php", "Action=undo&id=1");
    EXPECT_EQ(locked.Status, 500);
    EXPECT_EQ(JsonError(locked), "database is locked") << locked.Body;
    other.Exec("rollback");
  }
  EXPECT_EQ(Dump(), now);
  EXPECT_EQ(HistoryTotal(browser), 1);
  // The session lives on: the undo goes through once the lock is gone.
  EXPECT_EQ(browser.Post("/History.php", "Action=undo&id=1").Status, 200);
}

// Two sessions change the same product as fast as they can: the entries,
// in id order, form one chain (each before-image is the previous entry's
// after-image) that ends in the row as the file holds it.
TEST_F(HistoryHttpTest, TheHistoryOrderIsTheFileOrder) {
  Seed(false);
  constexpr int kChangesPerSession = 25;
  // Signed in before either starts: a sign-in read may collide as well.
  THttpTestClient browsers[] = {Browser(), Browser()};
  auto changer = [this](THttpTestClient& browser, const std::string& who) {
    for (int done = 0; done < kChangesPerSession;) {
      const THttpResponse reply = browser.Post(
          "/GridData.php", "Action=update&id=C01&Rowdata=C01,A1," + who + std::to_string(done) + ",1,1");
      if (reply.Status == 200) {
        ++done;
      } else if (!ShowsMessage(reply, "database is locked")) {
        ADD_FAILURE() << reply.Body;
        return;
      }
    }
  };
  std::thread first(changer, std::ref(browsers[0]), "first");
  std::thread second(changer, std::ref(browsers[1]), "second");
  first.join();
  second.join();

  TTestDatabase history((DatabaseFile().parent_path() / "History.db3").string());
  EXPECT_EQ(history.Query("select count(*) from entry"), (TRows{{std::to_string(2 * kChangesPerSession)}}));
  EXPECT_EQ(history.Query("select count(*) from entry_row a join entry_row b on b.entry = a.entry + 1"
                          " where a.after is not b.before"),
            (TRows{{"0"}}));
  const std::string name = Query("select p_name from product where codeID='C01'").at(0).at(0);
  THttpTestClient browser = Browser();
  const std::string latest = browser.Get("/History.php?rows=1").Body;
  EXPECT_NE(latest.find(R"("after":[{"name":"codeID","type":"text","value":"C01"},)"
                        R"({"name":"p_tid","type":"text","value":"A1"},{"name":"p_name","type":"text","value":")" +
                        name + "\""),
            std::string::npos)
      << name << " in " << latest;
}

}  // namespace
}  // namespace vintrel::testing

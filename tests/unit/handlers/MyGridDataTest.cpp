/*
 * Tests TMyGridData, which the Action field routes either to paged queries on the product table,
 * by type id prefix (Q_ID) or by code and name prefix (Q_DN), or to insert, update and delete. A
 * query answers JSON with total and rows, checked byte for byte in one test and elsewhere through
 * TJsonReader by Codes; a change answers kDone. Many tests take a Products snapshot before and
 * after to show that refused or malformed requests leave the table unchanged. MyGridDataPlanTest
 * fills 240 scrambled rows and compares every page the handler returns with the same statement run
 * with literal values. It does this with and without indexes and reads query plans to show which
 * indexes are used.
 */
#include "handlers/MyGridData.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "HandlerTestFixture.h"
#include "JsonChecker.h"

namespace vintrel::handlers {
namespace {

using testing::TJsonReader;
using testing::TRows;

constexpr char kDone[] = "\xE5\xAE\x8C\xE6\x88\x90\xEF\xBC\x81";  // 完成！

class MyGridDataTest : public testing::THandlerTest {
 protected:
  void SetUp() override {
    THandlerTest::SetUp();
    Db().Exec("create table product(codeID text, p_tid text, p_name text, num1 real, num2 integer)");
  }

  // count rows C01.. with type id A1001 and name "Apple <n>", numbers n/2 and n.
  void InsertNumberedRows(int count, const std::string& typeId = "A1001", int first = 1) {
    // Codes are padded to two digits below 10 so they sort as text like numbers: C01..C09, then
    // C10 and on. num1 gets n / 2.0 and num2 gets n, so n = 3 stores 1.5 and 3.
    for (int n = first; n < first + count; ++n) {
      const std::string code = (n < 10 ? "C0" : "C") + std::to_string(n);
      Db().Exec("insert into product values('" + code + "','" + typeId + "','Apple " + std::to_string(n) + "'," +
                std::to_string(n / 2.0) + "," + std::to_string(n) + ")");
    }
  }
  // rowid order follows insertion here, so two snapshots are equal only if no row was added,
  // removed or changed.
  TRows Products() { return Db().Query("select * from product order by rowid"); }

  // The codeIDs of a grid reply, after checking that it is valid JSON whose
  // "total" matches its rows.
  std::vector<std::string> Codes(const std::string& body) {
    const auto parsed = TJsonReader::Parse(body);
    if (!parsed) {
      ADD_FAILURE() << "not JSON: " << body;
      return {};
    }
    std::vector<std::string> codes;
    // When the reply has "rows":null, the member is a Null value with no Items, so codes is empty
    // and total must then be "0".
    const auto* rows = parsed->Member("rows");
    for (const auto& row : rows->Items) codes.push_back(row.Member("codeID")->Text);
    EXPECT_EQ(parsed->Member("total")->Text, std::to_string(codes.size()));
    return codes;
  }

  TMyGridData grid;
};

TEST_F(MyGridDataTest, WorkedExampleByteForByte) {
  Db().Exec("drop table product");
  // The table is rebuilt with three text columns so that the exact reply can be spelled out: CRLF
  // line breaks, fixed indentation, only the two A1001 rows, and the inner double quotes escaped.
  Db().Exec("create table product(codeID text, p_tid text, p_name text)");
  Db().Exec("insert into product values('C001','A1001','Apple'),('C002','A1001','Pear \"Nashi\"'),('C003','B1','x')");
  const auto reply = NewSession().Run(grid, {"Action=Q_ID", "id=A1001"});
  EXPECT_EQ(reply.Body(),
            "{\"total\":2,\"rows\":[\r\n"
            "    {\r\n"
            "        \"codeID\":\"C001\",\r\n"
            "        \"p_tid\":\"A1001\",\r\n"
            "        \"p_name\":\"Apple\"\r\n"
            "    },\r\n"
            "    {\r\n"
            "        \"codeID\":\"C002\",\r\n"
            "        \"p_tid\":\"A1001\",\r\n"
            "        \"p_name\":\"Pear \\\"Nashi\\\"\"\r\n"
            "    }]}");
  EXPECT_EQ(reply.ContentType, "text/html; charset=UTF-8");
}

TEST_F(MyGridDataTest, NoMatchAnswersNullRows) {
  InsertNumberedRows(3);
  // A query that matches nothing answers rows as null rather than an empty array, for both query
  // actions.
  EXPECT_EQ(NewSession().Run(grid, {"Action=Q_ID", "id=Z"}).Body(), R"({"total":0,"rows":null})");
  EXPECT_EQ(NewSession().Run(grid, {"Action=Q_DN", "id=C", "p_name=Pear"}).Body(), R"({"total":0,"rows":null})");
}

TEST_F(MyGridDataTest, PagesFollowPageAndRows) {
  // 45 rows: C01..C25 under A1001 and C26..C45 under A1002, so the prefix A10 covers both groups.
  InsertNumberedRows(25, "A1001", 1);
  InsertNumberedRows(20, "A1002", 26);
  struct TCase {
    std::string typeId, page, rows;
    std::size_t count;
    std::string firstCode;
  };
  // The offset is (page - 1) * rows, so page 3 of 10 skips 20 and gets C21..C25. A page of 0 or
  // below gives a negative offset, which reads from the start. rows -1 has no upper bound. The
  // 32-bit limits are still accepted as numbers, and page 2147483647 lies past the end.
  const TCase cases[] = {
      {"A1001", "", "", 10, "C01"},     // defaults: page 1, 10 rows
      {"A1001", "1", "10", 10, "C01"},  {"A1001", "2", "10", 10, "C11"},
      {"A1001", "3", "10", 5, "C21"},   {"A1001", "4", "10", 0, ""},
      {"A10", "3", "20", 5, "C41"},     // offset 40, count 20
      {"A1001", "0", "10", 10, "C01"},  // negative offset reads as the first page
      {"A1001", "-3", "10", 10, "C01"}, {"A1001", "1", "0", 0, ""},
      {"A1001", "1", "-1", 25, "C01"},  // no upper bound
      {"A1001", "2", "-1", 25, "C01"},  {"A10", "1", "100", 45, "C01"},
      {"A1001", "+2", "+10", 10, "C11"}, {"A1001", "2147483647", "2147483647", 0, ""},
      {"A1001", "-2147483648", "2147483647", 25, "C01"},
  };
  for (const auto& c : cases) {
    const auto body =
        NewSession().Run(grid, {"Action=Q_ID", "id=" + c.typeId, "page=" + c.page, "rows=" + c.rows}).Body();
    const auto codes = Codes(body);
    EXPECT_EQ(codes.size(), c.count) << c.typeId << " page " << c.page << " rows " << c.rows;
    // An empty page must be exactly the null-rows reply, not an empty array.
    if (c.count == 0) {
      EXPECT_EQ(body, R"({"total":0,"rows":null})");
    } else if (!codes.empty()) {
      EXPECT_EQ(codes.front(), c.firstCode) << c.page << "/" << c.rows;
    }
  }
}

TEST_F(MyGridDataTest, ValuesAreEscapedJsonStrings) {
  // The name holds every character the escaper rewrites plus bytes 1 and 27 made with char(). The
  // two NULL numbers must come out as empty strings, and the whole body must still parse.
  Db().Exec("insert into product values('C1','A1', 'q\"b\\t\tn\nf\x0C" "r\rc' || char(1) || char(27) || '/中文', NULL, NULL)");
  const auto body = NewSession().Run(grid, {"Action=Q_ID", "id=A1"}).Body();
  EXPECT_NE(body.find("\"p_name\":\"q\\\"b\\\\t\\tn\\nf\\fr\\rc\\u0001\\u001B/中文\","), std::string::npos) << body;
  EXPECT_NE(body.find("\"num1\":\"\",\r\n        \"num2\":\"\"\r\n"), std::string::npos) << body;
  EXPECT_TRUE(TJsonReader::Parse(body));
}

TEST_F(MyGridDataTest, NumbersInTheirTextForm) {
  // Numbers reach the reply as JSON strings in the engine's text form, e.g. 1e20 as 1E20, while
  // the integer 123456789012 keeps all its digits.
  Db().Exec("insert into product values('C1','A1','a',12.5,-7),('C2','A1','b',0.1,0),('C3','A1','c',1e20,123456789012)");
  const auto parsed = TJsonReader::Parse(NewSession().Run(grid, {"Action=Q_ID", "id=A1"}).Body());
  ASSERT_TRUE(parsed);
  const auto& rows = parsed->Member("rows")->Items;
  ASSERT_EQ(rows.size(), 3u);
  const std::pair<std::string, std::string> expected[] = {{"12.5", "-7"}, {"0.1", "0"}, {"1E20", "123456789012"}};
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].Member("num1")->Kind, testing::TJsonValue::EKind::String);
    EXPECT_EQ(rows[i].Member("num1")->Text, expected[i].first);
    EXPECT_EQ(rows[i].Member("num2")->Text, expected[i].second);
  }
}

TEST_F(MyGridDataTest, CodeAndNamePrefixesFollowLikeRules) {
  Db().Exec(
      "insert into product values('C01','A1','Apple',1,1),('c02','A1','apricot',1,1),('D03','A1','Apple',1,1),"
      "(NULL,'A1','Apple',1,1),('C04','A1',NULL,1,1),('C_5','A1','A%b',1,1)");
  struct TCase {
    std::string id, name;
    std::vector<std::string> codes;
  };
  const TCase cases[] = {
      {"", "", {"C01", "c02", "D03", "C_5"}},  // NULL code or name never matches
      {"c", "ap", {"C01", "c02"}},           // ASCII case ignored
      {"C_", "", {"C01", "c02", "C_5"}},
      {"", "A%b", {"C_5"}},
      {"%", "%", {"C01", "c02", "D03", "C_5"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> codes = Codes(NewSession().Run(grid, {"Action=Q_DN", "id=" + c.id, "p_name=" + c.name}).Body());
    EXPECT_EQ(codes, c.codes) << "'" << c.id << "' '" << c.name << "'";
  }
}

TEST_F(MyGridDataTest, ActionsThatRunNothing) {
  InsertNumberedRows(3);
  const TRows before = Products();
  // A query without an id, an action name that is not one of the exact names, an empty action or
  // no Action field at all answers an empty body without error. The unknown names in
  // RefusedChangesChangeNothing raise instead.
  const std::vector<std::vector<std::string>> requests = {
      {"Action=Q_ID"}, {"Action=Q_ID", "id="}, {"Action=Query", "id=A"}, {"Action=Q", "id=A"}, {"Action=", "id=C01"},
      {"id=C01", "Rowdata=x,1,2"}};
  for (const auto& fields : requests) {
    const auto reply = NewSession().Run(grid, fields);
    EXPECT_EQ(reply.Body(), "") << fields[0];
    EXPECT_EQ(reply.ContentType, "text/html; charset=UTF-8");
  }
  EXPECT_EQ(Products(), before);
}

TEST_F(MyGridDataTest, BadPageOrRowsFailsEveryRequest) {
  InsertNumberedRows(3);
  const TRows before = Products();
  struct TCase {
    std::string page, rows, error;
  };
  // page and rows must be plain 32-bit integers, with no leading blank and no hex, and no value
  // above 2147483647. When both are bad, page is the one named.
  const TCase cases[] = {
      {"abc", "10", "'abc' is not a valid integer value"},
      {"abc", "xyz", "'abc' is not a valid integer value"},
      {"1", "xyz", "'xyz' is not a valid integer value"},
      {"1", "10;delete from product", "'10;delete from product' is not a valid integer value"},
      {"1) or (1", "10", "'1) or (1' is not a valid integer value"},
      {"1", " 10", "' 10' is not a valid integer value"},
      {"1", "0x10", "'0x10' is not a valid integer value"},
      {"2147483648", "1", "'2147483648' is not a valid integer value"},
  };
  // The check runs for every action, including ones that never page, and happens before anything
  // touches the table.
  for (const std::string action : {"", "Q_ID", "Q_DN", "Query", "delete", "update", "insert into", "bogus"}) {
    for (const auto& c : cases) {
      EXPECT_EQ(NewSession().RunError(grid, {"Action=" + action, "id=C01", "page=" + c.page, "rows=" + c.rows,
                                             "Rowdata=C09,A1,x,1,2"}),
                c.error)
          << action;
    }
  }
  EXPECT_EQ(Products(), before);
}

TEST_F(MyGridDataTest, InjectionAttemptsStayValues) {
  InsertNumberedRows(3);
  const TRows before = Products();
  // Quotes, a column name and statement fragments arrive as plain values. Queries find nothing,
  // and a delete or update of a code with the quote appended matches no row yet still answers
  // kDone. A number field carrying a statement fails number parsing before anything runs.
  const std::string quote = "\" or \"1\"=\"1";
  auto& session = NewSession();
  EXPECT_EQ(session.Run(grid, {"Action=Q_ID", "id=" + quote}).Body(), R"({"total":0,"rows":null})");
  EXPECT_EQ(session.Run(grid, {"Action=Q_DN", "id=C", "p_name=" + quote}).Body(), R"({"total":0,"rows":null})");
  EXPECT_EQ(session.Run(grid, {"Action=Q_ID", "id=p_tid"}).Body(), R"({"total":0,"rows":null})");
  EXPECT_EQ(session.Run(grid, {"Action=delete", "id=C01" + quote}).Body(), kDone);
  EXPECT_EQ(session.Run(grid, {"Action=update", "id=C01" + quote, "Rowdata=X,X,X,1,2"}).Body(), kDone);
  EXPECT_EQ(Products(), before);
  EXPECT_EQ(session.RunError(grid, {"Action=update", "id=C01", "Rowdata=a,b,c,1,2);delete from product;--"}),
            "'2);delete from product;--' is not a valid number");
  EXPECT_EQ(session.RunError(grid, {"Action=insert into", "id=C01", "Rowdata=a,b,c,num1,2"}),
            "'num1' is not a valid number");
  EXPECT_EQ(Products(), before);
}

TEST_F(MyGridDataTest, WorkedExampleChanges) {
  InsertNumberedRows(2);
  auto& session = NewSession();
  // Rowdata is split at commas in column order. The fourth and fifth values are stored as real and
  // integer, as typeof confirms.
  const auto inserted = session.Run(grid, {"Action=insert into", "Rowdata=C005,A1001,Apple,2.5,10"});
  EXPECT_EQ(inserted.Body(), kDone);
  EXPECT_EQ(inserted.ContentType, "text/html; charset=UTF-8");
  EXPECT_EQ(Db().Query("select codeID,p_tid,p_name,typeof(num1),num1,typeof(num2),num2 from product where codeID='C005'"),
            (TRows{{"C005", "A1001", "Apple", "real", "2.5", "integer", "10"}}));

  // update rewrites every column of the row whose code is C01, including the code itself.
  EXPECT_EQ(session.Run(grid, {"Action=update", "id=C01", "Rowdata=C001,A1001,Apple,2.5,10"}).Body(), kDone);
  EXPECT_EQ(Db().Query("select * from product where codeID='C001'"), (TRows{{"C001", "A1001", "Apple", "2.5", "10"}}));

  EXPECT_EQ(session.Run(grid, {"Action=delete", "id=C001"}).Body(), kDone);
  EXPECT_EQ(Db().Query("select codeID from product order by rowid"), (TRows{{"C02"}, {"C005"}}));
}

TEST_F(MyGridDataTest, ChangesWithFewerOrOddValues) {
  // C2 is stored twice, so one delete of C2 removes both rows.
  Db().Exec("insert into product values('C1','T','n',1.5,3),('C2','T','n',1.5,3),('C2','T','n',1.5,3)");
  auto& session = NewSession();
  struct TCase {
    std::vector<std::string> fields;
    std::string sql;  // shows the changed row(s)
    TRows rows;
  };
  const TCase cases[] = {
      // quoted values stay text, also a column's name or a double quote
      {{"Action=update", "id=C1", "Rowdata=C1,p_name,say \"hi\",7,8"}, "select * from product where codeID='C1'",
       {{"C1", "p_name", "say \"hi\"", "7.0", "8"}}},
      {{"Action=update", "id=C1", "Rowdata=5"}, "select codeID,typeof(codeID) from product where p_tid='p_name'",
       {{"5", "text"}}},
      {{"Action=update", "id=5", "Rowdata=7,2,"}, "select codeID,p_tid from product where p_name='say \"hi\"'",
       {{"7", "2"}}},
      {{"Action=insert into", "Rowdata=a,,b,-1e3,+4"}, "select * from product where codeID='a'",
       {{"a", "", "b", "-1000.0", "4"}}},
      {{"Action=delete", "id=C2"}, "select count(*) from product where codeID='C2'", {{"0"}}},
      {{"Action=delete", "id=nothing"}, "select count(*) from product", {{"2"}}},
      {{"Action=update", "id=nothing", "Rowdata=x,y,z,1,2"}, "select count(*) from product where codeID='x'", {{"0"}}},
  };
  // The cases run in order on one table, each starting from the state the one before left.
  for (const auto& c : cases) {
    EXPECT_EQ(session.Run(grid, c.fields).Body(), kDone) << c.fields.back();
    EXPECT_EQ(Db().Query(c.sql), c.rows) << c.fields.back();
  }
}

// A change touches the row of its exact code, also where a case-insensitive
// index on codeID finds others too.
TEST_F(MyGridDataTest, ChangesTouchTheExactCodeOnly) {
  // Runs once without an index and once with a NOCASE index, which treats C1 and c1 as equal. The
  // update of c1 and the delete of C1 must still each touch only their own row, and 'C1 ' with its
  // trailing blank is touched by neither.
  for (const char* index : {"", "create index product_codeID on product(codeID collate nocase)"}) {
    Db().Exec("delete from product");
    if (*index) Db().Exec(index);
    Db().Exec("insert into product values('C1','T','upper',1,1),('c1','T','lower',1,1),('C1 ','T','space',1,1)");
    auto& session = NewSession();
    EXPECT_EQ(session.Run(grid, {"Action=update", "id=c1", "Rowdata=c1,T,changed,2,2"}).Body(), kDone);
    EXPECT_EQ(session.Run(grid, {"Action=delete", "id=C1"}).Body(), kDone);
    EXPECT_EQ(Products(), (TRows{{"c1", "T", "changed", "2.0", "2"}, {"C1 ", "T", "space", "1.0", "1"}})) << index;
  }
}

// A change finds its row through an index on codeID, exact or
// case-insensitive, instead of reading the whole table.
TEST_F(MyGridDataTest, ChangesFindTheirRowThroughAnIndex) {
  const char* indexes[] = {"create index product_codeID on product(codeID collate nocase)",
                           "create index product_codeID on product(codeID)"};
  for (const char* index : indexes) {
    // Dropped first so each round has exactly one index of that name.
    Db().Exec("drop index if exists product_codeID");
    Db().Exec(index);
    for (const std::string statement :
         {"update product set p_name=? where ", "delete from product where "}) {
      // kProductWithCode is the condition both change statements end with; the single plan row's
      // last column must name the index.
      const TRows plan = Db().Query("explain query plan " + statement + kProductWithCode);
      ASSERT_EQ(plan.size(), 1u) << statement << index;
      EXPECT_NE(plan[0].back().find("USING INDEX product_codeID"), std::string::npos)
          << statement << index << ": " << plan[0].back();
    }
  }
}

TEST_F(MyGridDataTest, RefusedChangesChangeNothing) {
  InsertNumberedRows(2);
  const TRows before = Products();
  auto& session = NewSession();
  struct TCase {
    std::vector<std::string> fields;
    std::string error;  // "" for any error (the engine's own message)
  };
  // Six or more values fail with the same list-index error before any value is checked as a
  // number. An empty Rowdata fails somewhere, checked only for a nonempty message. Action names
  // must match exactly in case.
  const TCase cases[] = {
      {{"Action=update", "id=C01", "Rowdata=a,b,c,1,2,3"}, "List index out of bounds (5)"},
      {{"Action=update", "id=C01", "Rowdata=a,b,c,d,e,f,g,1,2"}, "List index out of bounds (5)"},
      // the count is checked before the values: 'g' would be no number
      {{"Action=update", "id=C01", "Rowdata=a,b,c,d,g,1"}, "List index out of bounds (5)"},
      {{"Action=update", "id=C01", "Rowdata="}, ""},
      {{"Action=insert into", "Rowdata="}, ""},
      {{"Action=insert into", "Rowdata=a,b,1,2"}, ""},  // too few values for the table
      {{"Action=update", "id=C01", "Rowdata=a,b"}, "'a' is not a valid number"},
      {{"Action=update", "id=C01", "Rowdata=a,b,c,,2"}, "'' is not a valid number"},
      {{"Action=Delete", "id=C01"}, "Unknown action: Delete"},
      {{"Action=insert", "Rowdata=a,b,c,1,2"}, "Unknown action: insert"},
      {{"Action=Update", "id=C01", "Rowdata=a"}, "Unknown action: Update"},
      {{"Action=q_id", "id=A"}, "Unknown action: q_id"},
      {{"Action=drop table product"}, "Unknown action: drop table product"},
  };
  for (const auto& c : cases) {
    const std::string error = session.RunError(grid, c.fields);
    if (c.error.empty()) {
      EXPECT_NE(error, "") << c.fields.back();
    } else {
      EXPECT_EQ(error, c.error) << c.fields.back();
    }
  }
  EXPECT_EQ(Products(), before);
}

TEST_F(MyGridDataTest, LockedDatabaseFailsAtOnceAndChangesNothing) {
  InsertNumberedRows(2);
  const TRows before = Products();
  // An exclusive transaction on the test's own connection makes both the session's read and its
  // delete fail with "database is locked". After rollback the same session reads normally and the
  // table is unchanged.
  Db().Exec("begin exclusive");
  auto& session = NewSession();
  EXPECT_EQ(session.RunError(grid, {"Action=Q_ID", "id=A"}), "database is locked");
  EXPECT_EQ(session.RunError(grid, {"Action=delete", "id=C01"}), "database is locked");
  Db().Exec("rollback");
  EXPECT_EQ(Products(), before);
  EXPECT_EQ(Codes(session.Run(grid, {"Action=Q_ID", "id=A"}).Body()).size(), 2u);
}


// A catalogue whose rows were inserted in another order than its codes and
// type ids sort, with mixed-case values, so that a walk of an index and a
// walk in insertion order give different pages.
class MyGridDataPlanTest : public MyGridDataTest {
 protected:
  void SetUp() override {
    MyGridDataTest::SetUp();
    const char* names[] = {"Apple", "apricot", "Banana", "苹果", "香蕉", "A%b", "a_c"};
    // One transaction for all 240 inserts.
    Db().Exec("begin");
    // Scrambling with 97 visits 0..239 once each, so codes are distinct but inserted out of order.
    // n = 1 gives scrambled 97, code C1097 and type id A111. Every third code starts with a
    // lower-case c, every fourth type id with a, and names cycle through mixed-case, non-ASCII and
    // wildcard characters.
    for (int n = 0; n < 240; ++n) {
      const int scrambled = (n * 97) % 240;  // 97 and 240 are coprime: every number once
      const std::string code = std::string(scrambled % 3 == 0 ? "c" : "C") + std::to_string(1000 + scrambled);
      const std::string typeId = std::string(n % 4 == 0 ? "a" : "A") + std::to_string(10 + n % 7) +
                                 std::to_string(n % 5);
      Db().Exec("insert into product values('" + code + "','" + typeId + "','" + names[n % 7] + " " +
                std::to_string(n) + "'," + std::to_string(n) + ".25," + std::to_string(n) + ")");
    }
    Db().Exec("commit");
  }

  // The handler's statement with the request's values pasted in, run on the
  // test's own connection: its codes in the order the engine returns them.
  std::vector<std::string> LiteralCodes(const std::string& condition, const std::string& page,
                                        const std::string& rows) {
    // The page arithmetic the handler's pages are compared with: page 3 of 7 rows gives offset 14,
    // and rows -1 gives a negative offset with no upper bound.
    const long offset = (std::stol(page) - 1) * std::stol(rows);
    // No order by, so the order compared is the one the engine picks. This is why the same pages
    // must come out with and without indexes.
    const std::string sql =
        "select*from product where " + condition + " limit " + std::to_string(offset) + "," + rows;
    std::vector<std::string> codes;
    for (const auto& row : Db().Query(sql)) codes.push_back(row.front());
    return codes;
  }

  // A LIKE prefix as a double-quoted literal, a double quote written twice.
  static std::string Pattern(const std::string& prefix) {
    std::string literal = "\"";
    // Doubling a double quote keeps it inside the double-quoted literal, so the prefix " becomes
    // """%".
    for (char c : prefix + "%") literal += c == '"' ? std::string("\"\"") : std::string(1, c);
    return literal + "\"";
  }

  // Every page of every request equals the literal statement's page.
  void ExpectPagesAsLiteralStatement() {
    struct TCase {
      std::string action, id, name;
    };
    const TCase cases[] = {
        {"Q_ID", "A1", ""}, {"Q_ID", "a12", ""}, {"Q_ID", "A", ""},   {"Q_ID", "%", ""},
        {"Q_ID", "A1_", ""}, {"Q_ID", "Z", ""},   {"Q_ID", "\"", ""}, {"Q_DN", "C1", "a"},
        {"Q_DN", "c", ""},   {"Q_DN", "", ""},    {"Q_DN", "C10", "苹"}, {"Q_DN", "C1_", "A%"},
    };
    auto& session = NewSession();  // one session: its kept statements see every pattern
    for (const auto& c : cases) {
      const std::string condition = c.action == "Q_ID"
                                        ? "p_tid like " + Pattern(c.id)
                                        : "codeID like " + Pattern(c.id) + " and p_name like " + Pattern(c.name);
      for (const std::string rows : {"10", "7", "-1"}) {
        // A negative row count has no upper bound: every page is the whole result.
        const int lastPage = rows == "-1" ? 2 : 40;
        // Walks up to 40 pages and stops at the first empty one.
        for (int page = 1; page <= lastPage; ++page) {
          const std::string pageText = std::to_string(page);
          const auto codes = Codes(session.Run(grid, {"Action=" + c.action, "id=" + c.id, "p_name=" + c.name,
                                                      "page=" + pageText, "rows=" + rows})
                                       .Body());
          // ASSERT stops the test at the first page that differs.
          ASSERT_EQ(codes, LiteralCodes(condition, pageText, rows))
              << c.action << " '" << c.id << "' '" << c.name << "' page " << page << " rows " << rows;
          // After an empty page every later page is empty too.
          if (codes.empty()) break;
        }
      }
    }
  }

  // The plan of the statement the session's query object ran last, with its
  // values, on the session's own connection.
  std::string PlanOfLastStatement(testing::TTestSession& session) {
    // FDQuery1 still holds the last statement and its parameters. Reopening it with explain query
    // plan in front reuses those values, and each plan row's detail is joined with semicolons.
    auto& query = session.Data().FDQuery1;
    const std::string sql = query.SQL();
    const db::TFDParams params = query.Params();
    query.Open("explain query plan " + sql, params);
    std::string plan;
    for (int row = 0; row < query.RecordCount(); ++row, query.Next()) plan += query.FieldByName("detail").AsString() + ";";
    return plan;
  }
};

TEST_F(MyGridDataPlanTest, PagesAsTheLiteralStatementWithoutIndexes) { ExpectPagesAsLiteralStatement(); }

TEST_F(MyGridDataPlanTest, PagesAsTheLiteralStatementWithCaseInsensitiveIndexes) {
  // NOCASE indexes follow LIKE's case rule, so the engine may use them for a prefix. The plan
  // checks below show that both query actions do.
  Db().Exec("create index product_tid on product(p_tid collate nocase)");
  Db().Exec("create index product_code on product(codeID collate nocase)");
  ExpectPagesAsLiteralStatement();

  auto& session = NewSession();
  session.Run(grid, {"Action=Q_ID", "id=A12", "page=3"});
  EXPECT_NE(PlanOfLastStatement(session).find("USING INDEX product_tid"), std::string::npos);
  session.Run(grid, {"Action=Q_DN", "id=C11", "p_name=B", "page=2"});
  EXPECT_NE(PlanOfLastStatement(session).find("USING INDEX product_code"), std::string::npos);
}

TEST_F(MyGridDataPlanTest, PagesAsTheLiteralStatementWithACaseSensitiveIndex) {
  // LIKE ignores case, so a binary index cannot serve it: both scan the table.
  Db().Exec("create index product_tid on product(p_tid)");
  ExpectPagesAsLiteralStatement();
}

}  // namespace
}  // namespace vintrel::handlers

// The page's data rules, run in Node without a browser: they decide what is
// sent to the server, so a fault here loses or corrupts data.
import assert from "node:assert/strict";
import { describe, it } from "node:test";
import { isDatabaseLocked, replyFailure } from "../../wwwroot/js/api.js";
import { explainChangeError } from "../../wwwroot/js/changeErrors.js";
import { exportFileName } from "../../wwwroot/js/csvExport.js";
import { csvRecord } from "../../wwwroot/js/csvText.js";
import { describeRow, entrySummary, undoEffects } from "../../wwwroot/js/historyModel.js";
import { LOCK_RETRY_TOTAL_MS, retryWhileLocked } from "../../wwwroot/js/lockRetry.js";
import { cellText, isEssentialColumn } from "../../wwwroot/js/productColumns.js";
import { checkRowValues, columnsOf, rowDataValues, valuesOf } from "../../wwwroot/js/productRows.js";
import {
  ancestorIdsOf, countBranch, filterTree, findNode, flattenTree, normalizeTree, parentIdOf,
} from "../../wwwroot/js/treeModel.js";

const COLUMNS = ["codeID", "p_tid", "p_name", "pack", "price", "stock"];

describe("product rows", () => {
  it("takes the columns in the order the server sends them", () => {
    const rows = [{ codeID: "P1", p_tid: "A10", p_name: "x", price: "1", stock: "2" }];
    assert.deepEqual(columnsOf(rows), ["codeID", "p_tid", "p_name", "price", "stock"]);
    assert.deepEqual(valuesOf({ codeID: "P1", price: "1" }, ["codeID", "p_name", "price"]), ["P1", "", "1"]);
  });

  it("accepts or refuses a row before it is sent, naming the field", () => {
    const categoryIds = new Set(["A10", "A1001"]);
    const cases = [
      // [values, expected [field, part of the text] or null]
      [["P1", "A10", "Apple", "", "2.5", "10"], null],
      [["P1", "A1001", "Apple", "1 kg", "-0.5", "+3"], null],
      [["P1", "A10", "Apple", "", "1e3", "0"], null],
      [["P1", "A10", "Apple, red", "", "2.5", "10"], ["p_name", "Contains a comma"]],
      [["P1", "A10", "Apple", "", "2,5", "10"], ["price", "Use a point for decimals"]],
      [["", "A10", "Apple", "", "2.5", "10"], ["codeID", "Cannot be empty"]],
      [["P1", "A10", "Apple", "", "", "10"], ["price", "Must be a number"]],
      [["P1", "A10", "Apple", "", "2.5", "ten"], ["stock", "Must be a number"]],
      [["P1", "A10", "Apple", "", "2.5", "1 0"], ["stock", "Must be a number"]],
      [["P1", "nonsense", "Apple", "", "2.5", "10"], ["p_tid", '"nonsense" is not a category']],
      [["P1", "A1", "Apple", "", "2.5", "10"], ["p_tid", "not a category"]],
      [["P1", "", "Apple", "", "2.5", "10"], ["p_tid", "Choose a category"]],
      // Text columns take what a number column refuses, quotes included.
      [["P1", "A10", "12\" pizza; drop", "\"", "2.5", "10"], null],
    ];
    for (const [values, expected] of cases) {
      const problems = checkRowValues(COLUMNS, values, { categoryIds });
      if (!expected) {
        assert.deepEqual(problems, [], `${values}`);
        continue;
      }
      assert.equal(problems.length, 1, `${values}: ${JSON.stringify(problems)}`);
      assert.equal(COLUMNS[problems[0].index], expected[0], `${values}`);
      assert.ok(problems[0].text.includes(expected[1]), `${values}: "${problems[0].text}" should say ${expected[1]}`);
    }
    // Every field with a problem is named, not only the first.
    assert.deepEqual(checkRowValues(COLUMNS, ["", "A10", "a,b", "", "x", "10"]).map((problem) => problem.index), [0, 2, 4]);
    // Without the tree any category is taken.
    assert.deepEqual(checkRowValues(COLUMNS, ["P1", "A99", "Apple", "", "2.5", "10"]), []);
  });

  it("puts the server's refusals into the user's words, beside the field", () => {
    const values = ["P2", "A10", "Apple", "", "2.5", "many"];
    const cases = [
      ["UNIQUE constraint failed: product.codeID", 0, "Another product already has this code."],
      ["NOT NULL constraint failed: product.p_name", 2, "Cannot be empty."],
      ["'many' is not a valid number", 5, "Must be a number, such as 12 or 4.50."],
      ["'12' is not a valid number", null, '"12" is not a number.'],
      ["database is locked", null, "Someone else is saving; try again."],
      ["no such table: product", null, "The server refused the change."],
      ["", null, "The server refused the change."],
    ];
    for (const [message, index, text] of cases) {
      assert.deepEqual(explainChangeError(message, COLUMNS, values), { index, text }, message);
    }
    assert.deepEqual(explainChangeError("database is locked"), { index: null, text: "Someone else is saving; try again." });
  });

  it("shows prices with two decimals and whole numbers as integers, in the given locale", () => {
    const cases = [
      // [column, stored text, locale, shown]
      ["price", "2.5", "en-US", "2.50"],
      ["price", "1234.567", "en-US", "1,234.57"],
      ["price", "2.5", "de-DE", "2,50"],
      ["stock", "12000", "de-DE", "12.000"],
      ["stock", "3", "en-US", "3"],
      ["stock", "0.25", "en-US", "0.25"],
      ["price", "", "en-US", ""],
      ["price", "n/a", "en-US", "n/a"],
      ["pack", "1000", "en-US", "1000"],
    ];
    for (const [column, stored, locale, shown] of cases) {
      assert.equal(cellText(COLUMNS, COLUMNS.indexOf(column), stored, locale), shown, `${column} ${stored} ${locale}`);
    }
    assert.deepEqual(COLUMNS.filter((name) => isEssentialColumn(COLUMNS, name)), ["codeID", "p_name", "price"]);
    assert.deepEqual(["codeID", "p_name", "cost", "qty"].filter((name, _, all) => isEssentialColumn(all, name)),
      ["codeID", "p_name", "cost"], "without a price column the first number is the price");
  });

  it("sends numbers without blanks and text exactly as typed", () => {
    assert.deepEqual(
      rowDataValues(COLUMNS, [" P1 ", "A10", " Apple ", "", " 2.5 ", "10 "]),
      [" P1 ", "A10", " Apple ", "", "2.5", "10"]);
  });
});

describe("tree model", () => {
  const tree = normalizeTree([
    { id: "A10", text: "Fruit", state: "closed", children: [
      { id: "A1001", text: "Apple" },
      { id: "A1002", text: "Pear", state: "closed", children: [{ id: "A100201", text: "Nashi" }] },
    ] },
    { id: "A11", text: "Bread" },
  ]);

  it("counts a branch with everything below it", () => {
    assert.equal(countBranch(findNode(tree, "A10")), 4);
    assert.equal(countBranch(findNode(tree, "A1002")), 2);
    assert.equal(countBranch(findNode(tree, "A11")), 1);
    assert.equal(findNode(tree, "A12"), null);
  });

  it("derives parents from the ids", () => {
    assert.equal(parentIdOf("A100201"), "A1002");
    assert.equal(parentIdOf("A10"), null);
    assert.deepEqual(ancestorIdsOf("A100201"), ["A10", "A1002"]);
    assert.deepEqual(ancestorIdsOf("A10"), []);
  });

  it("lists the categories in tree order with their level", () => {
    assert.deepEqual(flattenTree(tree).map((node) => [node.id, node.level]),
      [["A10", 0], ["A1001", 1], ["A1002", 1], ["A100201", 2], ["A11", 0]]);
  });

  it("filters by title or id, keeping the nodes above each match and at most the given number of matches", () => {
    const ids = (nodes) => flattenTree(nodes).map((node) => node.id);
    const cases = [
      // [text, limit, shown ids, matches, kept]
      ["nashi", Infinity, ["A10", "A1002", "A100201"], 1, 1],
      ["PEAR", Infinity, ["A10", "A1002"], 1, 1],
      ["a1", Infinity, ["A10", "A1001", "A1002", "A100201", "A11"], 5, 5],
      ["A1", 2, ["A10", "A1001"], 5, 2],
      ["10", Infinity, ["A10", "A1001", "A1002", "A100201"], 4, 4],
      ["kiwi", Infinity, [], 0, 0],
    ];
    for (const [text, limit, shown, matches, kept] of cases) {
      const result = filterTree(tree, text, limit);
      assert.deepEqual({ shown: ids(result.nodes), matches: result.matches, kept: result.kept },
        { shown, matches, kept }, `${text} (${limit})`);
    }
    assert.equal(findNode(tree, "A1002").children.length, 1, "the tree itself is left as it was");
  });

  it("tolerates odd tree data", () => {
    assert.deepEqual(normalizeTree(null), []);
    assert.deepEqual(normalizeTree([{ id: 5 }, null]), [{ id: "5", text: "", children: [] }]);
  });
});

describe("requests that find the database locked", () => {
  const locked = new Error("database is locked");
  // A clock that moves only when the retry pauses (each try takes 5 ms).
  function run(answers, random = () => 0.5) {
    let now = 0;
    const tries = [];
    const pauses = [];
    const attempt = async () => {
      tries.push(now);
      now += 5;
      const answer = answers.shift() ?? locked;
      if (answer instanceof Error) throw answer;
      return answer;
    };
    const done = retryWhileLocked(attempt, {
      isLocked: (error) => error === locked,
      now: () => now,
      random,
      wait: async (ms) => {
        pauses.push(ms);
        now += ms;
      },
    });
    return { done, tries, pauses };
  }

  it("tries again with growing, jittered pauses until it succeeds", async () => {
    const { done, pauses } = run([locked, locked, locked, "ok"]);
    assert.equal(await done, "ok");
    assert.deepEqual(pauses, [50, 100, 200]);
    for (const [random, first] of [[0, 25], [0.999, 74.95]]) {
      const jittered = run([locked, "ok"], () => random);
      await jittered.done;
      assert.equal(jittered.pauses[0], first, `random ${random}`);
    }
  });

  it("gives up with the lock's error at the end of the total, tried last at that moment", async () => {
    const { done, tries } = run([]);
    await assert.rejects(done, locked);
    assert.equal(tries.at(-1), LOCK_RETRY_TOTAL_MS);
    assert.ok(tries.length >= 5, `${tries.length} tries`);
  });

  it("passes any other failure on at once", async () => {
    const other = new Error("no such table: product");
    const { done, tries } = run([locked, other]);
    await assert.rejects(done, other);
    assert.equal(tries.length, 2);
  });
});

describe("CSV export", () => {
  it("quotes only the fields that need it and doubles their quotes", () => {
    const cases = [
      // [values, record]
      [["P1", "A10", "Apple"], "P1,A10,Apple\r\n"],
      [["Tea, green", 'say "hi"', "绿茶"], '"Tea, green","say ""hi""",绿茶\r\n'],
      [["two\nlines", "cr\rhere", ""], '"two\nlines","cr\rhere",\r\n'],
      [[undefined, null, " spaced "], ",, spaced \r\n"],
      [['"'], '""""\r\n'],
    ];
    for (const [values, record] of cases) assert.equal(csvRecord(values), record, JSON.stringify(values));
  });

  it("names the file after the category or the search and the day", () => {
    const day = new Date(2026, 11, 3, 23, 30);
    const cases = [
      [{ by: "type", typeId: "A0102", label: "Cheese" }, "products-A0102-2026-12-03.csv"],
      [{ by: "codeName", code: "P01", name: "Ap" }, "products-search-code-P01-name-Ap-2026-12-03.csv"],
      [{ by: "codeName", code: "", name: "苹果" }, "products-search-name-苹果-2026-12-03.csv"],
      [{ by: "codeName", code: "", name: "" }, "products-all-2026-12-03.csv"],
      [{ by: "codeName", code: "a/b\\c:d", name: "" }, "products-search-code-a_b_c_d-2026-12-03.csv"],
    ];
    for (const [query, name] of cases) assert.equal(exportFileName(query, day), name, JSON.stringify(query));
  });
});

describe("server replies", () => {
  it("reads a JSON error's sentence, whatever its status, and retries a locked one", () => {
    const cases = [
      [409, '{"error":"Nothing was undone: the row \\"C1\\" of product has changed since entry 3."}',
        'Nothing was undone: the row "C1" of product has changed since entry 3.'],
      [404, '{"error":"History entry 99 does not exist."}', "History entry 99 does not exist."],
      [403, '{"error":"Cross-site request refused."}', "Cross-site request refused."],
      [500, '{"error":"database is locked"}', "database is locked"],
    ];
    for (const [status, body, sentence] of cases) {
      const failure = replyFailure(status, body, null);
      assert.equal(failure.kind, "error", body);
      assert.equal(failure.detail, sentence);
      assert.equal(failure.status, status);
      assert.equal(isDatabaseLocked(failure), sentence === "database is locked");
    }
    assert.equal(replyFailure(200, '{"undone":3,"entry":9}', null), null);
  });
});

describe("history entries", () => {
  const cell = (name, type, value) => ({ name, type, value });
  const product = (price, stock = cell("stock", "integer", 5)) =>
    [cell("codeID", "text", "P1"), cell("p_name", "text", "Pear"), cell("price", "real", price), stock];

  it("marks exactly the columns whose value or storage type changed", () => {
    const row = describeRow({
      table: "product", key: "P1",
      before: product(1.5, cell("stock", "integer", 7)),
      after: product(2, cell("stock", "text", "7")),
    });
    assert.equal(row.kind, "changed");
    assert.deepEqual(row.columns.filter((column) => column.changed).map((column) => [column.name, column.before, column.after]),
      [["price", "1.5", "2"], ["stock", "7", "7"]]);
    assert.equal(row.label, 'product P1 "Pear"');
    assert.equal(describeRow({ table: "product", key: "P1", before: [cell("p_name", "null", null)], after: null }).columns[0].before, "NULL");
  });

  it("shows numbers as the grid does, and still marks a change that the grid's digits hide", () => {
    const real = (value, text) => ({ name: "price", type: "real", value, text });
    const row = describeRow({
      table: "product", key: "P1",
      before: [cell("codeID", "text", "P1"), real(1e-7, "1E-7"), { ...real(0.1, "0.1"), name: "rate" }],
      after: [cell("codeID", "text", "P1"), real(123456789.1234567, "123456789.123457"),
        { ...real(0.10000000000000002, "0.1"), name: "rate" }],
    });
    assert.deepEqual(row.columns.map((column) => [column.name, column.before, column.after, column.changed]), [
      ["codeID", "P1", "P1", false],
      ["price", "1E-7", "123456789.123457", true],
      ["rate", "0.1", "0.1", true],
    ]);
  });

  it("sums up an entry and says what its undo restores", () => {
    const branch = {
      id: 4, table: "Tree", undoOf: null, rowCount: 8,
      changes: Array.from({ length: 7 }, (_, i) => ({
        table: "Tree", key: `A1${i}`, before: [cell("id", "text", `A1${i}`), cell("text", "text", `N${i}`)], after: null,
      })),
    };
    const update = { id: 5, table: "product", undoOf: null, rowCount: 1, changes: [{ table: "product", key: "P1", before: product(1.5), after: product(2) }] };
    const cases = [
      // [entry, summary, undo effects]
      [branch, "Deleted 8 categories",
        ['category A10 "N0" comes back', 'category A11 "N1" comes back', 'category A12 "N2" comes back',
          'category A13 "N3" comes back', 'category A14 "N4" comes back', "and 3 more rows"]],
      [update, 'Changed product P1 "Pear"', ['product P1 "Pear" gets back price 1.5 (now 2)']],
      [{ ...update, undoOf: 2, changes: [{ ...update.changes[0], before: null }] }, 'Undo of entry 2: added product P1 "Pear"',
        ['product P1 "Pear" is removed']],
    ];
    for (const [entry, summary, effects] of cases) {
      assert.equal(entrySummary(entry), summary);
      assert.deepEqual(undoEffects(entry), effects);
    }
  });
});

// The page's data rules, run in Node without a browser: they decide what is
// sent to the server, so a fault here loses or corrupts data.
import assert from "node:assert/strict";
import { describe, it } from "node:test";
import { checkRowValues, columnsOf, rowDataValues, valuesOf } from "../../wwwroot/js/productRows.js";
import { ancestorIdsOf, countBranch, findNode, normalizeTree, parentIdOf } from "../../wwwroot/js/treeModel.js";

const COLUMNS = ["codeID", "p_tid", "p_name", "pack", "price", "stock"];

describe("product rows", () => {
  it("takes the columns in the order the server sends them", () => {
    const rows = [{ codeID: "P1", p_tid: "A10", p_name: "x", price: "1", stock: "2" }];
    assert.deepEqual(columnsOf(rows), ["codeID", "p_tid", "p_name", "price", "stock"]);
    assert.deepEqual(valuesOf({ codeID: "P1", price: "1" }, ["codeID", "p_name", "price"]), ["P1", "", "1"]);
  });

  it("accepts or refuses a row before it is sent", () => {
    const cases = [
      // [values, expected problem (a part of the text) or ""]
      [["P1", "A10", "Apple", "", "2.5", "10"], ""],
      [["P1", "A10", "Apple", "1 kg", "-0.5", "+3"], ""],
      [["P1", "A10", "Apple", "", "1e3", "0"], ""],
      [["P1", "A10", "Apple, red", "", "2.5", "10"], '"p_name" contains a comma'],
      [["P1", "A10", "Apple", "", "2,5", "10"], '"price" contains a comma'],
      [["", "A10", "Apple", "", "2.5", "10"], '"codeID" cannot be empty'],
      [["P1", "A10", "Apple", "", "", "10"], '"price" must be a number'],
      [["P1", "A10", "Apple", "", "2.5", "ten"], '"stock" must be a number'],
      [["P1", "A10", "Apple", "", "2.5", "1 0"], '"stock" must be a number'],
      // Text columns take what a number column refuses, quotes included.
      [["P1", "A10", "12\" pizza; drop", "\"", "2.5", "10"], ""],
    ];
    for (const [values, expected] of cases) {
      const problem = checkRowValues(COLUMNS, values);
      if (expected) assert.ok(problem.includes(expected), `${values}: "${problem}" should say ${expected}`);
      else assert.equal(problem, "", `${values}`);
    }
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

  it("tolerates odd tree data", () => {
    assert.deepEqual(normalizeTree(null), []);
    assert.deepEqual(normalizeTree([{ id: 5 }, null]), [{ id: "5", text: "", children: [] }]);
  });
});

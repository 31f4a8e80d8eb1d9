// "Export CSV": every product of the selection on show, all pages, as a
// CSV file that a spreadsheet program reads back exactly.
import assert from "node:assert/strict";
import fs from "node:fs";
import { before, describe, it } from "node:test";
import { screenshot } from "./lib/browser.mjs";
import { databaseFile, setProductValues } from "./lib/database.mjs";
import { firstLeafId, gridRows, search, selectCategory } from "./lib/app.mjs";
import { useApp } from "./lib/suite.mjs";

// RFC 4180 records: fields split at commas outside quotes, "" inside
// quotes for one quote, records ended by CR LF.
function parseCsv(text) {
  const records = [];
  let record = [];
  let field = "";
  let quoted = false;
  for (let i = 0; i < text.length; i++) {
    const c = text[i];
    if (quoted) {
      if (c === '"' && text[i + 1] === '"') field += text[++i];
      else if (c === '"') quoted = false;
      else field += c;
    } else if (c === '"') {
      quoted = true;
    } else if (c === ",") {
      record.push(field);
      field = "";
    } else if (c === "\r" && text[i + 1] === "\n") {
      record.push(field);
      records.push(record);
      record = [];
      field = "";
      i++;
    } else {
      field += c;
    }
  }
  assert.equal(record.length + field.length, 0, "the file ends with CR LF");
  return records;
}

describe("CSV export", () => {
  const app = useApp();
  let page;
  before(() => ({ page } = app));

  // Clicks "Export CSV" and returns the file's name, bytes and records.
  async function exportShown() {
    const download = page.waitForEvent("download");
    await page.getByRole("button", { name: "Export CSV" }).click();
    const file = await download;
    const bytes = fs.readFileSync(await file.path());
    await page.locator("#export-status", { hasText: "Exported" }).waitFor();
    return { name: file.suggestedFilename(), bytes, records: parseCsv(bytes.toString("utf8").replace(/^\uFEFF/, "")) };
  }

  it("writes every product of the category, all pages, with the column names first", async () => {
    await page.getByLabel("Rows per page").selectOption("100");
    const leaf = await firstLeafId(page);
    const all = await selectCategory(page, leaf);
    assert.ok(all.length > 10 && all.length < 100, `a category of several pages of 10 (${all.length})`);
    await page.getByLabel("Rows per page").selectOption("10");
    assert.equal((await gridRows(page)).length, 10);

    const { name, bytes, records } = await exportShown();
    assert.match(name, new RegExp(`^products-${leaf}-\\d{4}-\\d\\d-\\d\\d\\.csv$`));
    assert.deepEqual([...bytes.subarray(0, 3)], [0xef, 0xbb, 0xbf], "UTF-8 with a byte-order mark");
    const columns = Object.keys(all[0]);
    assert.deepEqual(records[0], columns);
    assert.deepEqual(records.slice(1), all.map((row) => columns.map((column) => row[column])));
    assert.match(await page.locator("#export-status").textContent(), new RegExp(`Exported ${all.length} products`));
    await screenshot(page, "export-category");
  });

  it("reads back a value with a comma, quotes, a line break and Chinese text exactly", async () => {
    const [row] = await search(page, "", "");
    const name = 'Tea, "green" 绿茶\r\nsecond line';
    setProductValues(databaseFile(app.server), row.codeID, { p_name: name });
    const [shown] = await search(page, row.codeID, "");
    assert.equal(shown.p_name, name);

    const { name: fileName, bytes, records } = await exportShown();
    assert.match(fileName, new RegExp(`^products-search-code-${row.codeID}-\\d{4}-\\d\\d-\\d\\d\\.csv$`));
    assert.ok(bytes.toString("utf8").includes(`,"Tea, ""green"" 绿茶\r\nsecond line",`), "quoted, quotes doubled");
    assert.equal(records.length, 2);
    assert.deepEqual(records[1], Object.values(shown));
  });

  it("says when there is nothing to export", async () => {
    await search(page, "no-such-code", "");
    await page.getByRole("button", { name: "Export CSV" }).click();
    await page.locator("#notice", { hasText: "Nothing to export" }).waitFor();
    assert.deepEqual(app.browser.errors, []);
  });
});

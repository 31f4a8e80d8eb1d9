// The product grid: a category's products, paging, searching, and changing
// products (edit, add, delete) so that a reload shows the change.
import assert from "node:assert/strict";
import path from "node:path";
import { after, before, describe, it } from "node:test";
import { ARTIFACTS, launchBrowser, screenshot } from "./lib/browser.mjs";
import { confirm, fillDialog, gridRows, openSignedIn, search, treeItem, visibleTree, waitForGrid } from "./lib/app.mjs";
import { startServer } from "./lib/server.mjs";

const codesOf = (rows) => rows.map((row) => row.codeID);
const lower = (text) => text.toLowerCase();

// Opens branches top-down until a category with at least `wanted` products
// is selected; returns its id.
async function selectCategoryWithProducts(page, wanted) {
  const tried = new Set();
  for (;;) {
    const next = (await visibleTree(page)).find((node) => !tried.has(node.id));
    if (!next) throw new Error(`no category with ${wanted} products`);
    tried.add(next.id);
    const item = page.locator(`[role=treeitem][data-id="${next.id}"]`);
    await item.locator(".tree-row").first().click();
    if ((await gridRows(page)).length >= wanted) return next.id;
  }
}

async function goTo(page, buttonName) {
  await page.getByRole("button", { name: buttonName }).click();
  return gridRows(page);
}

describe("product grid", () => {
  let server;
  let browser;
  let page;

  before(async () => {
    server = await startServer();
    browser = await launchBrowser();
    page = await browser.newPage();
    await openSignedIn(page);
  });

  after(async () => {
    await browser?.close();
    await server?.dispose();
  });

  it("shows the products of the selected category, columns in table order", async () => {
    const typeId = await selectCategoryWithProducts(page, 1);
    const rows = await gridRows(page);
    assert.ok(rows.every((row) => lower(row.p_tid).startsWith(lower(typeId))), "every row belongs to the category");
    const columns = Object.keys(rows[0]);
    assert.deepEqual(columns.slice(0, 3), ["codeID", "p_tid", "p_name"]);
    assert.ok(columns.length >= 5, "the further columns are shown too");
    await screenshot(page, "grid-category");
  });

  it("pages forward and back while pages are full, and by page size", async () => {
    const first = await search(page, "", "");
    assert.equal(first.length, 10);
    const second = await goTo(page, "Next ›");
    assert.equal(second.length, 10);
    assert.equal(codesOf(second).filter((code) => codesOf(first).includes(code)).length, 0, "page 2 holds other rows");
    assert.match(await page.locator("#page-info").textContent(), /Page 2 · rows 11–20/);
    assert.deepEqual(codesOf(await goTo(page, "‹ Previous")), codesOf(first));
    assert.ok(await page.getByRole("button", { name: "‹ Previous" }).isDisabled());

    await page.getByLabel("Rows per page").selectOption("20");
    const bigger = await gridRows(page);
    assert.deepEqual(codesOf(bigger), [...codesOf(first), ...codesOf(second)]);

    // A category's last page is not full: there is no next page after it.
    await selectCategoryWithProducts(page, 1);
    await page.getByLabel("Rows per page").selectOption("10");
    let rows = await gridRows(page);
    while (rows.length === 10) rows = await goTo(page, "Next ›");
    assert.ok(await page.getByRole("button", { name: "Next ›" }).isDisabled());
    await screenshot(page, "grid-last-page");
  });

  it("searches by code prefix and by name prefix", async () => {
    const all = await search(page, "", "");
    const sample = all[3];
    const codePrefix = sample.codeID.slice(0, -1);
    const byCode = await search(page, codePrefix, "");
    assert.ok(byCode.length > 0 && byCode.length <= 10);
    assert.ok(byCode.every((row) => lower(row.codeID).startsWith(lower(codePrefix))));
    assert.ok(codesOf(byCode).includes(sample.codeID));

    const namePrefix = sample.p_name.slice(0, 3);
    const byName = await search(page, "", lower(namePrefix));
    assert.ok(byName.length > 0);
    assert.ok(byName.every((row) => lower(row.p_name).startsWith(lower(namePrefix))), "names match without regard to case");

    const both = await search(page, sample.codeID, namePrefix);
    assert.deepEqual(codesOf(both), [sample.codeID]);
    assert.deepEqual(await search(page, "no-such-code", ""), []);
    await page.getByText("No products found.").waitFor();
  });

  it("edits a product, shows its values as text, and keeps them after a reload", async () => {
    const [row] = await search(page, "", "");
    const columns = Object.keys(row);
    const priceColumn = columns.at(-2);
    const newName = `<b>E2E</b> & "renamed" 新`;
    await page.getByRole("button", { name: `Edit ${row.codeID}` }).click();
    await fillDialog(page, { p_name: newName, [priceColumn]: "12.75" });
    await page.locator("#form-dialog-ok").click();
    await page.locator("#form-dialog").waitFor({ state: "hidden" });

    const check = async () => {
      const [shown] = await search(page, row.codeID, "");
      assert.equal(shown.p_name, newName);
      assert.equal(Number(shown[priceColumn]), 12.75);
      assert.equal(await page.locator("#grid b").count(), 0, "markup in data stays text");
    };
    await check();
    await page.reload();
    await waitForGrid(page);
    await check();
  });

  it("adds a product with every column and deletes it after a confirmation", async () => {
    const [model] = await search(page, "", "");
    const columns = Object.keys(model);
    const values = Object.fromEntries(columns.map((name) => [name, `e2e ${name}`]));
    Object.assign(values, { codeID: "E2E-0001", p_tid: model.p_tid, p_name: "E2E added product" });
    values[columns.at(-2)] = "3.5";
    values[columns.at(-1)] = "7";

    await page.getByRole("button", { name: "Add product" }).click();
    await fillDialog(page, values);
    await screenshot(page, "grid-add-dialog");
    await page.locator("#form-dialog-ok").click();
    await page.locator("#form-dialog").waitFor({ state: "hidden" });
    await page.reload();
    await waitForGrid(page);
    const [added] = await search(page, "E2E-0001", "");
    assert.equal(added.p_name, "E2E added product");
    assert.equal(Number(added[columns.at(-1)]), 7);

    await page.getByRole("button", { name: "Delete E2E-0001" }).click();
    await confirm(page, /E2E-0001/);
    await page.getByText("No products found.").waitFor();
    await page.reload();
    await waitForGrid(page);
    assert.deepEqual(await search(page, "E2E-0001", ""), []);
  });

  it("refuses values the server cannot take, and shows the server's own refusal", async () => {
    const [first, second] = await search(page, "", "");
    const columns = Object.keys(first);
    const changes = [];
    const listener = (request) => request.url().includes("GridData.php") && request.method() === "POST" && changes.push(request);
    page.on("request", listener);

    await page.getByRole("button", { name: `Edit ${first.codeID}` }).click();
    const dialog = await fillDialog(page, { p_name: "with, comma" });
    await page.locator("#form-dialog-ok").click();
    await dialog.getByText(/contains a comma/).waitFor();
    await fillDialog(page, { p_name: first.p_name, [columns.at(-1)]: "many" });
    await page.locator("#form-dialog-ok").click();
    await dialog.getByText(/must be a number/).waitFor();
    assert.equal(changes.length, 0, "nothing was sent");

    // Taking another product's code breaks the table's key: the dialog
    // stays open with the server's message and the values typed.
    await fillDialog(page, { codeID: second.codeID, [columns.at(-1)]: first[columns.at(-1)] });
    await page.locator("#form-dialog-ok").click();
    const error = dialog.locator("#form-dialog-error:not([hidden])");
    await error.waitFor();
    assert.match(await error.textContent(), /UNIQUE constraint failed/);
    assert.equal(await dialog.locator('input[name="codeID"]').inputValue(), second.codeID);
    await screenshot(page, "grid-server-refusal");
    await page.keyboard.press("Escape");
    await dialog.waitFor({ state: "hidden" });
    page.off("request", listener);
    assert.equal(changes.length, 1);
    assert.deepEqual(codesOf(await search(page, first.codeID, "")), [first.codeID], "the product is unchanged");
    assert.deepEqual(browser.errors, []);
  });

  it("fits a narrow window", async () => {
    await page.setViewportSize({ width: 400, height: 800 });
    await treeItem(page, (await visibleTree(page))[0].title).waitFor();
    const overflow = await page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
    assert.ok(overflow <= 0, `the page is ${overflow}px wider than the window`);
    await page.screenshot({ path: path.join(ARTIFACTS, "narrow.png"), fullPage: true });
    await page.setViewportSize({ width: 1280, height: 800 });
  });
});

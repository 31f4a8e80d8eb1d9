// The product grid: a category's products, paging, searching, and changing
// products (edit, add, delete) so that a reload shows the change.
import assert from "node:assert/strict";
import path from "node:path";
import { before, describe, it } from "node:test";
import { ARTIFACTS, screenshot } from "./lib/browser.mjs";
import {
  categories, confirm, expectNoticeContaining, fieldError, fillDialog, firstLeafId, formDialog, gridRows, notice, recordPosts,
  search, selectCategory, visibleTree, waitForGrid,
} from "./lib/app.mjs";
import { useApp } from "./lib/suite.mjs";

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

// Grid queries (changes are POSTs without a query string).
const isGridQuery = (url) => url.pathname.endsWith("/GridData.php") && /^Q/.test(url.searchParams.get("Action") ?? "");

// Shows the product with this code as if the database held other values
// for it: the server's answer is changed on its way to the page.
async function showAltered(page, code, change) {
  await page.route(isGridQuery, async (route) => {
    const response = await route.fetch();
    const grid = await response.json();
    grid.rows = (grid.rows ?? []).map((row) => ({ ...row, ...change }));
    await route.fulfill({ response, json: grid });
  });
  try {
    return await search(page, code, "");
  } finally {
    await page.unroute(isGridQuery);
  }
}

async function goTo(page, buttonName) {
  await page.getByRole("button", { name: buttonName }).click();
  return gridRows(page);
}

describe("product grid", () => {
  const app = useApp();
  let page;
  before(() => ({ page } = app));

  it("shows the products of the selected category, columns in table order", async () => {
    const typeId = await selectCategoryWithProducts(page, 1);
    const rows = await gridRows(page);
    assert.ok(rows.every((row) => lower(row.p_tid).startsWith(lower(typeId))), "every row belongs to the category");
    const columns = Object.keys(rows[0]);
    assert.deepEqual(columns.slice(0, 3), ["codeID", "p_tid", "p_name"]);
    assert.ok(columns.length >= 5, "the further columns are shown too");

    // Categories by name with the id beside it; price with two decimals and
    // stock as a whole number, both right-aligned.
    const titles = new Map((await categories(page)).map((category) => [category.id, category.text]));
    const cells = await page.locator("#grid-body tr").first().evaluate((tr) =>
      Object.fromEntries([...tr.querySelectorAll("td[data-column]")].map((td) =>
        [td.dataset.column, { text: td.textContent, align: getComputedStyle(td).textAlign }])));
    assert.equal(cells.p_tid.text, `${titles.get(rows[0].p_tid)} ${rows[0].p_tid}`);
    const [price, stock] = columns.slice(-2);
    assert.match(cells[price].text, /^\d+\.\d\d$/);
    assert.equal(Number(cells[price].text), Number(rows[0][price]));
    assert.match(cells[stock].text, /^\d{1,3}(,\d{3})*$/);
    assert.deepEqual([cells[price].align, cells[stock].align], ["right", "right"]);
    await screenshot(page, "grid-category");
  });

  it("offers the next page only when there is one, and jumps to a page by number", async () => {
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

    // 300 demo products make three full pages of 100: the third is the last.
    await page.getByLabel("Rows per page").selectOption("100");
    await gridRows(page);
    const pageNumber = page.getByLabel("Page", { exact: true });
    await pageNumber.fill("3");
    await pageNumber.press("Enter");
    assert.equal((await gridRows(page)).length, 100);
    assert.equal(await page.locator("#page-info").textContent(), "Page 3 · rows 201–300");
    assert.ok(await page.getByRole("button", { name: "Next ›" }).isDisabled(), "no next page after a full last page");

    // A page past the end is refused and the view stays.
    await pageNumber.fill("9");
    await pageNumber.press("Enter");
    await expectNoticeContaining(page, "There is no page 9");
    assert.equal(await page.locator("#page-info").textContent(), "Page 3 · rows 201–300");
    assert.equal(await pageNumber.inputValue(), "3");

    // A category's last page is not full: its rows are counted as they are.
    await page.getByLabel("Rows per page").selectOption("10");
    const leaf = await firstLeafId(page);
    assert.ok((await selectCategory(page, leaf)).length === 10, "a category of more than one page");
    const lastPage = await goTo(page, "Next ›");
    assert.ok(lastPage.length < 10);
    assert.equal(await page.locator("#page-info").textContent(), `Page 2 · rows 11–${10 + lastPage.length}`);
    assert.ok(await page.getByRole("button", { name: "Next ›" }).isDisabled());
    await screenshot(page, "grid-last-page");
  });

  it("searches by code prefix and by name prefix, and says so instead of a category", async () => {
    await selectCategoryWithProducts(page, 1);
    const all = await search(page, "", "");
    assert.equal(await page.locator("#tree [aria-selected=true]").count(), 0, "no category is marked during a search");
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
    assert.equal(await page.locator("#grid-filter").textContent(),
      `Search: code starts with "${sample.codeID}", name starts with "${namePrefix}"`);
    assert.deepEqual(await search(page, "no-such-code", ""), []);
    await page.getByText("No products found.").waitFor();
    assert.equal(await page.locator("#page-info").textContent(), "No rows");

    // Choosing a category ends the search.
    const typeId = await selectCategoryWithProducts(page, 1);
    assert.deepEqual([await page.getByLabel("Code starts with").inputValue(), await page.getByLabel("Name starts with").inputValue()], ["", ""]);
    assert.match(await page.locator("#grid-filter").textContent(), new RegExp(`^Category ".+" \\(${typeId}\\)$`));
  });

  it("edits a product, shows its values as text, and keeps them after a reload", async () => {
    const [row] = await search(page, "", "");
    const columns = Object.keys(row);
    const priceColumn = columns.at(-2);
    const newName = `<b>E2E</b> & "renamed" 新`;
    await page.getByRole("button", { name: `Edit ${row.codeID}` }).click();
    await fillDialog(page, { p_name: newName, [priceColumn]: "12.5" });
    await page.locator("#form-dialog-ok").click();
    await page.locator("#form-dialog").waitFor({ state: "hidden" });

    const check = async () => {
      const [shown] = await search(page, row.codeID, "");
      assert.equal(shown.p_name, newName);
      assert.equal(shown[priceColumn], "12.5");
      assert.equal(await page.locator(`#grid-body td[data-column="${priceColumn}"]`).textContent(), "12.50");
      assert.equal(await page.locator("#grid b").count(), 0, "markup in data stays text");
    };
    await check();
    await page.reload();
    await waitForGrid(page);
    await check();
  });

  it("writes demo products the editor can save as they are", async () => {
    const all = await page.evaluate(async () =>
      (await (await fetch("GridData.php?Action=Q_DN&id=&p_name=&page=1&rows=-1")).json()).rows);
    assert.ok(all.length >= 100);
    assert.deepEqual(all.filter((row) => Object.values(row).some((value) => value.includes(","))), [], "no value holds a comma");
    // P00013 is a product whose pack size used to be written with a comma.
    const [row] = await search(page, "P00013", "");
    await page.getByRole("button", { name: `Edit ${row.codeID}` }).click();
    await formDialog(page).waitFor();
    await page.locator("#form-dialog-ok").click();
    await formDialog(page).waitFor({ state: "hidden" });
    await expectNoticeContaining(page, "Product saved");
  });

  it("says at once which stored value cannot be saved, and sends nothing", async () => {
    const cases = [
      // [stored values, field that blocks saving, what is said beside it]
      [{ pack: "6 pieces, size M" }, "pack", /comma/],
      [{ p_tid: "nonsense" }, "p_tid", /not a category/],
    ];
    const [model] = await search(page, "", "");
    for (const [stored, field, said] of cases) {
      await showAltered(page, model.codeID, stored);
      const posts = recordPosts(page, "GridData.php");
      await page.getByRole("button", { name: `Edit ${model.codeID}` }).click();
      await formDialog(page).waitFor();
      assert.match(await fieldError(page, field), said, `${field} is marked when the dialog opens`);
      await page.locator("#form-dialog-ok").click();
      assert.match(await fieldError(page, field), said);
      await screenshot(page, `grid-stored-${field}`);
      await page.keyboard.press("Escape");
      await formDialog(page).waitFor({ state: "hidden" });
      posts.stop();
      assert.equal(posts.length, 0, `${field}: nothing was sent`);
    }
  });

  it("adds a product to a category chosen from the tree, and deletes it after a confirmation", async () => {
    const [model] = await search(page, "", "");
    const columns = Object.keys(model);
    const values = Object.fromEntries(columns.map((name) => [name, `e2e ${name}`]));
    Object.assign(values, { codeID: "E2E-0001", p_tid: model.p_tid, p_name: "E2E added product" });
    values[columns.at(-2)] = "3.5";
    values[columns.at(-1)] = "7";

    await page.getByRole("button", { name: "Add product" }).click();
    // The category is picked from the tree's categories, named with their ids.
    const picker = formDialog(page).locator('[name="p_tid"]');
    assert.equal(await picker.evaluate((node) => node.tagName), "SELECT");
    const choices = await picker.locator("option").evaluateAll((options) =>
      options.filter((option) => option.value).map((option) => [option.value, option.textContent.trim()]));
    const tree = (await categories(page)).map((category) => [category.id, category.text]);
    assert.deepEqual(choices.map(([id]) => id), tree.map(([id]) => id), "every category, and nothing else");
    for (const [[, shown], [id, title]] of choices.map((choice, i) => [choice, tree[i]])) {
      assert.ok(shown.includes(title) && shown.includes(id), `"${shown}" names ${title} and ${id}`);
    }
    await fillDialog(page, values);
    await screenshot(page, "grid-add-dialog");
    await page.locator("#form-dialog-ok").click();
    await page.locator("#form-dialog").waitFor({ state: "hidden" });
    await page.reload();
    await waitForGrid(page);
    const [added] = await search(page, "E2E-0001", "");
    assert.equal(added.p_name, "E2E added product");
    assert.equal(Number(added[columns.at(-1)]), 7);
    // It is listed under its category.
    await page.getByLabel("Rows per page").selectOption("50");
    await selectCategory(page, model.p_tid);
    assert.ok(codesOf(await gridRows(page)).includes("E2E-0001"));
    await search(page, "E2E-0001", "");

    await page.getByRole("button", { name: "Delete E2E-0001" }).click();
    await confirm(page, /E2E-0001/);
    await page.getByText("No products found.").waitFor();
    await page.reload();
    await waitForGrid(page);
    assert.deepEqual(await search(page, "E2E-0001", ""), []);
  });

  it("refuses values the server cannot take, and says why beside the field", async () => {
    const [first, second] = await search(page, "", "");
    const columns = Object.keys(first);
    const stock = columns.at(-1);
    const posts = recordPosts(page, "GridData.php");

    await page.getByRole("button", { name: `Edit ${first.codeID}` }).click();
    const dialog = await fillDialog(page, { p_name: "with, comma", [stock]: "many" });
    const labels = await dialog.locator("label").allTextContents();
    assert.ok(labels.every((label) => !label.includes("(")), `labels without column names: ${labels}`);
    await page.locator("#form-dialog-ok").click();
    assert.match(await fieldError(page, "p_name"), /comma/);
    assert.match(await fieldError(page, stock), /must be a number/i);
    assert.equal(await page.evaluate(() => document.activeElement.name), "p_name", "the first field to fix has the focus");
    assert.equal(posts.length, 0, "nothing was sent");

    // Taking another product's code breaks the table's key: the dialog
    // stays open with the values typed, says so beside the code and keeps
    // the server's own words under Details.
    await fillDialog(page, { p_name: first.p_name, codeID: second.codeID, [stock]: first[stock] });
    await page.locator("#form-dialog-ok").click();
    await page.locator("#form-dialog-details:not([hidden])").waitFor();
    assert.equal(await fieldError(page, "codeID"), "Another product already has this code.");
    assert.equal(await fieldError(page, "p_name"), "", "the fixed field is no longer marked");
    await dialog.getByText("Details").click();
    assert.match(await page.locator("#form-dialog-details-text").textContent(), /UNIQUE constraint failed/);
    assert.equal(await dialog.locator('[name="codeID"]').inputValue(), second.codeID);
    await screenshot(page, "grid-server-refusal");

    // A database that stays locked by another session past the retries.
    await page.route("**/GridData.php", (route) => route.fulfill({
      status: 500,
      contentType: "text/html; charset=utf-8",
      body: "<h1>Application Error</h1><p>Vintrel could not complete the request:</p><p>database is locked</p>",
    }));
    await fillDialog(page, { codeID: first.codeID });
    await page.locator("#form-dialog-ok").click();
    await page.locator("#form-dialog-error:not([hidden])").getByText("Someone else is saving; try again.").waitFor();
    await page.unroute("**/GridData.php");
    await page.keyboard.press("Escape");
    await dialog.waitFor({ state: "hidden" });
    posts.stop();
    assert.ok(posts.length > 2, "the locked save was sent again");
    assert.deepEqual(codesOf(await search(page, first.codeID, "")), [first.codeID], "the product is unchanged");
    assert.deepEqual(app.browser.errors, []);
  });

  it("shows a slow load and a slow save as running, and offers to try a failed load again", async () => {
    await page.getByLabel("Rows per page").selectOption("10");
    await search(page, "", "");
    const slowly = async (route) => {
      await new Promise((resolve) => setTimeout(resolve, 1200));
      await route.continue();
    };
    await page.route(isGridQuery, slowly);
    await page.getByRole("button", { name: "Next ›" }).click();
    await page.locator("#grid-loading").getByText("Loading…").waitFor();
    assert.match(await page.locator("#page-info").textContent(), /^Page 1 /, "the pager waits for the rows");
    await waitForGrid(page);
    assert.match(await page.locator("#page-info").textContent(), /^Page 2 /);
    assert.equal(await page.locator("#grid-loading").isVisible(), false);
    await page.unroute(isGridQuery);

    const [row] = await gridRows(page);
    await page.route("**/GridData.php", slowly);
    await page.getByRole("button", { name: `Edit ${row.codeID}` }).click();
    await page.locator("#form-dialog-ok").click();
    await page.locator("#form-dialog-ok.is-busy", { hasText: "Saving…" }).waitFor();
    await formDialog(page).waitFor({ state: "hidden" });
    await page.unroute("**/GridData.php");
    await waitForGrid(page);

    // Unreachable: the notice floats over the page, the view stays, and
    // "Try again" loads what was asked for once the server answers.
    const top = async () => (await page.locator("#main-screen").boundingBox()).y;
    const topBefore = await top();
    await page.route(isGridQuery, (route) => route.abort("connectionrefused"));
    await page.getByRole("button", { name: "Next ›" }).click();
    await expectNoticeContaining(page, "cannot be reached");
    assert.equal(await top(), topBefore, "the notice does not push the page down");
    const failure = page.locator("#grid-failure");
    await failure.waitFor();
    assert.match(await failure.textContent(), /page 3, could not be loaded/);
    assert.match(await page.locator("#page-info").textContent(), /^Page 2 /);
    await screenshot(page, "grid-load-failed");
    await page.unroute(isGridQuery);
    await failure.getByRole("button", { name: "Try again" }).click();
    await waitForGrid(page);
    assert.equal(await failure.isVisible(), false);
    assert.equal(await notice(page).count(), 0, "the notice of the failure is gone too");
    assert.match(await page.locator("#page-info").textContent(), /^Page 3 · rows 21–30$/);
  });

  it("works from the keyboard alone: rows, edit dialog, pages", async () => {
    await page.getByLabel("Code starts with").fill("");
    await page.getByLabel("Name starts with").fill("");
    await page.getByLabel("Name starts with").press("Enter");
    const rows = await gridRows(page);
    const focusedRow = () => page.evaluate(() => {
      const row = document.activeElement.closest("#grid-body tr");
      return row ? { index: Number(row.dataset.index), outline: getComputedStyle(row).outlineWidth } : null;
    });
    for (let presses = 0; !(await focusedRow()) && presses < 12; presses++) await page.keyboard.press("Tab");
    assert.equal((await focusedRow())?.index, 0, "Tab reaches the first row");
    await page.keyboard.press("ArrowDown");
    assert.deepEqual(await focusedRow(), { index: 1, outline: "3px" }, "the focused row has a strong ring");
    await page.keyboard.press("Enter");
    await formDialog(page).waitFor();
    assert.equal(await page.locator("#form-dialog-title").textContent(), `Edit product ${rows[1].codeID}`);
    await page.keyboard.press("Escape");
    await formDialog(page).waitFor({ state: "hidden" });
    assert.equal((await focusedRow())?.index, 1, "the focus returns to the row");

    await page.keyboard.press("PageDown");
    await page.locator("#page-info", { hasText: "Page 2" }).waitFor();
    assert.equal((await focusedRow())?.index, 0, "the new page's first row has the focus");
    assert.notDeepEqual(codesOf(await gridRows(page)), codesOf(rows));
    await page.keyboard.press("PageUp");
    await page.locator("#page-info", { hasText: "Page 1" }).waitFor();
    assert.deepEqual(codesOf(await gridRows(page)), codesOf(rows));
  });

  it("fits a 400 px window: categories in a drawer, code, name and price in the grid", async () => {
    await page.setViewportSize({ width: 400, height: 800 });
    try {
      assert.equal(await page.locator("#tree-pane").isVisible(), false, "the tree is folded away");
      const toggle = page.getByRole("button", { name: "Categories" });
      await toggle.click();
      await page.locator("#tree-pane").waitFor();
      assert.equal(await page.evaluate(() => document.activeElement.getAttribute("role")), "treeitem");
      assert.equal(await page.locator("#grid-pane").evaluate((pane) => pane.inert), true, "Tab stays in the drawer");
      await page.keyboard.press("Escape");
      await page.locator("#tree-pane").waitFor({ state: "hidden" });
      assert.equal(await page.evaluate(() => document.activeElement.id), "drawer-toggle");
      await toggle.click();
      const category = (await visibleTree(page))[0];
      await page.screenshot({ path: path.join(ARTIFACTS, "narrow-drawer.png") });
      await page.locator(`[role=treeitem][data-id="${category.id}"] .tree-row`).first().click();
      await page.locator("#tree-pane").waitFor({ state: "hidden" });
      await waitForGrid(page);
      assert.match(await page.locator("#grid-filter").textContent(), new RegExp(`\\(${category.id}\\)`));

      const [row] = await gridRows(page);
      const columns = Object.keys(row);
      const visible = await page.locator("#grid-head th[data-column]").evaluateAll((cells) =>
        cells.filter((cell) => cell.checkVisibility()).map((cell) => cell.dataset.column));
      assert.deepEqual(visible, ["codeID", "p_name", columns.at(-2)]);
      const overflow = await page.evaluate(() => ({
        page: Math.max(0, document.documentElement.scrollWidth - window.innerWidth),
        grid: document.querySelector("#grid-scroll").scrollWidth - document.querySelector("#grid-scroll").clientWidth,
      }));
      assert.deepEqual(overflow, { page: 0, grid: 0 }, "nothing scrolls sideways");
      await page.screenshot({ path: path.join(ARTIFACTS, "narrow.png"), fullPage: true });

      // The other columns are in the row's edit view.
      await page.getByRole("button", { name: `Edit ${row.codeID}` }).click();
      const fields = await formDialog(page).locator("[name]").evaluateAll((nodes) => nodes.map((node) => node.name));
      assert.deepEqual(fields, columns);
      await page.keyboard.press("Escape");
      await formDialog(page).waitFor({ state: "hidden" });
    } finally {
      await page.setViewportSize({ width: 1280, height: 800 });
    }
  });

  // Stops the server: keep this the last test of the file.
  it("keeps page, heading and rows as they were when the server cannot be reached", async () => {
    await page.getByLabel("Rows per page").selectOption("10");
    await search(page, "", "");
    const view = async () => ({
      info: await page.locator("#page-info").textContent(),
      heading: await page.locator("#grid-filter").textContent(),
      codes: codesOf(await gridRows(page)),
      selected: await page.evaluate(() => document.querySelector("#tree [aria-selected=true]")?.dataset.id ?? null),
    });
    const shown = await view();
    const asked = [];
    page.on("request", (request) => {
      const url = new URL(request.url());
      if (isGridQuery(url) && url.searchParams.get("rows") === "10") asked.push(url.searchParams.get("page"));
    });

    await app.server.stop();
    for (const attempt of [1, 2]) {
      await page.getByRole("button", { name: "Next ›" }).click();
      await expectNoticeContaining(page, "cannot be reached");
      assert.deepEqual(await view(), shown, `attempt ${attempt}: the view is unchanged`);
      await page.locator("#notice-close").click();
    }
    assert.deepEqual(asked, ["2", "2"], "each attempt asks for the next page, not the one after");

    const category = (await visibleTree(page))[0];
    await page.locator(`[role=treeitem][data-id="${category.id}"] .tree-row`).first().click();
    await notice(page).waitFor();
    await waitForGrid(page);
    assert.deepEqual(await view(), shown, "a category that could not be loaded is neither shown nor selected");
    await screenshot(page, "grid-server-stopped");
  });
});

// The History view: a change shows up with what it replaced, undo brings it
// back into the tree and the grid, and a refused undo says why.
import assert from "node:assert/strict";
import { before, describe, it } from "node:test";
import { screenshot } from "./lib/browser.mjs";
import { categories, confirm, fillDialog, formDialog, search, selectCategory, treeItem } from "./lib/app.mjs";
import { damageNewestHistoryEntry, databaseFile, historyFile, setProductValues } from "./lib/database.mjs";
import { useApp } from "./lib/suite.mjs";

const codesOf = (rows) => rows.map((row) => row.codeID);

function historyView(page) {
  return page.locator("#history-dialog[open]");
}

async function openHistory(page) {
  await page.getByRole("button", { name: "History", exact: true }).click();
  const view = historyView(page);
  await view.locator("#history-list[aria-busy=false]").waitFor();
  return view;
}

// The newest entry of the open view.
function newestEntry(page) {
  return historyView(page).locator(".history-entry").first();
}

describe("history view", () => {
  const app = useApp();
  let page;
  before(() => ({ page } = app));

  it("lists a deleted product and brings it back into the grid on undo", async () => {
    const [row] = await search(page, "P00003", "");
    await page.getByRole("button", { name: `Delete ${row.codeID}` }).click();
    await confirm(page, /P00003/);
    assert.deepEqual(await search(page, "P00003", ""), []);

    await openHistory(page);
    const entry = newestEntry(page);
    await entry.getByRole("heading", { name: `Deleted product P00003 "${row.p_name}"` }).waitFor();
    assert.match(await entry.locator(".history-meta").textContent(), /admin · entry \d+/);
    // Every column of the deleted row is listed with its old value.
    const values = await entry.locator(".history-values tr").evaluateAll((rows) =>
      Object.fromEntries(rows.map((tr) => [tr.dataset.column, tr.querySelector("del")?.textContent])));
    assert.equal(values.codeID, "P00003");
    assert.equal(values.p_name, row.p_name);
    assert.equal(Number(values.price), Number(row.price));
    await screenshot(page, "history-deleted-product");

    await entry.getByRole("button", { name: /^Undo entry/ }).click();
    await confirm(page, /product P00003 .* comes back/);
    await historyView(page).getByRole("status").filter({ hasText: /undone/ }).waitFor();
    // The undo is an entry of its own, newest first.
    await newestEntry(page).getByRole("heading", { name: /^Undo of entry \d+: added product P00003/ }).waitFor();

    await historyView(page).getByRole("button", { name: "Close" }).click();
    // The grid showed the search for P00003 and loads it again by itself.
    await page.locator("#grid-body tr[data-index='0'] td[data-column=codeID][data-value=P00003]").waitFor();
    assert.deepEqual(codesOf(await search(page, "P00003", "")), ["P00003"]);
  });

  it("shows an update as old → new in the product dialog, and refuses its undo once the row changed since", async () => {
    const [row] = await search(page, "P00004", "");
    await page.getByRole("button", { name: `Edit ${row.codeID}` }).click();
    await fillDialog(page, { price: "77.25" });
    await formDialog(page).getByRole("button", { name: "Save" }).click();
    await formDialog(page).waitFor({ state: "hidden" });

    // The edit dialog lists the product's own changes, the changed column highlighted.
    await page.getByRole("button", { name: `Edit ${row.codeID}` }).click();
    const recent = formDialog(page).getByRole("region", { name: "Recent changes" });
    const change = recent.locator("tr[data-column=price] .history-changed");
    await change.waitFor();
    assert.equal(await change.locator("del").textContent(), row.price);
    assert.equal(Number(await change.locator("ins").textContent()), 77.25);
    assert.equal(await recent.locator("tr[data-column=p_name]").count(), 0, "unchanged columns are left out");
    await formDialog(page).getByRole("button", { name: "Cancel" }).click();

    // Another program changes the price once more: the update can no longer be undone.
    setProductValues(databaseFile(app.server), "P00004", { price: "5.5" });
    await openHistory(page);
    const entry = newestEntry(page);
    await entry.getByRole("heading", { name: /^Changed product P00004/ }).waitFor();
    await entry.getByRole("button", { name: /^Undo entry/ }).click();
    await confirm(page, /gets back price/);
    const refusal = historyView(page).getByRole("alert");
    await refusal.filter({ hasText: /Nothing was undone: the row P00004 of product has changed since entry \d+/ }).waitFor();
    await historyView(page).getByRole("button", { name: "Close" }).click();
    assert.equal(Number((await search(page, "P00004", ""))[0].price), 5.5, "nothing changed");
  });

  it("shows numbers in History and the dialog's recent changes exactly as the grid shows them", async () => {
    const [row] = await search(page, "P00005", "");
    await page.getByRole("button", { name: `Edit ${row.codeID}` }).click();
    await fillDialog(page, { price: "1e-7", stock: "123456789.1234567" });
    await formDialog(page).getByRole("button", { name: "Save" }).click();
    await formDialog(page).waitFor({ state: "hidden" });
    const [saved] = await search(page, "P00005", "");
    assert.deepEqual([saved.price, saved.stock], ["1E-7", "123456789.123457"]);

    const shown = async (scope) => Promise.all(["price", "stock"].map((column) =>
      scope.locator(`tr[data-column=${column}] ins`).first().textContent()));
    await page.getByRole("button", { name: `Edit ${row.codeID}` }).click();
    const recent = formDialog(page).getByRole("region", { name: "Recent changes" });
    await recent.locator("tr[data-column=price] ins").first().waitFor();
    assert.deepEqual(await shown(recent), [saved.price, saved.stock]);
    await formDialog(page).getByRole("button", { name: "Cancel" }).click();

    await openHistory(page);
    assert.deepEqual(await shown(newestEntry(page)), [saved.price, saved.stock]);
    await historyView(page).getByRole("button", { name: "Close" }).click();
  });

  it("shows a damaged entry as such, without undo, and the others as ever", async () => {
    const [row] = await search(page, "P00006", "");
    await page.getByRole("button", { name: `Edit ${row.codeID}` }).click();
    await fillDialog(page, { p_name: "Damaged soon" });
    await formDialog(page).getByRole("button", { name: "Save" }).click();
    await formDialog(page).waitFor({ state: "hidden" });
    damageNewestHistoryEntry(historyFile(app.server));

    await openHistory(page);
    const entry = newestEntry(page);
    await entry.getByText("this entry's record is damaged").waitFor();
    assert.equal(await entry.getByRole("button", { name: /^Undo entry/ }).count(), 0);
    assert.equal(await entry.locator(".history-values").count(), 0);
    const older = historyView(page).locator(".history-entry").nth(1);
    assert.equal(await older.getByRole("button", { name: /^Undo entry/ }).count(), 1);
    await historyView(page).getByRole("button", { name: "Close" }).click();

    // The product's own list says the same.
    await page.getByRole("button", { name: `Edit ${row.codeID}` }).click();
    const recent = formDialog(page).getByRole("region", { name: "Recent changes" });
    await recent.getByText("this entry's record is damaged").waitFor();
    await formDialog(page).getByRole("button", { name: "Cancel" }).click();
  });

  it("restores a deleted branch into the tree, as its delete confirmation promises", async () => {
    const top = (await categories(page)).find((category) => !category.leaf && category.id.length === 3);
    const branchSize = (await categories(page)).filter((category) => category.id.startsWith(top.id)).length;
    await selectCategory(page, top.id);
    await page.getByRole("button", { name: "Delete", exact: true }).click();
    await confirm(page, /whole branch can be restored from History/);
    await treeItem(page, top.text).waitFor({ state: "detached" });

    await openHistory(page);
    const entry = newestEntry(page);
    await entry.getByRole("heading", { name: `Deleted ${branchSize} categories` }).waitFor();
    await entry.getByRole("button", { name: /^Undo entry/ }).click();
    await confirm(page, new RegExp(`category ${top.id} "${top.text}" comes back`));
    await historyView(page).getByRole("status").filter({ hasText: /undone/ }).waitFor();
    await historyView(page).getByRole("button", { name: "Close" }).click();
    await treeItem(page, top.text).waitFor();
    assert.equal((await categories(page)).filter((category) => category.id.startsWith(top.id)).length, branchSize);
    assert.deepEqual(app.browser.errors, []);
  });
});

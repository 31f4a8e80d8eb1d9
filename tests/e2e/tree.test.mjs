// The category tree: loading, opening with mouse and keyboard, adding and
// deleting nodes.
import assert from "node:assert/strict";
import { before, describe, it } from "node:test";
import { screenshot } from "./lib/browser.mjs";
import { categories, confirm, fillDialog, treeItem, visibleTree } from "./lib/app.mjs";
import { useApp } from "./lib/suite.mjs";

// The first top-level node that has children, as the tree shows it.
async function firstParent(page) {
  const tree = await visibleTree(page);
  const parent = tree.find((node) => node.level === 1 && node.expanded !== null);
  assert.ok(parent, "the demo tree has a top-level node with children");
  return parent;
}

function focusedItem(page) {
  return page.evaluate(() => document.activeElement?.dataset?.id ?? null);
}

describe("category tree", () => {
  const app = useApp();
  let page;
  before(() => ({ page } = app));

  it("loads collapsed and opens with the mouse and the keyboard", async () => {
    const tree = await visibleTree(page);
    assert.ok(tree.length > 0);
    assert.ok(tree.every((node) => node.level === 1), "only the top level shows at first");
    assert.ok(tree.every((node) => node.expanded !== "true"), "every branch starts closed");

    const parent = await firstParent(page);
    await treeItem(page, parent.title).locator(".tree-toggle").first().click();
    const opened = await visibleTree(page);
    const children = opened.filter((node) => node.level === 2 && node.id.startsWith(parent.id));
    assert.ok(children.length > 0, "the children show");
    assert.equal(opened.find((node) => node.id === parent.id).expanded, "true");
    await screenshot(page, "tree-opened");

    // Keyboard: Left closes, Right opens, Right again enters the first child,
    // Left goes back up, Down moves on, Enter selects.
    await page.locator(`[role=treeitem][data-id="${parent.id}"]`).focus();
    await page.keyboard.press("ArrowLeft");
    assert.equal((await visibleTree(page)).find((node) => node.id === parent.id).expanded, "false");
    await page.keyboard.press("ArrowRight");
    assert.equal((await visibleTree(page)).find((node) => node.id === parent.id).expanded, "true");
    await page.keyboard.press("ArrowRight");
    assert.equal(await focusedItem(page), children[0].id);
    await page.keyboard.press("ArrowLeft");
    assert.equal(await focusedItem(page), parent.id);
    await page.keyboard.press("ArrowDown");
    assert.equal(await focusedItem(page), children[0].id);
    await page.keyboard.press("Enter");
    const selected = page.locator("[role=treeitem][aria-selected=true]");
    assert.equal(await selected.count(), 1);
    assert.equal(await selected.getAttribute("data-id"), children[0].id);
    // The grid's caption changes once the selection has reached the grid.
    await page.waitForFunction(
      (id) => document.querySelector("#grid-filter")?.textContent.includes(`(${id})`),
      children[0].id,
    );
    assert.match(await page.locator("#grid-filter").textContent(), new RegExp(`\\(${children[0].id}\\)`));
    // Exactly one item takes part in the Tab order.
    assert.equal(await page.locator("#tree [role=treeitem][tabindex='0']").count(), 1);
  });

  it("filters by name or id as the user types, showing the matches with their parents", async () => {
    const all = await categories(page);
    const deep = all.find((category) => category.id.length === 7);
    const before = await visibleTree(page);
    const filter = page.getByLabel("Filter categories by name or id");
    const cases = [
      // [typed, matches]
      [deep.text.slice(1, -1).toUpperCase(), (category) => category.text.toLowerCase().includes(deep.text.slice(1, -1).toLowerCase())],
      [deep.id.slice(1), (category) => category.id.includes(deep.id.slice(1))],
    ];
    for (const [typed, matches] of cases) {
      await filter.fill(typed);
      const wanted = all.filter(matches).map((category) => category.id);
      const shown = (await visibleTree(page)).map((node) => node.id);
      assert.ok(wanted.includes(deep.id), typed);
      const expected = all.filter((category) => wanted.some((id) => id.startsWith(category.id))).map((category) => category.id);
      assert.deepEqual(shown, expected, `"${typed}": the matches and every category above them, in tree order`);
      assert.match(await page.locator("#tree-filter-status").textContent(), new RegExp(`^${wanted.length} categor`));
    }
    await screenshot(page, "tree-filtered");

    // Choosing a match shows it; clearing the filter brings back the tree as
    // it was, with the chosen category revealed.
    await page.locator(`[role=treeitem][data-id="${deep.id}"] .tree-row`).first().click();
    await page.locator("#grid-filter", { hasText: `(${deep.id})` }).waitFor();
    await filter.fill("no such category");
    assert.deepEqual(await visibleTree(page), []);
    assert.equal(await page.locator("#tree-filter-status").textContent(), 'No category matches "no such category".');
    await filter.press("Escape");
    const after = (await visibleTree(page)).map((node) => node.id);
    assert.ok(before.every((node) => after.includes(node.id)), "the top level is back");
    assert.ok(after.includes(deep.id), "the chosen category is revealed");
    assert.equal(await page.locator(`[role=treeitem][data-id="${deep.id}"]`).getAttribute("aria-selected"), "true");
  });

  it("adds a child under the selected node and a top-level node, both kept after a reload", async () => {
    const parent = await firstParent(page);
    await treeItem(page, parent.title).locator(".tree-row").first().click();
    const childTitle = "E2E child ✓ 新 \"quoted\"";
    await page.getByRole("button", { name: "Add", exact: true }).click();
    await fillDialog(page, { title: childTitle });
    await page.locator("#form-dialog-ok").click();
    const child = treeItem(page, childTitle);
    // The new node is selected once the tree has loaded again.
    await page.getByRole("treeitem", { name: childTitle, exact: true, selected: true }).waitFor();
    assert.equal(await child.getAttribute("aria-selected"), "true", "the new node is selected");
    const childId = await child.getAttribute("data-id");
    assert.equal(childId.length, parent.id.length + 2);
    assert.ok(childId.startsWith(parent.id));

    const topTitle = "E2E top level";
    await page.getByRole("button", { name: "Add top level" }).click();
    await fillDialog(page, { title: topTitle });
    await page.locator("#form-dialog-ok").click();
    await treeItem(page, topTitle).waitFor();
    assert.equal(await treeItem(page, topTitle).getAttribute("aria-level"), "1");
    await screenshot(page, "tree-added");

    await page.reload();
    await treeItem(page, topTitle).waitFor();
    assert.equal(await treeItem(page, childTitle).getAttribute("data-id"), childId, "the child is still there");
  });

  it("refuses an empty title without sending anything", async () => {
    const sent = [];
    const listener = (request) => request.url().includes("TreeData.php") && request.method() === "POST" && sent.push(request);
    page.on("request", listener);
    await page.getByRole("button", { name: "Add top level" }).click();
    const dialog = await fillDialog(page, { title: "   " });
    await page.locator("#form-dialog-ok").click();
    await dialog.getByText("Enter a title.").waitFor();
    await page.keyboard.press("Escape");
    await dialog.waitFor({ state: "hidden" });
    page.off("request", listener);
    assert.equal(sent.length, 0);
  });

  it("deletes a whole branch after a confirmation that counts its nodes", async () => {
    const parent = await firstParent(page);
    const item = page.locator(`[role=treeitem][data-id="${parent.id}"]`);
    const branchSize = (await categories(page)).filter((category) => category.id.startsWith(parent.id)).length;
    assert.ok(branchSize > 1);
    const countBefore = (await visibleTree(page)).length;
    await item.locator(".tree-row").first().click();

    // Cancel deletes nothing.
    await page.getByRole("button", { name: "Delete", exact: true }).click();
    await page.locator("#confirm-dialog[open]").waitFor();
    await screenshot(page, "tree-delete-confirm");
    await page.locator("#confirm-dialog-cancel").click();
    assert.equal(await item.count(), 1);

    await page.getByRole("button", { name: "Delete", exact: true }).click();
    await confirm(page, new RegExp(`This deletes ${branchSize} categories`));
    await item.waitFor({ state: "detached" });
    const remaining = await visibleTree(page);
    assert.ok(remaining.every((node) => !node.id.startsWith(parent.id)), "nothing of the branch is left");
    assert.ok(remaining.length > 0 && remaining.length < countBefore);

    // The Delete key on a leaf asks about one node.
    const leaf = remaining.find((node) => node.expanded === null);
    await page.locator(`[role=treeitem][data-id="${leaf.id}"]`).focus();
    await page.keyboard.press("Delete");
    await confirm(page, /This deletes 1 category\./);
    await page.locator(`[role=treeitem][data-id="${leaf.id}"]`).waitFor({ state: "detached" });

    await page.reload();
    await page.locator("#tree [role=treeitem]").first().waitFor();
    const reloaded = await visibleTree(page);
    assert.ok(reloaded.every((node) => !node.id.startsWith(parent.id) && node.id !== leaf.id));
    assert.deepEqual(app.browser.errors, []);
  });
});

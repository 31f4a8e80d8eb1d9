// Another program holding the database locked: every statement then fails
// at once with "database is locked" and changes nothing, so the page sends
// the request again for a while before it says anything.
import assert from "node:assert/strict";
import { before, describe, it } from "node:test";
import { screenshot } from "./lib/browser.mjs";
import { databaseFile, holdDatabaseLock } from "./lib/database.mjs";
import {
  categories, expectNoticeContaining, fillDialog, formDialog, gridRows, openBranchesAbove, recordPosts, search,
  selectCategory,
} from "./lib/app.mjs";
import { useApp } from "./lib/suite.mjs";

// How long the tests keep the lock after the server first refused a
// request: well inside the page's retry time.
const SHORT_HOLD_MS = 700;

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

const errorNotice = (page) => page.locator("#notice[data-kind=error]:not([hidden])");

const isLockedReply = (response) => response.url().includes("GridData.php") && response.status() === 500;

describe("a database that another program holds locked", () => {
  const app = useApp();
  let page;
  let file;
  before(() => {
    page = app.page;
    file = databaseFile(app.server);
  });

  // Holds the lock until the server has refused a request for SHORT_HOLD_MS
  // and ready() has resolved.
  async function lockBriefly(action, ready = async () => {}) {
    const lock = await holdDatabaseLock(file);
    try {
      const refused = page.waitForResponse(isLockedReply);
      await action();
      await refused;
      const since = Date.now();
      await ready();
      await sleep(Math.max(0, SHORT_HOLD_MS - (Date.now() - since)));
    } finally {
      await lock.release();
    }
  }

  it("saves a product once the lock is gone, showing it as saving and no error", async () => {
    const [row] = await search(page, "", "");
    await page.getByRole("button", { name: `Edit ${row.codeID}` }).click();
    await fillDialog(page, { p_name: "Saved through a lock" });
    const posts = recordPosts(page, "GridData.php");
    await lockBriefly(
      () => page.locator("#form-dialog-ok").click(),
      () => page.locator("#form-dialog-ok.is-busy", { hasText: "Saving…" }).waitFor());
    await formDialog(page).waitFor({ state: "hidden" });
    await expectNoticeContaining(page, "Product saved");
    assert.equal(await errorNotice(page).count(), 0, "no error shown");
    posts.stop();
    assert.ok(posts.length >= 2, `the save was sent again (${posts.length} times)`);
    const [saved] = await search(page, row.codeID, "");
    assert.equal(saved.p_name, "Saved through a lock");
  });

  it("loads a category once the lock is gone, with no error", async () => {
    // A category not read before: one read since the last change is
    // answered from the server's kept reply, lock or not (next test).
    const [shown, unread] = (await categories(page)).filter((category) => category.leaf);
    await selectCategory(page, shown.id);
    await openBranchesAbove(page, unread.id);
    await lockBriefly(
      () => page.locator(`[role=treeitem][data-id="${unread.id}"] .tree-row`).first().click(),
      () => page.locator("#grid-scroll[aria-busy=true]").waitFor());
    const rows = await gridRows(page);
    assert.ok(rows.length > 0 && rows.every((row) => row.p_tid.startsWith(unread.id)));
    assert.equal(await errorNotice(page).count(), 0, "no error shown");
  });

  it("shows a category read before at once while the lock is held", async () => {
    const [first, second] = (await categories(page)).filter((category) => category.leaf);
    const before = await selectCategory(page, first.id);
    await selectCategory(page, second.id);
    const lock = await holdDatabaseLock(file);
    try {
      const replies = [];
      const onReply = (response) => response.url().includes("GridData.php") && replies.push(response.status());
      page.on("response", onReply);
      const rows = await selectCategory(page, first.id);
      page.off("response", onReply);
      assert.deepEqual(rows, before);
      assert.deepEqual(replies, [200], "answered once, from the kept reply");
      assert.equal(await errorNotice(page).count(), 0, "no error shown");
    } finally {
      await lock.release();
    }
  });

  it("says so after the retries and keeps the dialog with what was typed", async () => {
    const [row] = await search(page, "", "");
    await page.getByRole("button", { name: `Edit ${row.codeID}` }).click();
    await fillDialog(page, { p_name: "Typed while locked" });
    const posts = recordPosts(page, "GridData.php");
    const lock = await holdDatabaseLock(file);
    try {
      await page.locator("#form-dialog-ok").click();
      await page.locator("#form-dialog-error:not([hidden])").getByText("Someone else is saving; try again.")
        .waitFor({ timeout: 15_000 });
      posts.stop();
      assert.ok(posts.length >= 4, `tried several times (${posts.length})`);
      assert.equal(await formDialog(page).locator('[name="p_name"]').inputValue(), "Typed while locked");
      assert.equal(await page.locator("#form-dialog-ok").textContent(), "Save", "no longer saving");
      await screenshot(page, "locked-save-refused");
    } finally {
      await lock.release();
    }
    // Once the lock is gone the same dialog saves.
    await page.locator("#form-dialog-ok").click();
    await formDialog(page).waitFor({ state: "hidden" });
    const [saved] = await search(page, row.codeID, "");
    assert.equal(saved.p_name, "Typed while locked");
    assert.deepEqual(app.browser.errors, []);
  });
});

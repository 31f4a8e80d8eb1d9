// Signing in and out, and what the page does when the server session ends.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { screenshot } from "./lib/browser.mjs";
import {
  fillDialog, firstLeafId, formDialog, gridRows, loginForm, mainScreen, openApp, openSignedIn, search, selectCategory, signIn,
  treeItems, waitForGrid,
} from "./lib/app.mjs";
import { BASE_URL, USER } from "./lib/server.mjs";
import { useApp } from "./lib/suite.mjs";

describe("signing in", () => {
  const app = useApp({ signedIn: false });
  let server;
  let browser;
  before(() => ({ server, browser } = app));
  after(() => assert.deepEqual(app.serverEnd, { code: 0, signal: null }, "the server ends cleanly on SIGTERM"));

  it("refuses a wrong password, keeps the form, then accepts the right one", async () => {
    const page = await browser.newPage();
    const posts = [];
    page.on("request", (request) => {
      if (request.url().includes("Login.php") && request.method() === "POST") posts.push(request);
    });
    await openApp(page);
    await loginForm(page).waitFor();
    await screenshot(page, "login-form");

    await signIn(page, USER, "not-the-password");
    await page.getByText("Wrong user name or password").waitFor();
    assert.ok(await loginForm(page).isVisible(), "the form stays");
    assert.equal(await page.getByLabel("User name").inputValue(), USER, "the user name is kept");
    await screenshot(page, "login-refused");

    await signIn(page);
    await mainScreen(page).waitFor();
    assert.equal(await page.locator("#user-name").textContent(), USER);
    assert.ok((await treeItems(page).count()) > 0, "the tree is loaded");

    // Credentials travel in the body, never in the address.
    assert.equal(posts.length, 2);
    for (const request of posts) {
      assert.doesNotMatch(request.url(), /passw|username/);
      assert.match(request.postData(), /username=.*&passw=/);
    }
    assert.deepEqual(browser.errors, []);
  });

  it("says at the form when the server holds back a user's sign-ins", async () => {
    const page = await browser.newPage();
    await openApp(page);
    const errorPage = (message) => `<!DOCTYPE html><html><head><title>Vintrel</title></head><body>
      <h1>429 Too Many Requests</h1><p>${message}</p><p><a href="/$/start">Start Vintrel again</a></p></body></html>`;
    const cases = [
      // [reply body, Retry-After, what the form says]
      [errorPage("Too many failed sign-ins for this user; try again in 15 minutes."), "900",
        "Too many failed sign-ins for this user; try again in 15 minutes."],
      ["", "61", "Too many failed sign-ins for this user; try again in 2 minutes."],
    ];
    for (const [body, retryAfter, said] of cases) {
      await page.route("**/Login.php", (route) => (route.request().method() === "POST"
        ? route.fulfill({ status: 429, headers: { "Retry-After": retryAfter }, contentType: "text/html; charset=utf-8", body })
        : route.continue()));
      await signIn(page, USER, "guessed");
      await page.locator("#login-error", { hasText: said }).waitFor();
      assert.ok(await loginForm(page).isVisible(), "the form stays");
      await page.unroute("**/Login.php");
    }
    await screenshot(page, "login-held-back");
    assert.equal(await page.locator("#notice").isVisible(), false, "said at the form, not in a notice");
  });

  it("stays signed in across a reload of the page", async () => {
    const page = await browser.newPage();
    await openSignedIn(page);
    await page.reload();
    await mainScreen(page).waitFor();
    assert.equal(await page.locator("#user-name").textContent(), USER);
    // A new browser session starts signed out.
    const other = await browser.newPage();
    await openApp(other);
    assert.ok(await loginForm(other).isVisible());
  });

  it("lands on the sign-in form after a restart through /$/start and after signing out", async () => {
    const page = await browser.newPage();
    await openSignedIn(page);
    await openApp(page, "/$/start");
    assert.ok(await loginForm(page).isVisible(), "/$/start ends the session");

    await signIn(page);
    await mainScreen(page).waitFor();
    await page.getByRole("button", { name: "Sign out" }).click();
    await loginForm(page).waitFor();
    // The old session is gone: signing in again is needed for the tree.
    const reply = await page.evaluate(async () => (await fetch("TreeData.php", { credentials: "same-origin" })).status);
    assert.equal(reply, 403);
  });

  it("starts a new session and says why when the server forgot the old one", async () => {
    const page = await browser.newPage();
    await openSignedIn(page);
    await server.restart();
    await page.getByRole("button", { name: "Refresh" }).click();
    await loginForm(page).waitFor();
    assert.match(await page.locator("#login-reason").textContent(), /no longer valid/i);
    await screenshot(page, "login-after-server-restart");
    await signIn(page);
    await mainScreen(page).waitFor();
    assert.equal(new URL(page.url()).href, BASE_URL + "/");
  });

  it("returns to the same view, and to the dialog with what was typed, after signing in again", async () => {
    const page = await browser.newPage();
    await openSignedIn(page);
    const view = async () => {
      await waitForGrid(page);
      return {
        heading: await page.locator("#grid-filter").textContent(),
        info: await page.locator("#page-info").textContent(),
        size: await page.getByLabel("Rows per page").inputValue(),
        code: await page.getByLabel("Code starts with").inputValue(),
        codes: (await gridRows(page)).map((row) => row.codeID),
      };
    };
    const signInAgain = async (reason) => {
      await loginForm(page).waitFor();
      assert.match(await page.locator("#login-reason").textContent(), reason);
      await signIn(page);
      await mainScreen(page).waitFor();
    };

    // A search on its third page of 20, and the edit dialog half typed
    // when the server restarts: saving meets the ended session.
    await page.getByLabel("Rows per page").selectOption("20");
    await search(page, "P00", "");
    for (const number of [2, 3]) {
      await page.getByRole("button", { name: "Next ›" }).click();
      await page.locator("#page-info", { hasText: `Page ${number} ` }).waitFor();
    }
    const searched = await view();
    const [row] = await gridRows(page);
    await page.getByRole("button", { name: `Edit ${row.codeID}` }).click();
    await fillDialog(page, { p_name: "Typed before the restart" });
    await server.restart();
    await page.locator("#form-dialog-ok").click();
    await signInAgain(/no longer valid/i);
    await formDialog(page).waitFor();
    assert.equal(await page.locator("#form-dialog-title").textContent(), `Edit product ${row.codeID}`);
    assert.equal(await formDialog(page).locator('[name="p_name"]').inputValue(), "Typed before the restart");
    assert.deepEqual(await view(), searched);
    await screenshot(page, "view-after-new-sign-in");
    await page.locator("#form-dialog-ok").click();
    await formDialog(page).waitFor({ state: "hidden" });
    const [saved] = await search(page, row.codeID, "");
    assert.equal(saved.p_name, "Typed before the restart");

    // A category's second page when the session is gone (as after a
    // time-out): the next page asked for is the one shown after signing in.
    await page.getByLabel("Rows per page").selectOption("10");
    const leaf = await firstLeafId(page);
    assert.equal((await selectCategory(page, leaf)).length, 10);
    await browser.context.clearCookies();
    await page.getByRole("button", { name: "Next ›" }).click();
    await signInAgain(/session has ended/i);
    const shown = await view();
    assert.match(shown.heading, new RegExp(`\\(${leaf}\\)$`));
    assert.match(shown.info, /^Page 2 · rows 11–/);
    assert.equal(shown.size, "10");
    assert.equal(await page.locator(`#tree [role=treeitem][data-id="${leaf}"]`).getAttribute("aria-selected"), "true");

    // Signing out forgets the view.
    await page.getByRole("button", { name: "Sign out" }).click();
    await signInAgain(/^$/);
    assert.equal(await page.locator("#grid-filter").textContent(), "Select a category, or search by code and name.");
  });

  it("starts a new session when the browser lost its session cookie", async () => {
    const page = await browser.newPage();
    await openSignedIn(page);
    // Without the cookie the server answers a document with its start page.
    await browser.context.clearCookies();
    await page.getByRole("button", { name: "Refresh" }).click();
    await loginForm(page).waitFor();
    assert.match(await page.locator("#login-reason").textContent(), /session has ended/i);
    await signIn(page);
    await mainScreen(page).waitFor();
  });

  it("shows the sign-in form when a document answers 403, and server errors as plain text", async () => {
    const page = await browser.newPage();
    await openApp(page);
    // The page's own client against the real server, while signed out.
    const gate = await page.evaluate(async () => {
      const api = await import("/js/api.js");
      try {
        await api.loadTree();
        return null;
      } catch (error) {
        return { kind: error.kind, detail: error.detail };
      }
    });
    assert.deepEqual(gate, { kind: "login", detail: "Login required." });

    await signIn(page);
    await mainScreen(page).waitFor();
    const error = await page.evaluate(async () => {
      const api = await import("/js/api.js");
      try {
        await api.loadProductPage({ by: "type", typeId: "A" }, "x<b>", 10);
        return null;
      } catch (failure) {
        return { kind: failure.kind, title: failure.title, detail: failure.detail };
      }
    });
    assert.equal(error.kind, "error");
    assert.equal(error.title, "Application Error");
    assert.match(error.detail, /'x<b>' is not a valid integer value/);
  });
});

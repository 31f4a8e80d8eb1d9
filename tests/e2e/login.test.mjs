// Signing in and out, and what the page does when the server session ends.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { screenshot } from "./lib/browser.mjs";
import { loginForm, mainScreen, openApp, openSignedIn, signIn, treeItems } from "./lib/app.mjs";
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

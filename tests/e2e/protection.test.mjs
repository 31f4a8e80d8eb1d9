// The browser's protections: the front end works under its content security
// policy, no page of another origin can frame it, and a link on another
// site cannot change data with the signed-in user's cookie.
import assert from "node:assert/strict";
import http from "node:http";
import { after, before, describe, it } from "node:test";
import {
  confirm, fillDialog, mainScreen, openApp, search, selectCategory, signIn, treeItems, visibleTree,
} from "./lib/app.mjs";
import { BASE_URL } from "./lib/server.mjs";
import { useApp } from "./lib/suite.mjs";

// The console lines by which Chromium reports what a policy refused.
function recordPolicyReports(page) {
  const reports = [];
  page.on("console", (message) => {
    if (/Content.Security.Policy|frame-ancestors|X-Frame-Options/i.test(message.text())) reports.push(message.text());
  });
  return reports;
}

// A site of another origin ("localhost" is another site than 127.0.0.1):
// each address answers the page given for it.
async function startOtherSite(pages) {
  const server = http.createServer((request, response) => {
    const body = pages[request.url];
    response.writeHead(body ? 200 : 404, { "Content-Type": "text/html; charset=utf-8" });
    response.end(body ?? "");
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  return {
    origin: `http://localhost:${server.address().port}`,
    close: () => new Promise((resolve) => server.close(resolve)),
  };
}

describe("browser protections", () => {
  const app = useApp({ signedIn: false });
  let browser;
  let other;
  before(async () => {
    ({ browser } = app);
    other = await startOtherSite({
      // Frames the app, and (to show that a frame of this site does load)
      // a page of its own; each frame marks the page when it has loaded.
      "/frames": `<!doctype html><title>Other site</title>
        <iframe id="app" src="${BASE_URL}/" onload="document.body.dataset.app = 'loaded'"></iframe>
        <iframe id="own" src="/inner" onload="document.body.dataset.own = 'loaded'"></iframe>`,
      "/inner": "<!doctype html><title>Inner</title><p id=inner>Inner page</p>",
      "/link": `<!doctype html><title>Prize</title>
        <a id="delete" href="${BASE_URL}/GridData.php?Action=delete&amp;id=P00001">Win a prize</a>
        <a id="read" href="${BASE_URL}/GridData.php?Action=Q_DN&amp;id=P00001&amp;p_name=">Show the prize</a>`,
    });
  });
  after(() => other?.close());

  it("signs in, browses, edits and deletes with the policy on, and the browser refuses nothing", async () => {
    const page = await browser.newPage();
    const reports = recordPolicyReports(page);
    const pageReplies = [];
    page.on("response", (response) => response.request().resourceType() === "document" && pageReplies.push(response));

    await openApp(page);
    await signIn(page);
    await mainScreen(page).waitFor();
    await treeItems(page).first().waitFor();

    // Browse: a category's products.
    const [category] = await visibleTree(page);
    assert.ok((await selectCategory(page, category.id)).length > 0);

    // Edit a product.
    const [row] = await search(page, "P00002", "");
    await page.getByRole("button", { name: `Edit ${row.codeID}` }).click();
    await fillDialog(page, { p_name: "Renamed under the policy" });
    await page.locator("#form-dialog-ok").click();
    await page.locator("#form-dialog").waitFor({ state: "hidden" });
    assert.equal((await search(page, "P00002", ""))[0].p_name, "Renamed under the policy");

    // Delete it.
    await page.getByRole("button", { name: `Delete ${row.codeID}` }).click();
    await confirm(page, /P00002/);
    await page.getByText("No products found.").waitFor();

    // An error page (built-in style) shown as a page of its own.
    await page.goto(`${BASE_URL}/$/`);
    await page.getByText("Application main form is not defined").waitFor();

    assert.ok(pageReplies.length >= 3, "the start page, the session check's form post and the error page");
    for (const reply of pageReplies) {
      assert.match((await reply.allHeaders())["content-security-policy"] ?? "", /frame-ancestors 'none'/, reply.url());
    }
    assert.deepEqual(reports, []);
    assert.deepEqual(browser.errors, []);
  });

  it("cannot be framed by a page of another origin", async () => {
    const page = await browser.newPage();
    const reports = recordPolicyReports(page);
    await page.goto(`${other.origin}/frames`);
    await page.locator("body[data-app=loaded][data-own=loaded]").waitFor();

    const own = await page.locator("#own").contentFrame();
    assert.equal(await own.locator("#inner").textContent(), "Inner page", "a frame the policy allows shows its page");
    const framed = page.frames().find((frame) => frame.parentFrame() && frame.url().startsWith(BASE_URL));
    if (framed) assert.equal(await framed.locator("body").textContent(), "", "nothing of the app is shown");
    assert.ok(reports.some((text) => /frame-ancestors 'none'/.test(text)), `refusal reported: ${reports.join("\n")}`);
  });

  it("refuses a change that a link on another site asks for, but follows a link that only reads", async () => {
    const page = await browser.newPage();
    await openApp(page);
    await signIn(page);
    await mainScreen(page).waitFor();
    assert.equal((await search(page, "P00001", "")).length, 1);

    await page.goto(`${other.origin}/link`);
    const [refused] = await Promise.all([page.waitForNavigation(), page.locator("#delete").click()]);
    assert.equal(refused.status(), 403);
    await page.getByText("Cross-site request refused.").waitFor();

    await page.goto(`${other.origin}/link`);
    const [read] = await Promise.all([page.waitForNavigation(), page.locator("#read").click()]);
    assert.equal(read.status(), 200);
    assert.match(await read.text(), /"codeID":"P00001"/, "the product is still there");
  });
});

// One browser and one real server per test file: registers the before and
// after hooks of the enclosing describe() and hands the parts to the tests.
import { after, afterEach, before } from "node:test";
import { launchBrowser } from "./browser.mjs";
import { openSignedIn } from "./app.mjs";
import { startServer } from "./server.mjs";

// Options: signedIn (open a page and sign in before the first test),
// width and height of the window. After the run, app.serverEnd holds how the
// server ended on SIGTERM.
export function useApp({ signedIn = true, width, height } = {}) {
  const app = { server: null, browser: null, page: null, serverEnd: null };
  before(async () => {
    app.server = await startServer();
    app.browser = await launchBrowser({ width, height });
    if (signedIn) {
      app.page = await app.browser.newPage();
      await openSignedIn(app.page);
    }
  });
  // A test that failed with a dialog open must not block the next one.
  afterEach(async () => {
    for (const page of app.browser?.context.pages() ?? []) {
      await page.evaluate(() => document.querySelectorAll("dialog[open]").forEach((dialog) => dialog.close())).catch(() => {});
    }
  });
  after(async () => {
    await app.browser?.close();
    if (app.server) {
      app.serverEnd = await app.server.stop();
      await app.server.dispose();
    }
  });
  return app;
}

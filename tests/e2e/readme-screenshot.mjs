// Makes docs/screenshot.png, the README's picture of the front end, on a
// fresh demo database: a filtered tree, a category's products and an
// export just done. Not a test; run in a private network namespace:
//   unshare -rn sh -c 'ip link set lo up; VINTREL_BUILD=build node tests/e2e/readme-screenshot.mjs'
import path from "node:path";
import { fileURLToPath } from "node:url";
import { openSignedIn, selectCategory } from "./lib/app.mjs";
import { launchBrowser } from "./lib/browser.mjs";
import { startServer } from "./lib/server.mjs";

const target = path.join(path.dirname(fileURLToPath(import.meta.url)), "..", "..", "docs", "screenshot.png");
const server = await startServer();
const browser = await launchBrowser({ width: 1280, height: 800 });
try {
  const page = await browser.newPage();
  await openSignedIn(page);
  await selectCategory(page, "A10");
  await page.getByLabel("Filter categories by name or id").fill("fr");
  const download = page.waitForEvent("download");
  await page.getByRole("button", { name: "Export CSV" }).click();
  await download;
  await page.locator("#export-status", { hasText: "Exported" }).waitFor();
  await page.locator("#grid-body tr").first().click();
  await page.screenshot({ path: target });
  console.log(`wrote ${target}`);
} finally {
  await browser.close();
  await server.dispose();
}

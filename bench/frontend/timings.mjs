// The timings of bench/frontend/run: see there. Each round opens a new tab
// (a new session) and times each step inside the page, from the user's
// action to the first frame after the result is on screen (frames come
// every 16.7 ms, which bounds the resolution).
import { spawnSync } from "node:child_process";
import path from "node:path";
import { launchBrowser } from "../../tests/e2e/lib/browser.mjs";
import { BASE_URL, PASSWORD, USER, TestServer } from "../../tests/e2e/lib/server.mjs";

const ROUNDS = Number(process.env.ROUNDS || 5);
const WIDE_NODE = "A11";
const WIDE_CHILDREN = 1000;
const CATEGORY = "A01";
const FILTER_TEXT = "0305";

function run(program, args) {
  const result = spawnSync(program, args, { encoding: "utf8" });
  if (result.status !== 0) throw new Error(`${program} failed: ${result.stderr || result.error}`);
}

// The benchmark catalogue, and a top-level category whose children are
// numbered with two letters or digits (two digits allow only 99).
function makeCatalogue(server) {
  const file = path.join(server.workDir, "DataBase", "Mydata.db3");
  run(path.join(server.build, "bench", "vintrel-make-bench-db"), [file, "--products", "100000", "--tree", "10,10,4"]);
  run("sqlite3", [file, `
    insert into Tree values('${WIDE_NODE}', 'Wide category');
    with recursive n(i) as (select 0 union all select i + 1 from n where i < ${WIDE_CHILDREN - 1})
    insert into Tree select '${WIDE_NODE}' || substr('0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ', i / 36 + 1, 1)
      || substr('0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ', i % 36 + 1, 1), 'Wide child ' || i from n;`]);
  const count = spawnSync("sqlite3", [file, "select count(*) from Tree"], { encoding: "utf8" }).stdout.trim();
  return Number(count);
}

// In the page: waits until ready() holds, then for one more frame, and
// returns performance.now() at that frame.
const PAGE_HELPERS = `
  window.__frame = () => new Promise((resolve) => requestAnimationFrame(() => resolve()));
  window.__until = async (ready) => {
    while (!ready()) await window.__frame();
    await window.__frame();
    return performance.now();
  };
`;

async function signInTimed(page) {
  await page.goto(BASE_URL + "/");
  await page.locator("#login-screen:not([hidden])").waitFor();
  await page.evaluate(PAGE_HELPERS);
  await page.getByLabel("User name").fill(USER);
  await page.getByLabel("Password").fill(PASSWORD);
  return page.evaluate(async () => {
    performance.clearResourceTimings();
    const start = performance.now();
    document.getElementById("login-submit").click();
    const end = await window.__until(() => !document.getElementById("main-screen").hidden
      && document.getElementById("tree").getAttribute("aria-busy") !== "true"
      && document.querySelector("#tree [role=treeitem]") !== null);
    // The server's share: the sign-in (with its password hash check) and the tree.
    const took = (name) => performance.getEntriesByType("resource")
      .filter((entry) => entry.name.includes(name))
      .reduce((sum, entry) => sum + entry.duration, 0);
    return { ms: end - start, login: took("Login.php"), tree: took("TreeData.php") };
  });
}

const expandTimed = (page) => page.evaluate(async (id) => {
  const toggle = document.querySelector(`#tree [role=treeitem][data-id="${id}"] .tree-toggle`);
  const start = performance.now();
  toggle.click();
  const end = await window.__until(() => {
    const child = document.querySelector(`#tree [role=treeitem][data-id="${id}00"]`);
    return child !== null && child.checkVisibility();
  });
  return end - start;
}, WIDE_NODE);

const chooseTimed = (page) => page.evaluate(async (id) => {
  const row = document.querySelector(`#tree [role=treeitem][data-id="${id}"] .tree-row`);
  const start = performance.now();
  row.click();
  const end = await window.__until(() => document.getElementById("grid-filter").textContent.endsWith(`(${id})`)
    && document.getElementById("grid-scroll").getAttribute("aria-busy") === "false"
    && document.querySelectorAll("#grid-body tr").length > 0);
  return end - start;
}, CATEGORY);

// One keystroke that completes the filter text: the categories that match
// and their parents are shown.
const filterTimed = (page) => page.evaluate(async (text) => {
  const box = document.getElementById("tree-filter");
  if (!box) return NaN;
  box.value = text.slice(0, -1);
  box.dispatchEvent(new Event("input", { bubbles: true }));
  await window.__frame();
  const start = performance.now();
  box.value = text;
  box.dispatchEvent(new Event("input", { bubbles: true }));
  const end = await window.__until(() => {
    const match = document.querySelector(`#tree [role=treeitem][data-id="A${text}"]`);
    return match !== null && match.checkVisibility() && document.getElementById("tree-filter-status").textContent !== "";
  });
  box.value = "";
  box.dispatchEvent(new Event("input", { bubbles: true }));
  return end - start;
}, FILTER_TEXT);

// Exports every product; also the longest time between two frames
// meanwhile (how long the page stood still at worst).
const exportTimed = (page) => page.evaluate(async () => {
  document.getElementById("search-code").value = "";
  document.getElementById("search-name").value = "";
  document.getElementById("search-submit").click();
  await window.__until(() => document.getElementById("grid-filter").textContent === "All products"
    && document.getElementById("grid-scroll").getAttribute("aria-busy") === "false");
  let longest = 0;
  let last = performance.now();
  let watching = true;
  const watch = (now) => {
    longest = Math.max(longest, now - last);
    last = now;
    if (watching) requestAnimationFrame(watch);
  };
  requestAnimationFrame(watch);
  const start = performance.now();
  document.getElementById("grid-export").click();
  const end = await window.__until(() => document.getElementById("export-status").textContent.startsWith("Exported"));
  watching = false;
  return { ms: end - start, longestFrameGap: longest };
});

// The longest time between two frames over a while with nothing to do:
// what the machine's load alone costs, beside the export's figure.
const idleFrameGap = (page) => page.evaluate(async () => {
  let longest = 0;
  let last = performance.now();
  const end = last + 3000;
  while (performance.now() < end) {
    await window.__frame();
    const now = performance.now();
    longest = Math.max(longest, now - last);
    last = now;
  }
  return longest;
});

function summary(values) {
  const sorted = values.filter(Number.isFinite).sort((a, b) => a - b);
  if (!sorted.length) return "n/a";
  const median = sorted[Math.floor(sorted.length / 2)];
  return `median ${median.toFixed(0)} ms (min ${sorted[0].toFixed(0)}, max ${sorted.at(-1).toFixed(0)})`;
}

const server = new TestServer();
server.makeDatabase();
const nodes = makeCatalogue(server);
await server.start();
const browser = await launchBrowser();
const steps = { signIn: [], loginRequest: [], treeRequest: [], idleGap: [], expand: [], choose: [], filter: [], exportAll: [], exportGap: [] };
try {
  for (let round = 0; round < ROUNDS; round++) {
    const page = await browser.newPage();
    page.setDefaultTimeout(120_000);
    const signedIn = await signInTimed(page);
    steps.signIn.push(signedIn.ms);
    steps.loginRequest.push(signedIn.login);
    steps.treeRequest.push(signedIn.tree);
    steps.expand.push(await expandTimed(page));
    steps.choose.push(await chooseTimed(page));
    steps.filter.push(await filterTimed(page));
    steps.idleGap.push(await idleFrameGap(page));
    const exported = await exportTimed(page);
    steps.exportAll.push(exported.ms);
    steps.exportGap.push(exported.longestFrameGap);
  }
} finally {
  await browser.close();
  await server.dispose();
}
console.log(`Front end on ${nodes.toLocaleString("en-US")} categories and 100,000 products, ${ROUNDS} rounds:`);
console.log(`  sign in to a usable tree               ${summary(steps.signIn)}`);
console.log(`    of which the sign-in requests         ${summary(steps.loginRequest)}`);
console.log(`    and the tree request                 ${summary(steps.treeRequest)}`);
console.log(`  expand a category of ${WIDE_CHILDREN} children       ${summary(steps.expand)}`);
console.log(`  choose a category (${CATEGORY}, first page)   ${summary(steps.choose)}`);
console.log(`  filter the tree ("${FILTER_TEXT}", last key)     ${summary(steps.filter)}`);
console.log(`  export all 100,000 products as CSV     ${summary(steps.exportAll)}`);
console.log(`    longest time between frames meanwhile ${summary(steps.exportGap)}`);
console.log(`    (the same over 3 s with nothing to do ${summary(steps.idleGap)})`);

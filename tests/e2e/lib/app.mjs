// What a user does with the front end, in the words of the page: helpers
// that find things by role and visible text, as a person would.
import assert from "node:assert/strict";
import { BASE_URL, PASSWORD, USER } from "./server.mjs";

// Loads "/" (the session start exchange runs first) and waits until the
// page has decided between the sign-in form and the main screen.
export async function openApp(page, address = "/") {
  await page.goto(BASE_URL + address);
  await page.locator("#login-screen:not([hidden]), #main-screen:not([hidden])").waitFor();
}

export function loginForm(page) {
  return page.locator("#login-screen:not([hidden])");
}

export function mainScreen(page) {
  return page.locator("#main-screen:not([hidden])");
}

export async function signIn(page, user = USER, password = PASSWORD) {
  await page.getByLabel("User name").fill(user);
  await page.getByLabel("Password").fill(password);
  await page.getByRole("button", { name: "Sign in" }).click();
}

export async function openSignedIn(page) {
  await openApp(page);
  await signIn(page);
  await mainScreen(page).waitFor();
  await treeItems(page).first().waitFor();
}

export function treeItems(page) {
  return page.getByRole("tree").getByRole("treeitem");
}

export function treeItem(page, title) {
  return page.getByRole("treeitem", { name: title, exact: true });
}

// The tree as the user sees it: [{id, title, level, expanded}] of the
// visible items, top to bottom.
export async function visibleTree(page) {
  return page.locator("#tree [role=treeitem]").evaluateAll((items) =>
    items
      .filter((item) => item.checkVisibility())
      .map((item) => ({
        id: item.dataset.id,
        title: item.querySelector(".tree-label").textContent,
        level: Number(item.getAttribute("aria-level")),
        expanded: item.getAttribute("aria-expanded"),
      })));
}

export async function waitForGrid(page) {
  await page.locator("#grid-scroll[aria-busy=false]").waitFor();
}

// Rows of the product grid as objects keyed by column name.
export async function gridRows(page) {
  await waitForGrid(page);
  return page.locator("#grid").evaluate((table) => {
    if (table.hidden) return [];
    const names = [...table.querySelectorAll("thead th")].slice(1).map((th) => th.title);
    return [...table.querySelectorAll("tbody tr")].map((tr) => {
      const cells = [...tr.children].slice(1);
      return Object.fromEntries(names.map((name, i) => [name, cells[i].textContent]));
    });
  });
}

export async function search(page, code, name) {
  await page.getByLabel("Code starts with").fill(code);
  await page.getByLabel("Name starts with").fill(name);
  await page.getByRole("button", { name: "Search", exact: true }).click();
  return gridRows(page);
}

export function notice(page) {
  return page.locator("#notice:not([hidden])");
}

export async function expectNoticeContaining(page, text) {
  await notice(page).waitFor();
  const shown = await notice(page).textContent();
  assert.ok(shown.includes(text), `notice "${shown}" should contain "${text}"`);
}

// Fills the open form dialog: values by field name (a product's column).
export async function fillDialog(page, values) {
  const dialog = page.locator("#form-dialog[open]");
  await dialog.waitFor();
  for (const [name, value] of Object.entries(values)) {
    await dialog.locator(`input[name="${name}"]`).fill(value);
  }
  return dialog;
}

export async function confirm(page, expectedText) {
  const dialog = page.locator("#confirm-dialog[open]");
  await dialog.waitFor();
  if (expectedText) assert.match(await dialog.textContent(), expectedText);
  await dialog.locator("#confirm-dialog-ok").click();
  await dialog.waitFor({ state: "hidden" });
}

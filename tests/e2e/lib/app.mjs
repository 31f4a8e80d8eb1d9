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

// Every category as the server sends it, in tree order: [{id, text, leaf}]
// (the page draws a branch's items only once it is opened).
export async function categories(page) {
  return page.evaluate(async () => {
    const flat = [];
    const walk = (nodes) => {
      for (const node of nodes ?? []) {
        flat.push({ id: node.id, text: node.text, leaf: !node.children?.length });
        walk(node.children);
      }
    };
    walk(await (await fetch("TreeData.php", { credentials: "same-origin" })).json());
    return flat;
  });
}

export async function firstLeafId(page) {
  return (await categories(page)).find((category) => category.leaf).id;
}

// Opens the branches above the category with this id.
export async function openBranchesAbove(page, id) {
  for (let length = 3; length < id.length; length += 2) {
    const branch = page.locator(`[role=treeitem][data-id="${id.slice(0, length)}"]`);
    if ((await branch.getAttribute("aria-expanded")) === "false") await branch.locator(".tree-toggle").first().click();
  }
}

// Opens the branches above the category with this id, then clicks it.
export async function selectCategory(page, id) {
  await openBranchesAbove(page, id);
  await page.locator(`[role=treeitem][data-id="${id}"] .tree-row`).first().click();
  return gridRows(page);
}

export async function waitForGrid(page) {
  await page.locator("#grid-scroll[aria-busy=false]").waitFor();
}

// Rows of the product grid as objects keyed by column name, each value as
// the server sent it (cells show numbers and categories in a friendlier form).
export async function gridRows(page) {
  await waitForGrid(page);
  return page.locator("#grid").evaluate((table) => {
    if (table.hidden) return [];
    return [...table.querySelectorAll("tbody tr")].map((tr) =>
      Object.fromEntries([...tr.querySelectorAll("td[data-column]")].map((td) => [td.dataset.column, td.dataset.value])));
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
  await page.locator("#notice:not([hidden])", { hasText: text }).waitFor();
}

export function formDialog(page) {
  return page.locator("#form-dialog[open]");
}

// Fills the open form dialog: values by field name (a product's column);
// a picker is set to the option with that value.
export async function fillDialog(page, values) {
  const dialog = formDialog(page);
  await dialog.waitFor();
  for (const [name, value] of Object.entries(values)) {
    const field = dialog.locator(`[name="${name}"]`);
    if ((await field.evaluate((node) => node.tagName)) === "SELECT") await field.selectOption(value);
    else await field.fill(value);
  }
  return dialog;
}

// The message shown beside one field of the open form dialog ("" if none).
export async function fieldError(page, name) {
  const field = formDialog(page).locator(`[name="${name}"]`);
  if ((await field.getAttribute("aria-invalid")) !== "true") return "";
  return (await formDialog(page).locator(`#${await field.getAttribute("aria-errormessage")}`).textContent()).trim();
}

// Collects the change requests (POST) the page sends to a document.
export function recordPosts(page, document) {
  const posts = [];
  const listener = (request) => request.method() === "POST" && request.url().includes(document) && posts.push(request);
  page.on("request", listener);
  posts.stop = () => page.off("request", listener);
  return posts;
}

export async function confirm(page, expectedText) {
  const dialog = page.locator("#confirm-dialog[open]");
  await dialog.waitFor();
  if (expectedText) assert.match(await dialog.textContent(), expectedText);
  await dialog.locator("#confirm-dialog-ok").click();
  await dialog.waitFor({ state: "hidden" });
}

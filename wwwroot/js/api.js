// Talks to the server's documents. Every call resolves to the reply's
// text or rejects with a ServerError whose kind tells the caller what to do:
//   "session"  the server session is gone (timed out, invalid, or replaced);
//              the page must start a new one by loading "/"
//   "login"    the session is not logged in (status 403)
//   "error"    the server reported an error; title and message are readable
//   "network"  the server could not be reached
// A request that finds the database locked is sent again for a while
// (lockRetry.js) before it rejects.
import { readErrorPage } from "./errorPage.js";
import { DATABASE_LOCKED, retryWhileLocked } from "./lockRetry.js";

export class ServerError extends Error {
  constructor(kind, title, message, status = 0) {
    super(message ? `${title}: ${message}` : title);
    this.name = "ServerError";
    this.kind = kind;
    this.title = title;
    this.detail = message;
    this.status = status;
  }
}

// The server's documents, as its route table names them.
const LOGIN = "Login.php";
const TREE = "TreeData.php";
const GRID = "GridData.php";
const HISTORY = "History.php";

// The text the grid document answers a successful change with.
export const CHANGE_DONE = "完成！";

async function requestOnce(document, fields, method) {
  const body = new URLSearchParams(fields);
  let url = document;
  const init = { method, credentials: "same-origin", cache: "no-store" };
  if (method === "GET") {
    const query = body.toString();
    if (query) url += "?" + query;
  } else {
    // Credentials and row values travel in the body, never in the address.
    init.body = body;
  }
  let reply;
  let text;
  try {
    reply = await fetch(url, init);
    text = await reply.text();
  } catch (cause) {
    throw new ServerError("network", "The server cannot be reached", "Check that it is running, then try again.");
  }
  const failure = replyFailure(reply.status, text, reply.headers.get("Retry-After"));
  if (failure) throw failure;
  return text;
}

// What a document's reply means when it is no answer (null when it is).
export function replyFailure(status, text, retryAfter) {
  if (status < 200 || status > 299) return errorFromReply(status, text, retryAfter);
  // None of the documents answers with HTML; a page here is the server's
  // session start page, which means our session cookie was not recognised.
  if (text.trimStart().startsWith("<")) {
    return new ServerError("session", "Your session has ended", "A new session was started.");
  }
  return null;
}

// A statement that found the database locked changed nothing: every
// request, loads and changes alike, is sent again for a while.
export function isDatabaseLocked(error) {
  return error instanceof ServerError && error.kind === "error" && DATABASE_LOCKED.test(error.detail || "");
}

async function request(document, fields, method) {
  return retryWhileLocked(() => requestOnce(document, fields, method), { isLocked: isDatabaseLocked });
}

// Minutes until a time given as Retry-After (seconds or an HTTP date).
function minutesUntil(retryAfter) {
  const seconds = /^\d+$/.test(retryAfter ?? "")
    ? Number(retryAfter)
    : (Date.parse(retryAfter ?? "") - Date.now()) / 1000;
  return Number.isFinite(seconds) ? Math.max(1, Math.ceil(seconds / 60)) : 0;
}

// The sign-in brake's reply: the page's own sentence, else one built from
// Retry-After that says the same.
function tooManySignIns(page, retryAfter) {
  const said = page.message.match(/Too many failed sign-ins[^.]*\./);
  if (said) return said[0];
  const minutes = minutesUntil(retryAfter);
  const wait = minutes ? `try again in ${minutes} minute${minutes === 1 ? "" : "s"}` : "try again later";
  return `Too many failed sign-ins for this user; ${wait}.`;
}

// The sentence of a JSON error answer ({"error":"..."}), or null when the
// reply is no such answer (the server's error pages are HTML).
function jsonErrorText(text) {
  if (!text.trimStart().startsWith("{")) return null;
  try {
    const answer = JSON.parse(text);
    return typeof answer?.error === "string" ? answer.error : null;
  } catch {
    return null;
  }
}

const REFUSAL_TITLES = { 400: "The request was refused", 403: "The request was refused", 404: "Not found", 409: "Not done" };

function errorFromReply(status, html, retryAfter) {
  // History.php says what went wrong as JSON; the login gate and the
  // session's end stay pages, read below.
  const said = jsonErrorText(html);
  if (said !== null) return new ServerError("error", REFUSAL_TITLES[status] ?? `Server error ${status}`, said, status);
  const page = readErrorPage(html);
  if (status === 429) return new ServerError("error", "Too many failed sign-ins", tooManySignIns(page, retryAfter), status);
  if (/Application time-out/i.test(page.title) || /Application time-out/i.test(page.text)) {
    return new ServerError("session", "Your session timed out", "Please sign in again.");
  }
  if (/Session is invalid/i.test(page.title) || /Session is invalid/i.test(page.text)) {
    return new ServerError("session", "Your session is no longer valid", "The server may have been restarted. Please sign in again.");
  }
  if (status === 403) {
    return new ServerError("login", "Please sign in", page.message || "Login required.", status);
  }
  const title = page.title || `Server error ${status}`;
  return new ServerError("error", title, page.message, status);
}

export async function isLoggedIn() {
  const text = await request(LOGIN, { iflogin: "1" }, "GET");
  return text.startsWith("1");
}

export async function logIn(userName, password) {
  const text = await request(LOGIN, { username: userName, passw: password }, "POST");
  return text === "1";
}

export async function loadTree() {
  const text = await request(TREE, {}, "GET");
  try {
    return JSON.parse(text);
  } catch {
    throw new ServerError("error", "The categories could not be read", "The server sent data that is not valid JSON.");
  }
}

// parentId "A" adds a top-level node. Resolves to the new node's id.
export async function addTreeNode(parentId, title) {
  const text = await request(TREE, { Action: "Add", ID: parentId, Title: title }, "POST");
  return text.trim();
}

export async function deleteTreeNode(id) {
  await request(TREE, { Action: "Del", ID: id }, "POST");
}

// query is {by: "type", typeId} or {by: "codeName", code, name}.
function gridQueryFields(query, page, rows) {
  const fields = query.by === "type"
    ? { Action: "Q_ID", id: query.typeId }
    : { Action: "Q_DN", id: query.code, p_name: query.name };
  fields.page = String(page);
  fields.rows = String(rows);
  return fields;
}

// Resolves to the rows of the page, always an array.
async function loadProducts(query, page, rows) {
  const text = await request(GRID, gridQueryFields(query, page, rows), "GET");
  if (text === "") return [];
  let grid;
  try {
    grid = JSON.parse(text);
  } catch {
    throw new ServerError("error", "The products could not be read", "The server sent data that is not valid JSON.");
  }
  return Array.isArray(grid.rows) ? grid.rows : [];
}

// The largest page number the server takes (a 32-bit integer).
const MAX_PAGE_FIELD = 2 ** 31 - 1;

// One page of size rows and whether another page follows: resolves to
// {rows, hasNext}. The server pages by page number times rows, so the first
// page is asked for with one row more, and any other page together with the
// single row after it.
export async function loadProductPage(query, page, size) {
  if (page === 1) {
    const rows = await loadProducts(query, 1, size + 1);
    return { rows: rows.slice(0, size), hasNext: rows.length > size };
  }
  const nextRow = page * size + 1;
  const [current, next] = await Promise.all([
    loadProducts(query, page, size),
    nextRow <= MAX_PAGE_FIELD ? loadProducts(query, nextRow, 1) : [],
  ]);
  return { rows: current, hasNext: next.length > 0 };
}

// The address that asks for every product of the selection: a negative
// page size sets no limit.
export function allProductsAddress(query) {
  return new URL(`${GRID}?${new URLSearchParams(gridQueryFields(query, 1, -1))}`, document.baseURI).href;
}

async function change(fields) {
  const text = await request(GRID, fields, "POST");
  if (text !== CHANGE_DONE) {
    throw new ServerError("error", "The change was not confirmed", `The server answered: ${text || "(nothing)"}`);
  }
}

export function updateProduct(originalCode, values) {
  return change({ Action: "update", id: originalCode, Rowdata: values.join(",") });
}

export function insertProduct(values) {
  return change({ Action: "insert into", Rowdata: values.join(",") });
}

export function deleteProduct(code) {
  return change({ Action: "delete", id: code });
}

// The history's latest entries, newest first: resolves to
// {total, page, rows, entries}. filter: {code} or {node} or nothing.
export async function loadHistory(page, rows, filter = {}) {
  const fields = { page: String(page), rows: String(rows) };
  if (filter.code !== undefined) fields.code = filter.code;
  if (filter.node !== undefined) fields.node = filter.node;
  const text = await request(HISTORY, fields, "GET");
  try {
    const history = JSON.parse(text);
    return { ...history, entries: Array.isArray(history.entries) ? history.entries : [] };
  } catch {
    throw new ServerError("error", "The history could not be read", "The server sent data that is not valid JSON.");
  }
}

// Restores the rows of entry id as they were before it; resolves to the
// undo's own entry id. A refusal (a row changed since, a damaged entry)
// rejects with the server's sentence ("error" of its JSON) as the detail.
export async function undoHistoryEntry(id) {
  const text = await request(HISTORY, { Action: "undo", id: String(id) }, "POST");
  try {
    return JSON.parse(text).entry;
  } catch {
    return null;
  }
}

// Entry point: decides between the sign-in form and the main screen, wires
// the panes together, and handles every failure in one place.
import * as api from "./api.js";
import { byId, show } from "./dom.js";
import { GridPanel } from "./gridPanel.js";
import { HistoryPanel } from "./historyPanel.js";
import { LoginView } from "./loginView.js";
import { hideNotice, initNotice, showNotice } from "./notice.js";
import { TreeDrawer } from "./treeDrawer.js";
import { TreePanel } from "./treePanel.js";

// Per-tab memory that survives a reload of the page and a new server
// session: who signed in, why the sign-in form is shown, the view (and
// whose it is), and what was typed into a dialog when the session ended.
// Signing out forgets the view and the typing.
const STORE_USER = "vintrel.user";
const STORE_REASON = "vintrel.reason";
const STORE_VIEW = "vintrel.view";
const STORE_VIEW_OWNER = "vintrel.viewOwner";
const STORE_DRAFT = "vintrel.draft";

const store = {
  get(key) {
    try {
      return sessionStorage.getItem(key);
    } catch {
      return null;
    }
  },
  set(key, value) {
    try {
      if (value === null) sessionStorage.removeItem(key);
      else sessionStorage.setItem(key, value);
    } catch {
      // Storage can be disabled; the page then just forgets more on reload.
    }
  },
};

let loginView;
let treePanel;
let gridPanel;
let drawer;
let restartingSession = false;

function showScreen(name) {
  show(byId("loading-screen"), name === "loading");
  show(byId("login-screen"), name === "login");
  show(byId("main-screen"), name === "main");
  show(byId("user-box"), name === "main");
}

function showLogin(reason = "") {
  showScreen("login");
  loginView.show(reason);
}

// The server session is gone: load "/" to get a new one, and tell the user
// why on the sign-in form that follows.
function restartSession(reason) {
  if (restartingSession) return;
  restartingSession = true;
  store.set(STORE_REASON, reason);
  store.set(STORE_USER, null);
  window.location.assign("/");
}

function fail(error) {
  if (!error) return;
  if (error.draft) store.set(STORE_DRAFT, JSON.stringify(error.draft));
  switch (error.kind) {
    case "session":
      restartSession(`${error.title}. ${error.detail}`);
      break;
    case "login":
      store.set(STORE_USER, null);
      hideNotice();
      showLogin("Your session is not signed in. Please sign in again.");
      break;
    case "error":
      if (api.isDatabaseLocked(error)) {
        // Tried again for a while already (api.js): the file stays busy.
        showNotice("The database is busy", "Someone else is saving; try again in a moment.", "error", error.detail);
      } else {
        showNotice(error.title, error.detail || "");
      }
      break;
    case "network":
      showNotice(error.title, error.detail || "");
      break;
    default:
      showNotice("Something went wrong", error.message || String(error));
      console.error(error);
  }
}

function saveView() {
  const view = { ...gridPanel.viewState(), expanded: treePanel.expandedIds() };
  store.set(STORE_VIEW, JSON.stringify(view));
}

// The tree marks the category whose products are on show, and nothing
// while a search is on show.
function markShownCategory() {
  const query = gridPanel.query;
  treePanel.showSelected(query && query.by === "type" ? query.typeId : null);
}

function readStored(key) {
  try {
    return JSON.parse(store.get(key) || "null");
  } catch {
    return null;
  }
}

// The dialog that was open when the session ended, opened again once.
function resumeDraft() {
  const draft = readStored(STORE_DRAFT);
  store.set(STORE_DRAFT, null);
  if (!draft || typeof draft !== "object") return false;
  return treePanel.resumeDraft(draft) || gridPanel.resumeDraft(draft);
}

async function openMainScreen(userName) {
  // The name is known in the tab that signed in; another tab of the same
  // browser session only knows that the session is signed in.
  byId("user-name").textContent = userName || "";
  document.querySelector(".user-label").textContent = userName ? "Signed in as" : "Signed in";
  showScreen("main");
  const saved = readStored(STORE_VIEW) || {};
  gridPanel.restore(saved);
  try {
    await treePanel.load({ expanded: Array.isArray(saved.expanded) ? saved.expanded : [] });
  } catch (error) {
    fail(error);
  }
  if (resumeDraft()) return;
  const first = byId("tree").querySelector("[tabindex='0']");
  (first || byId("search-code")).focus();
}

function forgetView() {
  for (const key of [STORE_VIEW, STORE_VIEW_OWNER, STORE_DRAFT]) store.set(key, null);
}

async function start() {
  // The page arrived as the answer to the session start form's POST; make a
  // reload ask for "/" again instead of re-sending that form.
  history.replaceState(null, "", "/");
  initNotice();
  loginView = new LoginView({
    onLoggedIn: (userName) => {
      store.set(STORE_USER, userName);
      // Signing in again after a time-out or a server restart returns to
      // the same view; another user starts afresh.
      if (store.get(STORE_VIEW_OWNER) !== userName) forgetView();
      store.set(STORE_VIEW_OWNER, userName);
      openMainScreen(userName);
    },
    fail,
  });
  treePanel = new TreePanel({
    onSelect: (node) => {
      if (!node) {
        gridPanel.clear();
        return;
      }
      drawer.close();
      gridPanel.showCategory(node);
    },
    onChange: () => saveView(),
    // Category names in the grid and its dialogs come from the tree.
    onLoaded: () => {
      gridPanel.render();
      markShownCategory();
    },
    fail,
  });
  gridPanel = new GridPanel({
    categories: () => treePanel.categoryList(),
    onViewChange: () => {
      markShownCategory();
      saveView();
    },
    fail,
  });
  drawer = new TreeDrawer();
  new HistoryPanel({
    // An undo can bring back or take away categories and products.
    onUndone: () => {
      treePanel.load().catch(fail);
      gridPanel.reload();
    },
    fail,
  });
  byId("sign-out").addEventListener("click", () => {
    store.set(STORE_USER, null);
    forgetView();
    // Ending the server session is the only way to sign out.
    window.location.assign("/$/start");
  });

  const reason = store.get(STORE_REASON) || "";
  store.set(STORE_REASON, null);
  try {
    if (await api.isLoggedIn()) {
      await openMainScreen(store.get(STORE_USER));
    } else {
      showLogin(reason);
    }
  } catch (error) {
    if (error.kind === "session") {
      // Never loop: a fresh page whose first question fails shows the form.
      showLogin(`${error.title}. Please sign in.`);
    } else {
      showLogin(reason);
      fail(error);
    }
  }
}

start();

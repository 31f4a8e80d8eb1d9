// The History view: the latest changes, newest first, a page at a time,
// each with an Undo button. An undo is confirmed first with what it will
// restore; a refusal shows the server's sentence in the view, and a done
// undo tells the owner to load the tree and the grid again.
import * as api from "./api.js";
import { confirmAction } from "./dialogs.js";
import { byId, el, show } from "./dom.js";
import { entryMeta, rowsView } from "./historyEntryView.js";
import { entryDamage, entrySummary, undoConfirmText } from "./historyModel.js";
import { LatestLoad } from "./latestLoad.js";

const PAGE_SIZE = 20;

export class HistoryPanel {
  // onUndone() runs after an undo changed the database; fail(error)
  // reports what the view cannot show itself (an ended session).
  constructor({ onUndone, fail }) {
    this.onUndone = onUndone;
    this.fail = fail;
    this.page = 1;
    this.total = 0;
    this.loads = new LatestLoad();
    this.dialog = byId("history-dialog");
    byId("history-open").addEventListener("click", () => this.open());
    byId("history-close").addEventListener("click", () => this.dialog.close());
    byId("history-prev").addEventListener("click", () => this.load(this.page - 1));
    byId("history-next").addEventListener("click", () => this.load(this.page + 1));
    byId("history-refresh").addEventListener("click", () => this.load(this.page));
  }

  open() {
    this.say("");
    if (!this.dialog.open) this.dialog.showModal();
    byId("history-close").focus();
    return this.load(1);
  }

  // A message inside the view (the page's notice sits behind the modal
  // view): kind "error" interrupts, "info" is announced politely.
  say(text, kind = "info") {
    byId("history-error-text").textContent = kind === "error" ? text : "";
    show(byId("history-error"), kind === "error" && Boolean(text));
    byId("history-status").textContent = kind === "error" ? "" : text;
  }

  async load(page) {
    if (page < 1) return false;
    const isLatest = this.loads.begin();
    const list = byId("history-list");
    list.setAttribute("aria-busy", "true");
    try {
      const history = await api.loadHistory(page, PAGE_SIZE);
      if (!isLatest()) return false;
      // Entries can go (retention) while the view is open: past the end,
      // show the last page there is.
      if (!history.entries.length && page > 1 && history.total > 0) {
        return this.load(Math.ceil(history.total / PAGE_SIZE));
      }
      this.page = page;
      this.total = history.total;
      this.render(history.entries);
      return true;
    } catch (error) {
      if (!isLatest()) return false;
      this.handleError(error, "The history could not be loaded");
      return false;
    } finally {
      if (isLatest()) list.setAttribute("aria-busy", "false");
    }
  }

  // Server refusals and an unreachable server are told in the view; an
  // ended session closes it and goes to the owner.
  handleError(error, lead) {
    if (error && (error.kind === "error" || error.kind === "network")) {
      const said = error.detail || error.title;
      this.say(lead ? `${lead}: ${said}` : said, "error");
      return;
    }
    this.dialog.close();
    this.fail(error);
  }

  render(entries) {
    const first = (this.page - 1) * PAGE_SIZE + 1;
    const last = first + entries.length - 1;
    byId("history-list").replaceChildren(...entries.map((entry) => this.entryView(entry)));
    show(byId("history-empty"), entries.length === 0);
    byId("history-page-info").textContent = entries.length
      ? `Entries ${first}–${last} of ${this.total.toLocaleString()}`
      : "";
    byId("history-prev").disabled = this.page <= 1;
    byId("history-next").disabled = last >= this.total;
  }

  entryView(entry) {
    const summary = entrySummary(entry);
    return el("li", { className: "history-entry", dataset: { id: entry.id } },
      el("div", { className: "history-entry-head" },
        el("h3", { className: "history-summary" }, summary),
        // The server refuses to undo a damaged entry: no button for it.
        entryDamage(entry) ? null : el("button", {
          type: "button",
          className: "button button-small",
          "aria-label": `Undo entry ${entry.id}: ${summary}`,
          onclick: (event) => this.undo(entry, event.currentTarget),
        }, "Undo")),
      entryMeta(entry),
      rowsView(entry));
  }

  async undo(entry, button) {
    const sure = await confirmAction({
      title: `Undo entry ${entry.id}?`,
      text: undoConfirmText(entry),
      okLabel: "Undo",
    });
    if (!sure) return;
    button.disabled = true;
    try {
      const undoEntry = await api.undoHistoryEntry(entry.id);
      this.onUndone();
      await this.load(1);
      this.say(`Entry ${entry.id} undone${undoEntry ? ` (recorded as entry ${undoEntry})` : ""}.`);
    } catch (error) {
      button.disabled = false;
      // The server's sentence says what was not undone and why.
      this.handleError(error, null);
    }
  }
}

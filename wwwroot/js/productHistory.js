// The latest changes of one product, shown in its edit dialog: filled in
// once History.php answers, so the dialog opens at once.
import * as api from "./api.js";
import { el } from "./dom.js";
import { entryMeta, rowsView } from "./historyEntryView.js";
import { entrySummary } from "./historyModel.js";

const ENTRIES_SHOWN = 5;

// Only the product's own rows of each entry (a category delete can list
// many), an update with just the columns it changed.
function ownRows(entry, code) {
  const changes = (entry.changes ?? []).filter((change) => change.key === code);
  return { ...entry, changes, rowCount: changes.length };
}

export function recentChangesView(code) {
  const status = el("p", { className: "dialog-hint", role: "status" }, "Loading recent changes…");
  const list = el("ol", { "aria-labelledby": "recent-changes-title" });
  const section = el("section", { className: "recent-changes", "aria-labelledby": "recent-changes-title" },
    el("h3", { id: "recent-changes-title" }, "Recent changes"), status, list);
  api.loadHistory(1, ENTRIES_SHOWN, { code })
    .then(({ entries, total }) => {
      status.textContent = total === 0
        ? "No changes recorded for this product."
        : total > entries.length ? `The latest ${entries.length} of ${total.toLocaleString()}; all are in History.` : "";
      status.hidden = !status.textContent;
      list.replaceChildren(...entries.map((entry) => el("li", { dataset: { id: entry.id } },
        el("p", { className: "history-row-label" }, el("strong", {}, entrySummary(entry))),
        entryMeta(entry),
        rowsView(ownRows(entry, code), { changedOnly: true }))));
    })
    .catch((error) => {
      // The dialog works without them; saving reports an ended session.
      // The server's own sentence where it gave one.
      const said = error.kind === "error" && error.detail ? error.detail : error.title;
      status.textContent = `Recent changes could not be loaded (${said}).`;
    });
  return section;
}

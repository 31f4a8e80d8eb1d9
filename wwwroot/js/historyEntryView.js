// Draws a history entry: when and by whom, one line on what it did, and per
// row its columns, a changed value as old → new and highlighted. Shared by
// the History view and the product dialog's recent changes.
import { el } from "./dom.js";
import { describeRow, entryDamage } from "./historyModel.js";

// Beyond this many rows an entry says how many more there are: a branch
// delete can hold thousands.
const ROWS_SHOWN = 10;

const timeFormat = new Intl.DateTimeFormat(undefined, { dateStyle: "medium", timeStyle: "medium" });

export function entryTime(entry) {
  const time = new Date(entry.time);
  return el("time", { datetime: entry.time }, Number.isNaN(time.getTime()) ? entry.time : timeFormat.format(time));
}

// "3 Jan 2026, 10:12:44 · admin · entry 12"
export function entryMeta(entry) {
  return el("p", { className: "history-meta" },
    entryTime(entry),
    " · ",
    entry.user ? el("span", { className: "history-user" }, entry.user) : el("span", { className: "history-user" }, "not signed in"),
    ` · entry ${entry.id}`,
    entry.client ? el("span", { className: "history-client" }, ` · from ${entry.client}`) : null);
}

function valueCell(column, kind) {
  if (kind === "added") return el("td", {}, el("ins", {}, column.after));
  if (kind === "deleted") return el("td", {}, el("del", {}, column.before));
  if (!column.changed) return el("td", { className: "history-same" }, column.after);
  return el("td", { className: "history-changed" },
    el("del", {}, column.before), el("span", { "aria-hidden": "true" }, " → "),
    el("span", { className: "visually-hidden" }, " becomes "), el("ins", {}, column.after));
}

// One row of the entry. changedOnly: an update shows just the columns it
// changed (for the compact list of a product's changes).
export function rowView(change, { changedOnly = false } = {}) {
  const row = describeRow(change);
  const columns = changedOnly && row.kind === "changed" ? row.columns.filter((column) => column.changed) : row.columns;
  return el("div", { className: "history-row", dataset: { kind: row.kind, key: row.key } },
    el("p", { className: "history-row-label" }, `${row.label} `, el("span", { className: "history-kind" }, row.kind)),
    el("table", { className: "history-values" },
      el("tbody", {}, columns.map((column) => el("tr", { dataset: { column: column.name } },
        el("th", { scope: "row" }, column.name),
        valueCell(column, row.kind))))));
}

// The entry's rows; for a damaged entry, the server's sentence instead.
export function rowsView(entry, options) {
  const damage = entryDamage(entry);
  if (damage) return el("p", { className: "history-damaged" }, `Its rows cannot be shown or undone: ${damage}.`);
  const changes = entry.changes ?? [];
  const more = (entry.rowCount ?? changes.length) - Math.min(changes.length, ROWS_SHOWN);
  return el("div", { className: "history-rows" },
    changes.slice(0, ROWS_SHOWN).map((change) => rowView(change, options)),
    more > 0 ? el("p", { className: "history-more" }, `and ${more.toLocaleString()} more ${more === 1 ? "row" : "rows"}`) : null);
}


// What a history entry means to a reader, without any DOM: which rows it
// touched, how each changed (old → new per column), and what an undo of it
// puts back. Entries are History.php's JSON as they come.

// How the documents name the tables' rows to a user.
const ROW_NAMING = {
  product: { key: "codeID", name: "p_name", noun: "product", nouns: "products" },
  tree: { key: "id", name: "text", noun: "category", nouns: "categories" },
};

function namingOf(table) {
  return ROW_NAMING[String(table).toLowerCase()] ?? { key: null, name: null, noun: "row", nouns: "rows" };
}

// A stored value as text: a number as the grid shows it (the server's
// "text"; JSON's number alone reads 1e-7, not the grid's 1E-7), text as
// is, a blob as its hex literal, NULL as a word.
export function valueText(cell) {
  if (!cell || cell.type === "null" || cell.value === null || cell.value === undefined) return "NULL";
  if (typeof cell.text === "string") return cell.text;
  return String(cell.value);
}

// Compared by the stored value, not the shown text: two reals that the grid
// rounds to the same digits still differ.
function sameCell(a, b) {
  return Boolean(a && b) && a.type === b.type && String(a.value) === String(b.value);
}

function cellsByName(image) {
  return new Map((image ?? []).map((cell) => [cell.name, cell]));
}

// A row of an entry: {table, key, kind: "added" | "deleted" | "changed",
// label, columns: [{name, before, after, changed}]} with before and after
// as text (null where the row had no image), columns in table order.
export function describeRow(change) {
  const before = cellsByName(change.before);
  const after = cellsByName(change.after);
  const names = [...new Set([...(change.before ?? []), ...(change.after ?? [])].map((cell) => cell.name))];
  const kind = !change.before ? "added" : !change.after ? "deleted" : "changed";
  const columns = names.map((name) => ({
    name,
    before: change.before ? (before.has(name) ? valueText(before.get(name)) : null) : null,
    after: change.after ? (after.has(name) ? valueText(after.get(name)) : null) : null,
    changed: kind === "changed" && !sameCell(before.get(name), after.get(name)),
  }));
  const naming = namingOf(change.table);
  const image = after.size ? after : before;
  const name = naming.name && image.has(naming.name) ? valueText(image.get(naming.name)) : "";
  const label = `${naming.noun} ${change.key}${name && name !== change.key ? ` "${name}"` : ""}`;
  return { table: change.table, key: change.key, kind, label, columns };
}

const VERBS = { added: "Added", deleted: "Deleted", changed: "Changed" };

// The server's sentence for an entry whose record it could not read ("" for
// a sound one): such an entry shows no rows and offers no undo.
export function entryDamage(entry) {
  return typeof entry?.damaged === "string" ? entry.damaged : "";
}

// One line for the entry: "Deleted product P00001 "Gala apples"",
// "Deleted 7 categories", "Undo of entry 3: changed product P00002"; a
// damaged entry says only how many rows of which table it touched.
export function entrySummary(entry) {
  const damaged = Boolean(entryDamage(entry));
  const rows = damaged ? [] : (entry.changes ?? []).map(describeRow);
  const count = entry.rowCount ?? rows.length;
  const kinds = new Set(rows.map((row) => row.kind));
  let what;
  if (count === 1 && rows.length === 1) {
    what = `${VERBS[rows[0].kind]} ${rows[0].label}`;
  } else {
    const naming = namingOf(entry.table);
    const verb = kinds.size === 1 ? VERBS[[...kinds][0]] : "Changed";
    what = `${verb} ${count} ${count === 1 ? naming.noun : naming.nouns}`;
  }
  if (entry.undoOf !== null && entry.undoOf !== undefined) {
    return `Undo of entry ${entry.undoOf}: ${what.charAt(0).toLowerCase()}${what.slice(1)}`;
  }
  return what;
}

// What undoing the entry does, row by row, in the user's words (at most
// `shown` lines, then how many more).
export function undoEffects(entry, shown = 5) {
  const rows = (entry.changes ?? []).map(describeRow);
  const lines = rows.slice(0, shown).map((row) => {
    if (row.kind === "deleted") return `${row.label} comes back`;
    if (row.kind === "added") return `${row.label} is removed`;
    const changed = row.columns.filter((column) => column.changed);
    const values = changed.map((column) => `${column.name} ${column.before} (now ${column.after})`).join(", ");
    return `${row.label} gets back ${values || "its earlier values"}`;
  });
  const more = (entry.rowCount ?? rows.length) - lines.length;
  if (more > 0) lines.push(`and ${more} more ${more === 1 ? "row" : "rows"}`);
  return lines;
}

// The confirmation's text: what will be restored.
export function undoConfirmText(entry) {
  return `Undoing entry ${entry.id} restores what was there before it: ${undoEffects(entry).join("; ")}. ` +
    "It is refused if any of these rows has changed since.";
}

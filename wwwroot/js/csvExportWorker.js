// Writes the grid document's answer for a whole selection as a CSV file,
// away from the page's thread: 100,000 products take a while to parse and
// write, and the page must stay responsive meanwhile.
// In:  {text: the grid text, columns: the columns to use when it has no row}
// Out: {progress: {done, total}} now and then, then {blob, count} or {error}.
import { CSV_BOM, csvRecord } from "./csvText.js";
import { columnsOf, valuesOf } from "./productRows.js";

const ROWS_PER_PART = 5000;

self.onmessage = ({ data }) => {
  let grid;
  try {
    grid = data.text === "" ? {} : JSON.parse(data.text);
  } catch {
    self.postMessage({ error: "The server sent data that is not valid JSON." });
    return;
  }
  const rows = Array.isArray(grid?.rows) ? grid.rows : [];
  const columns = rows.length ? columnsOf(rows) : data.columns;
  const parts = [CSV_BOM, csvRecord(columns)];
  for (let start = 0; start < rows.length; start += ROWS_PER_PART) {
    const end = Math.min(start + ROWS_PER_PART, rows.length);
    let part = "";
    for (let i = start; i < end; i++) part += csvRecord(valuesOf(rows[i], columns));
    parts.push(part);
    self.postMessage({ progress: { done: end, total: rows.length } });
  }
  self.postMessage({ blob: new Blob(parts, { type: "text/csv;charset=utf-8" }), count: rows.length });
};

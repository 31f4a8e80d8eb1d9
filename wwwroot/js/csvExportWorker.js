// Fetches every product of a selection and writes them as a CSV file, away
// from the page's thread: 100,000 products are tens of megabytes of JSON
// to read, parse and write, and the page must stay responsive meanwhile.
// In:  {address: the grid query for all rows, columns: the columns to use
//       when there is no row}
// Out: {received} and {progress: {done, total}} now and then, then
//      {blob, count}, or {failure: {status, text, retryAfter}} for a reply
//      that is no answer, or {failure: {network: true}}.
import { CSV_BOM, csvRecord } from "./csvText.js";
import { columnsOf, valuesOf } from "./productRows.js";

const ROWS_PER_PART = 5000;

// The reply's text, saying how many bytes have arrived as they come.
async function readAll(reply) {
  const reader = reply.body.getReader();
  const decoder = new TextDecoder();
  const parts = [];
  let received = 0;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    received += value.length;
    parts.push(decoder.decode(value, { stream: true }));
    self.postMessage({ received });
  }
  parts.push(decoder.decode());
  return parts.join("");
}

self.onmessage = async ({ data }) => {
  let reply;
  let text;
  try {
    reply = await fetch(data.address, { credentials: "same-origin", cache: "no-store" });
    text = reply.ok ? await readAll(reply) : await reply.text();
  } catch {
    self.postMessage({ failure: { network: true } });
    return;
  }
  if (!reply.ok || text.trimStart().startsWith("<")) {
    self.postMessage({ failure: { status: reply.status, text, retryAfter: reply.headers.get("Retry-After") } });
    return;
  }
  let grid;
  try {
    grid = text === "" ? {} : JSON.parse(text);
  } catch {
    self.postMessage({ error: "The server sent data that is not valid JSON." });
    return;
  }
  text = null;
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

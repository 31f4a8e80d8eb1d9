// Comma-separated values as RFC 4180 writes them: a field with a comma, a
// double quote or a line break stands between double quotes, a quote in
// it doubled; records end with CR LF. No DOM: the export worker uses it.

// The byte-order mark tells spreadsheet programs that the file is UTF-8
// (without it some read Chinese text in the local code page).
export const CSV_BOM = "\uFEFF";

const NEEDS_QUOTES = /[",\r\n]/;

export function csvField(value) {
  const text = value === undefined || value === null ? "" : String(value);
  return NEEDS_QUOTES.test(text) ? `"${text.replaceAll('"', '""')}"` : text;
}

export function csvRecord(values) {
  return values.map(csvField).join(",") + "\r\n";
}

// Puts the server's refusal of a change into the user's words, tied to the
// field that caused it where the message tells which one. The server's own
// text stays available as the details.
import { DATABASE_LOCKED } from "./lockRetry.js";
import { KEY_COLUMN, isNumericColumn } from "./productRows.js";

// message: the server's text; columns and values: the row that was sent
// (empty for a delete). Returns {index (a field, or null), text}.
export function explainChangeError(message, columns = [], values = []) {
  const text = message || "";
  if (DATABASE_LOCKED.test(text)) return { index: null, text: "Someone else is saving; try again." };
  const unique = text.match(/UNIQUE constraint failed: \w+\.(\w+)/);
  if (unique && columns.includes(unique[1])) {
    const index = columns.indexOf(unique[1]);
    return {
      index,
      text: unique[1] === KEY_COLUMN ? "Another product already has this code." : "Another product already has this value.",
    };
  }
  const notNull = text.match(/NOT NULL constraint failed: \w+\.(\w+)/);
  if (notNull && columns.includes(notNull[1])) return { index: columns.indexOf(notNull[1]), text: "Cannot be empty." };
  const notNumber = text.match(/'(.*)' is not a valid number/s);
  if (notNumber) {
    const index = columns.findIndex((_, i) => isNumericColumn(columns, i) && (values[i] ?? "").trim() === notNumber[1]);
    if (index >= 0) return { index, text: "Must be a number, such as 12 or 4.50." };
    return { index: null, text: `"${notNumber[1]}" is not a number.` };
  }
  return { index: null, text: "The server refused the change." };
}

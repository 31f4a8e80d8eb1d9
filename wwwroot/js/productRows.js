// Product rows as the grid document sends them: objects whose members are
// the table's columns in table order, every value a string. Changes travel
// as the values joined by commas, and the last two columns are numbers.

const NUMBER_PATTERN = /^[+-]?(\d+(\.\d*)?|\.\d+)([eE][+-]?\d+)?$/;
export const KEY_COLUMN = "codeID";

// Column names in the order of the first row that has them.
export function columnsOf(rows) {
  const columns = [];
  for (const row of rows) {
    for (const name of Object.keys(row)) if (!columns.includes(name)) columns.push(name);
  }
  return columns;
}

export function valuesOf(row, columns) {
  return columns.map((name) => (row[name] === undefined || row[name] === null ? "" : String(row[name])));
}

export function isNumericColumn(columns, index) {
  return index >= columns.length - 2;
}

// Returns "" when the values can be sent, else a sentence saying what to fix.
export function checkRowValues(columns, values) {
  for (let i = 0; i < columns.length; i++) {
    const value = values[i] ?? "";
    if (value.includes(",")) {
      return `"${columns[i]}" contains a comma. Values cannot contain commas, because the server separates values by commas.`;
    }
    if (columns[i] === KEY_COLUMN && value.trim() === "") {
      return `"${columns[i]}" cannot be empty: it identifies the product.`;
    }
    if (isNumericColumn(columns, i) && !NUMBER_PATTERN.test(value.trim())) {
      return `"${columns[i]}" must be a number, such as 12 or 4.50.`;
    }
  }
  return "";
}

// Numbers are sent without surrounding blanks; text values exactly as typed.
export function rowDataValues(columns, values) {
  return columns.map((_, i) => (isNumericColumn(columns, i) ? values[i].trim() : values[i]));
}

// Product rows as the grid document sends them: objects whose members are
// the table's columns in table order, every value a string. Changes travel
// as the values joined by commas, and the last two columns are numbers.

export const NUMBER_PATTERN = /^[+-]?(\d+(\.\d*)?|\.\d+)([eE][+-]?\d+)?$/;
export const KEY_COLUMN = "codeID";
export const CATEGORY_COLUMN = "p_tid";
export const NAME_COLUMN = "p_name";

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

function problemWith(columns, index, value, categoryIds) {
  const numeric = isNumericColumn(columns, index);
  if (value.includes(",")) {
    return numeric
      ? "Use a point for decimals, such as 4.50: a comma cannot be saved."
      : "Contains a comma, which cannot be saved: the values of a product are sent separated by commas. "
        + "Remove the comma or write the value another way.";
  }
  if (columns[index] === KEY_COLUMN && value.trim() === "") return "Cannot be empty: the code identifies the product.";
  if (columns[index] === CATEGORY_COLUMN && categoryIds) {
    if (value === "") return "Choose a category.";
    if (!categoryIds.has(value)) return `"${value}" is not a category. Choose one from the list.`;
  }
  if (numeric && !NUMBER_PATTERN.test(value.trim())) return "Must be a number, such as 12 or 4.50.";
  return "";
}

// What keeps the values from being saved: [{index, text}], one entry per
// field at most, empty when they can be sent. categoryIds (a Set), when
// given, are the only categories a product may name.
export function checkRowValues(columns, values, { categoryIds } = {}) {
  const problems = [];
  columns.forEach((_, index) => {
    const text = problemWith(columns, index, values[index] ?? "", categoryIds);
    if (text) problems.push({ index, text });
  });
  return problems;
}

// Numbers are sent without surrounding blanks; text values exactly as typed.
export function rowDataValues(columns, values) {
  return columns.map((_, i) => (isNumericColumn(columns, i) ? values[i].trim() : values[i]));
}

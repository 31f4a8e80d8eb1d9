// How the product columns are named and shown: headings, the columns a
// narrow window keeps, and numbers in the reader's locale. Display only:
// what is sent back is always the text as stored or typed.
import { CATEGORY_COLUMN, KEY_COLUMN, NAME_COLUMN, NUMBER_PATTERN, isNumericColumn } from "./productRows.js";

const LABELS = { [KEY_COLUMN]: "Code", [CATEGORY_COLUMN]: "Category", [NAME_COLUMN]: "Name" };

// The heading of a column: a friendly word for the columns every product
// table has, any other by its own name, capitalised.
export function columnLabel(name) {
  if (Object.hasOwn(LABELS, name)) return LABELS[name];
  return name.charAt(0).toUpperCase() + name.slice(1).replace(/_/g, " ");
}

// The price: the numeric column named so, else the first numeric column.
export function priceColumn(columns) {
  const numeric = columns.filter((_, index) => isNumericColumn(columns, index));
  return numeric.find((name) => /price/i.test(name)) ?? numeric[0];
}

// What a narrow window keeps of a row: code, name and price.
export function isEssentialColumn(columns, name) {
  return name === KEY_COLUMN || name === NAME_COLUMN || name === priceColumn(columns);
}

const formats = new Map();
function numberFormat(locale, fractionDigits) {
  const key = `${locale ?? ""}|${fractionDigits}`;
  if (!formats.has(key)) {
    const [min, max] = fractionDigits === "any" ? [0, 10] : [fractionDigits, fractionDigits];
    formats.set(key, new Intl.NumberFormat(locale, { minimumFractionDigits: min, maximumFractionDigits: max }));
  }
  return formats.get(key);
}

// A cell's text: prices with two decimals, whole numbers as integers, both
// in the locale's digits and separators (undefined: the browser's own);
// text and anything that is no number exactly as stored.
export function cellText(columns, index, value, locale) {
  if (!isNumericColumn(columns, index) || !NUMBER_PATTERN.test(value.trim())) return value;
  const number = Number(value);
  if (columns[index] === priceColumn(columns)) return numberFormat(locale, 2).format(number);
  return numberFormat(locale, Number.isInteger(number) ? 0 : "any").format(number);
}

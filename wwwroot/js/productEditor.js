// The row changes of the product pane: the edit and add dialogs and the
// delete with its confirmation. Each resolves to whether the table changed;
// the pane then loads what it shows again.
import * as api from "./api.js";
import { explainChangeError } from "./changeErrors.js";
import { confirmAction, openFormDialog } from "./dialogs.js";
import { showNotice } from "./notice.js";
import { columnLabel } from "./productColumns.js";
import { recentChangesView } from "./productHistory.js";
import {
  CATEGORY_COLUMN, KEY_COLUMN, NAME_COLUMN, checkRowValues, columnsOf, isNumericColumn, rowDataValues, valuesOf,
} from "./productRows.js";

const EDIT_DRAFT = "edit product";
const ADD_DRAFT = "add product";

function typedValues(columns, typed) {
  return columns.map((name) => (typeof typed[name] === "string" ? typed[name] : ""));
}

// How a product is named to the user: its code, else its name.
export function productLabel(row) {
  return row[KEY_COLUMN] || row[NAME_COLUMN] || "this product";
}

export class ProductEditor {
  // categories() lists the tree's nodes in tree order as {id, text, level};
  // knownColumns() resolves to the table's columns in table order.
  constructor({ categories, knownColumns }) {
    this.categories = categories;
    this.knownColumns = knownColumns;
  }

  // Each category by name and id, then where it sits, so that a closed
  // picker shows the essentials: "Brie (A120202) · Dairy & Eggs › Cheese".
  categoryChoices() {
    const path = [];
    return this.categories().map((node) => {
      path.length = node.level;
      const where = path.length ? ` · ${path.join(" › ")}` : "";
      path.push(node.text);
      return { value: node.id, text: `${node.text} (${node.id})${where}` };
    });
  }

  formFields(columns, values) {
    const choices = this.categoryChoices();
    return columns.map((name, i) => ({
      name,
      label: columnLabel(name),
      value: values[i],
      numeric: isNumericColumn(columns, i),
      hint: isNumericColumn(columns, i) ? "A number, such as 12 or 4.50" : undefined,
      ...(name === CATEGORY_COLUMN
        ? { choices, placeholder: "Choose a category", unknownChoice: "not a category" }
        : {}),
    }));
  }

  checkValues(columns, values) {
    return checkRowValues(columns, values, { categoryIds: new Set(this.categories().map((node) => node.id)) });
  }

  // Resolves to true once the product is saved. typed ({column: value}):
  // what the user had typed when the dialog was last open, shown instead
  // of the row's values.
  async edit(row, typed) {
    const columns = columnsOf([row]);
    const originalCode = row[KEY_COLUMN] ?? "";
    const saved = await openFormDialog({
      title: `Edit product ${originalCode}`,
      hint: "Values cannot contain commas.",
      fields: this.formFields(columns, typed ? typedValues(columns, typed) : valuesOf(row, columns)),
      draft: { kind: EDIT_DRAFT, code: originalCode, columns },
      validate: (values) => this.checkValues(columns, values),
      checkOnOpen: true,
      aside: originalCode ? recentChangesView(originalCode) : null,
      explain: (error, values) => explainChangeError(error.detail, columns, values),
      submit: (values) => api.updateProduct(originalCode, rowDataValues(columns, values)),
    });
    if (saved) showNotice("Product saved", originalCode, "info");
    return saved;
  }

  // Resolves to true once the product is added. categoryId fills in the
  // category of the new product; typed as for edit.
  async add(categoryId = "", typed = undefined) {
    const columns = await this.knownColumns();
    if (!columns.length) {
      showNotice("Cannot add a product yet", "The product columns are not known while the table is empty.");
      return false;
    }
    const values = typed
      ? typedValues(columns, typed)
      : columns.map((name) => (name === CATEGORY_COLUMN ? categoryId : ""));
    let code = "";
    const added = await openFormDialog({
      title: "Add a product",
      hint: "Fill in every field. Values cannot contain commas.",
      fields: this.formFields(columns, values),
      okLabel: "Add",
      busyLabel: "Adding…",
      draft: { kind: ADD_DRAFT },
      validate: (entered) => this.checkValues(columns, entered),
      explain: (error, entered) => explainChangeError(error.detail, columns, entered),
      submit: async (entered) => {
        code = entered[columns.indexOf(KEY_COLUMN)] ?? "";
        await api.insertProduct(rowDataValues(columns, entered));
      },
    });
    if (added) showNotice("Product added", code, "info");
    return added;
  }

  // Opens the dialog of a draft that openFormDialog handed out again, with
  // what was typed, and resolves as edit or add; null for a draft of
  // another kind.
  resume(draft) {
    if (draft.kind === EDIT_DRAFT && Array.isArray(draft.columns)) {
      const row = Object.fromEntries(draft.columns.map((name) => [name, name === KEY_COLUMN ? draft.code : ""]));
      return this.edit(row, draft.values ?? {});
    }
    if (draft.kind === ADD_DRAFT) return this.add("", draft.values ?? {});
    return null;
  }

  // Resolves to true once the product is deleted; a refusal is shown here,
  // other failures reject.
  async remove(row) {
    const code = row[KEY_COLUMN];
    const name = row[NAME_COLUMN] ? ` (${row[NAME_COLUMN]})` : "";
    const sure = await confirmAction({
      title: `Delete product ${code}?`,
      text: `Product ${code}${name} will be removed for good.`,
      okLabel: "Delete",
    });
    if (!sure) return false;
    try {
      await api.deleteProduct(code);
    } catch (error) {
      if (error.kind !== "error") throw error;
      showNotice("Not deleted", explainChangeError(error.detail).text, "error", error.detail);
      return false;
    }
    showNotice("Product deleted", `${code}${name}`, "info");
    return true;
  }
}

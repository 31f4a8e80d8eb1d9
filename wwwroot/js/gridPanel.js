// The product pane: one page of products for a category or a code/name
// search, paging by previous/next (the server counts only the rows of the
// page it sends, so "next" is offered while a page is full), and the row
// changes: edit, add, delete.
import * as api from "./api.js";
import { byId, el, show } from "./dom.js";
import { confirmAction, openFormDialog } from "./dialogs.js";
import { showNotice } from "./notice.js";
import { KEY_COLUMN, checkRowValues, columnsOf, isNumericColumn, rowDataValues, valuesOf } from "./productRows.js";

export const PAGE_SIZES = [10, 20, 50, 100];

// Friendlier headings for the columns every product table has; any other
// column is shown by its own name, capitalised.
const COLUMN_LABELS = { codeID: "Code", p_tid: "Type", p_name: "Name" };

function columnLabel(name) {
  if (Object.hasOwn(COLUMN_LABELS, name)) return COLUMN_LABELS[name];
  return name.charAt(0).toUpperCase() + name.slice(1).replace(/_/g, " ");
}

// In forms the table's own name is added where the heading hides it.
function fieldLabel(name) {
  return Object.hasOwn(COLUMN_LABELS, name) ? `${COLUMN_LABELS[name]} (${name})` : columnLabel(name);
}

export class GridPanel {
  constructor({ onChange, fail }) {
    this.onChange = onChange;
    this.fail = fail;
    this.query = null; // {by: "type", typeId, label} | {by: "codeName", code, name}
    this.page = 1;
    this.pageSize = PAGE_SIZES[0];
    this.rows = [];
    this.columns = [];
    this.loadCounter = 0;

    byId("search-form").addEventListener("submit", (event) => {
      event.preventDefault();
      this.search(byId("search-code").value, byId("search-name").value);
    });
    byId("grid-add").addEventListener("click", () => this.addRow());
    byId("page-prev").addEventListener("click", () => this.goToPage(this.page - 1));
    byId("page-next").addEventListener("click", () => this.goToPage(this.page + 1));
    byId("page-size").addEventListener("change", (event) => {
      this.pageSize = Number(event.target.value);
      this.goToPage(1);
    });
    this.render();
  }

  // The part of the view worth keeping across a page reload.
  viewState() {
    return { query: this.query, page: this.page, pageSize: this.pageSize };
  }

  restore({ query, page, pageSize }) {
    if (PAGE_SIZES.includes(pageSize)) this.pageSize = pageSize;
    byId("page-size").value = String(this.pageSize);
    if (query && (query.by === "type" || query.by === "codeName")) {
      this.query = query;
      this.page = Number.isInteger(page) && page > 0 ? page : 1;
      if (query.by === "codeName") {
        byId("search-code").value = query.code ?? "";
        byId("search-name").value = query.name ?? "";
      }
      this.reload();
    }
  }

  showCategory(node) {
    if (!node) {
      this.query = null;
      this.rows = [];
      this.render();
      return;
    }
    this.query = { by: "type", typeId: node.id, label: node.text };
    this.goToPage(1);
  }

  search(code, name) {
    this.query = { by: "codeName", code, name };
    this.goToPage(1);
  }

  goToPage(page) {
    if (!this.query || page < 1) return;
    this.page = page;
    this.reload();
  }

  async reload() {
    if (!this.query) return;
    // A slower, older answer must not overwrite a newer one.
    const ticket = ++this.loadCounter;
    this.setBusy(true);
    try {
      const result = await api.loadProducts(this.query, this.page, this.pageSize);
      if (ticket !== this.loadCounter) return;
      this.rows = result.rows;
      const columns = columnsOf(this.rows);
      if (columns.length) this.columns = columns;
    } catch (error) {
      if (ticket === this.loadCounter) this.fail(error);
    } finally {
      if (ticket === this.loadCounter) {
        this.setBusy(false);
        this.render();
        this.onChange();
      }
    }
  }

  setBusy(busy) {
    byId("grid-scroll").setAttribute("aria-busy", String(busy));
    byId("page-prev").disabled = busy || this.page <= 1;
    byId("page-next").disabled = busy || this.rows.length < this.pageSize;
  }

  describeQuery() {
    if (!this.query) return "Select a category, or search by code and name.";
    if (this.query.by === "type") return `Category "${this.query.label}" (${this.query.typeId})`;
    const parts = [];
    if (this.query.code) parts.push(`code starts with "${this.query.code}"`);
    if (this.query.name) parts.push(`name starts with "${this.query.name}"`);
    return parts.length ? `Search: ${parts.join(", ")}` : "All products";
  }

  render() {
    byId("grid-filter").textContent = this.describeQuery();
    const columns = this.columns;
    const head = byId("grid-head");
    head.replaceChildren(
      el("th", { scope: "col", className: "col-actions" }, el("span", { className: "visually-hidden" }, "Actions")),
      ...columns.map((name, i) => el("th", {
        scope: "col",
        title: name,
        className: isNumericColumn(columns, i) ? "numeric" : undefined,
      }, columnLabel(name))));
    byId("grid").hidden = this.rows.length === 0;
    byId("grid-body").replaceChildren(...this.rows.map((row) => this.renderRow(row, columns)));

    const empty = byId("grid-empty");
    if (!this.query) empty.textContent = "Nothing to show yet.";
    else if (this.rows.length === 0 && this.page > 1) empty.textContent = "No more products. Use Previous to go back.";
    else empty.textContent = "No products found.";
    show(empty, this.rows.length === 0);

    const first = (this.page - 1) * this.pageSize + 1;
    byId("page-info").textContent = !this.query
      ? ""
      : this.rows.length
        ? `Page ${this.page} · rows ${first}–${first + this.rows.length - 1}`
        : `Page ${this.page} · no rows`;
    byId("page-prev").disabled = !this.query || this.page <= 1;
    byId("page-next").disabled = !this.query || this.rows.length < this.pageSize;
  }

  renderRow(row, columns) {
    const code = row[KEY_COLUMN] ?? "";
    const label = code || row.p_name || "this product";
    return el("tr", { ondblclick: () => this.editRow(row) },
      el("td", { className: "col-actions" },
        el("button", { type: "button", className: "button button-small", "aria-label": `Edit ${label}`, onclick: () => this.editRow(row) }, "Edit"),
        el("button", {
          type: "button",
          className: "button button-small button-danger",
          "aria-label": `Delete ${label}`,
          disabled: !(KEY_COLUMN in row),
          onclick: () => this.deleteRow(row),
        }, "Delete")),
      ...columns.map((name, i) => el("td", {
        className: isNumericColumn(columns, i) ? "numeric" : undefined,
      }, row[name] ?? "")));
  }

  formFields(columns, values) {
    return columns.map((name, i) => ({
      name,
      label: fieldLabel(name),
      value: values[i],
      numeric: isNumericColumn(columns, i),
      hint: isNumericColumn(columns, i) ? "A number" : undefined,
    }));
  }

  async editRow(row) {
    const columns = columnsOf([row]);
    const originalCode = row[KEY_COLUMN] ?? "";
    try {
      const saved = await openFormDialog({
        title: `Edit product ${originalCode}`,
        hint: "Values cannot contain commas.",
        fields: this.formFields(columns, valuesOf(row, columns)),
        validate: (values) => checkRowValues(columns, values),
        submit: (values) => api.updateProduct(originalCode, rowDataValues(columns, values)),
      });
      if (saved) {
        showNotice("Product saved", originalCode, "info");
        await this.reload();
      }
    } catch (error) {
      this.fail(error);
    }
  }

  async addRow() {
    try {
      const columns = await this.knownColumns();
      if (!columns.length) {
        showNotice("Cannot add a product yet", "The product columns are not known while the table is empty.");
        return;
      }
      const values = columns.map((name) =>
        name === "p_tid" && this.query && this.query.by === "type" ? this.query.typeId : "");
      let code = "";
      const added = await openFormDialog({
        title: "Add a product",
        hint: "Fill in every column in order. Values cannot contain commas.",
        fields: this.formFields(columns, values),
        okLabel: "Add",
        validate: (entered) => checkRowValues(columns, entered),
        submit: async (entered) => {
          code = entered[columns.indexOf(KEY_COLUMN)] ?? "";
          await api.insertProduct(rowDataValues(columns, entered));
        },
      });
      if (added) {
        showNotice("Product added", code, "info");
        await this.reload();
      }
    } catch (error) {
      this.fail(error);
    }
  }

  // The insert needs every column in table order: take them from the rows
  // seen so far, else from any one product.
  async knownColumns() {
    if (this.columns.length) return this.columns;
    const sample = await api.loadProducts({ by: "codeName", code: "", name: "" }, 1, 1);
    this.columns = columnsOf(sample.rows);
    return this.columns;
  }

  async deleteRow(row) {
    const code = row[KEY_COLUMN];
    const name = row.p_name ? ` (${row.p_name})` : "";
    const sure = await confirmAction({
      title: `Delete product ${code}?`,
      text: `Product ${code}${name} will be removed for good.`,
      okLabel: "Delete",
    });
    if (!sure) return;
    try {
      await api.deleteProduct(code);
      showNotice("Product deleted", `${code}${name}`, "info");
      // Deleting the only row of the last page steps back a page.
      if (this.rows.length === 1 && this.page > 1) this.page -= 1;
      await this.reload();
      byId("search-code").focus();
    } catch (error) {
      this.fail(error);
    }
  }
}

// The product pane: one page of products for a category or a code/name
// search, its keys, and the row changes (edit, add, delete) through the
// product editor. What is on show (rows, heading, page) changes only once
// the rows asked for have arrived; a failed load leaves it as it was and
// offers to try again.
import * as api from "./api.js";
import { CsvExportButton } from "./csvExport.js";
import { BUSY_DELAY_MS } from "./dialogs.js";
import { byId, el, show } from "./dom.js";
import { LatestLoad } from "./latestLoad.js";
import { hideNotice, showNotice } from "./notice.js";
import { cellText, columnLabel, isEssentialColumn } from "./productColumns.js";
import { ProductEditor, productLabel } from "./productEditor.js";
import { CATEGORY_COLUMN, KEY_COLUMN, columnsOf, isNumericColumn } from "./productRows.js";

// The page sizes the pager offers (the first is the default) and the
// highest page number it takes; the pager's controls are filled from them.
export const PAGE_SIZES = [10, 20, 50, 100];
const MAX_PAGE = 99999;

export class GridPanel {
  // categories() lists the tree's nodes in tree order as {id, text, level};
  // onViewChange() runs after every load, shown or failed.
  constructor({ categories, onViewChange, fail }) {
    this.categories = categories;
    this.onViewChange = onViewChange;
    this.fail = fail;
    // What is on show. query: {by: "type", typeId, label} | {by: "codeName", code, name} | null
    this.shown = { query: null, page: 1, pageSize: PAGE_SIZES[0], rows: [], hasNext: false };
    this.columns = [];
    this.loads = new LatestLoad();
    this.failedLoad = null;
    this.activeRow = 0;
    this.editor = new ProductEditor({ categories, knownColumns: () => this.knownColumns() });
    this.exporter = new CsvExportButton({ query: () => this.shown.query, columns: () => this.columns, fail });

    byId("search-form").addEventListener("submit", (event) => {
      event.preventDefault();
      this.search(byId("search-code").value, byId("search-name").value);
    });
    byId("page-size").replaceChildren(...PAGE_SIZES.map((size) => el("option", { value: size }, String(size))));
    byId("page-number").max = String(MAX_PAGE);
    byId("grid-add").addEventListener("click", () => this.addRow());
    byId("page-prev").addEventListener("click", () => this.goToPage(this.shown.page - 1));
    byId("page-next").addEventListener("click", () => this.goToPage(this.shown.page + 1));
    byId("page-form").addEventListener("submit", (event) => {
      event.preventDefault();
      this.jumpToPage(byId("page-number").value);
    });
    byId("page-size").addEventListener("change", (event) => {
      const pageSize = Number(event.target.value);
      // With nothing on show there is nothing to load: the size waits for the first selection.
      if (!this.shown.query) {
        this.shown.pageSize = pageSize;
        this.onViewChange();
        return;
      }
      this.load({ ...this.shown, page: 1, pageSize });
    });
    byId("grid-retry").addEventListener("click", () => this.failedLoad && this.load(this.failedLoad));
    byId("grid-body").addEventListener("keydown", (event) => this.handleKey(event));
    byId("grid-body").addEventListener("focusin", (event) => {
      const row = event.target.closest("tr");
      if (row) this.setActiveRow(Number(row.dataset.index));
    });
    this.render();
  }

  get query() {
    return this.shown.query;
  }

  // The part of the view worth keeping across a page reload or a new
  // sign-in: what the user last asked for, shown or not (a load that
  // failed because the session ended is what they wanted to see).
  viewState() {
    const { query, page, pageSize } = this.failedLoad ?? this.shown;
    return { query, page, pageSize };
  }

  restore({ query, page, pageSize }) {
    const size = PAGE_SIZES.includes(pageSize) ? pageSize : this.shown.pageSize;
    this.shown.pageSize = size;
    this.renderPager();
    if (query && (query.by === "type" || query.by === "codeName")) {
      if (query.by === "codeName") {
        byId("search-code").value = query.code ?? "";
        byId("search-name").value = query.name ?? "";
      }
      this.load({ query, page: Number.isInteger(page) && page > 0 ? page : 1, pageSize: size }, { emptyPage: "back" });
    }
  }

  async showCategory(node) {
    const shownOk = await this.load({ ...this.shown, query: { by: "type", typeId: node.id, label: node.text }, page: 1 });
    if (shownOk) {
      byId("search-code").value = "";
      byId("search-name").value = "";
    }
    return shownOk;
  }

  // Loads what is on show again, after a change made here or elsewhere:
  // a page that the change emptied gives way to the last page with rows.
  reload() {
    return this.shown.query ? this.load(this.shown, { emptyPage: "back" }) : Promise.resolve(false);
  }

  // The category on show is gone.
  clear() {
    this.loads.cancel();
    this.failedLoad = null;
    this.shown = { ...this.shown, query: null, page: 1, rows: [], hasNext: false };
    this.setLoading(false);
    this.render();
    this.onViewChange();
  }

  search(code, name) {
    return this.load({ ...this.shown, query: { by: "codeName", code, name }, page: 1 });
  }

  goToPage(page, options) {
    if (!this.shown.query || page < 1) return Promise.resolve(false);
    return this.load({ ...this.shown, page }, options);
  }

  jumpToPage(text) {
    const page = Number(text);
    if (!Number.isInteger(page) || page < 1 || page > MAX_PAGE) {
      showNotice("No such page", `Enter a page number from 1 to ${MAX_PAGE}.`, "info");
      this.renderPager();
      return;
    }
    if (page !== this.shown.page) this.goToPage(page, { emptyPage: "refuse" });
  }

  // Loads target ({query, page, pageSize}) and shows it once it is there.
  // emptyPage says what an empty page after the first means: "show" it,
  // go "back" to the last page with rows (after a change), or "refuse" it
  // and keep the view (a page number typed past the end). focusRow: put
  // the keyboard focus on the first row once shown. Resolves to true when
  // the target is on show.
  async load(target, { emptyPage = "show", focusRow = false } = {}) {
    const isLatest = this.loads.begin();
    const retrying = Boolean(this.failedLoad);
    this.failedLoad = null;
    this.setLoading(true);
    try {
      let page = target.page;
      let result = await api.loadProductPage(target.query, page, target.pageSize);
      while (emptyPage === "back" && result.rows.length === 0 && page > 1 && isLatest()) {
        page -= 1;
        result = await api.loadProductPage(target.query, page, target.pageSize);
      }
      if (!isLatest()) return false;
      if (emptyPage === "refuse" && result.rows.length === 0 && page > 1) {
        showNotice(`There is no page ${page}`, "The products end on an earlier page.", "info");
        return false;
      }
      this.shown = { ...target, page, rows: result.rows, hasNext: result.hasNext };
      const columns = columnsOf(result.rows);
      if (columns.length) this.columns = columns;
      this.activeRow = 0;
      // The notice about the failed load is out of date.
      if (retrying) hideNotice();
      this.render();
      if (focusRow) this.focusRow(0);
      return true;
    } catch (error) {
      if (!isLatest()) return false;
      this.failedLoad = target;
      this.fail(error);
      return false;
    } finally {
      if (isLatest()) {
        this.setLoading(false);
        this.renderPager();
        this.onViewChange();
      }
    }
  }

  // The grid says at once that it is busy (aria-busy); "Loading…" covers
  // the rows only when the answer takes longer than a moment.
  setLoading(loading) {
    clearTimeout(this.loadingTimer);
    byId("grid-scroll").setAttribute("aria-busy", String(loading));
    if (loading) this.loadingTimer = setTimeout(() => show(byId("grid-loading"), true), BUSY_DELAY_MS);
    else show(byId("grid-loading"), false);
    show(byId("grid-failure"), !loading && Boolean(this.failedLoad));
  }

  describeQuery(query) {
    if (!query) return "Select a category, or search by code and name.";
    if (query.by === "type") {
      const known = this.categories().find((node) => node.id === query.typeId);
      return `Category "${known ? known.text : query.label}" (${query.typeId})`;
    }
    const parts = [];
    if (query.code) parts.push(`code starts with "${query.code}"`);
    if (query.name) parts.push(`name starts with "${query.name}"`);
    return parts.length ? `Search: ${parts.join(", ")}` : "All products";
  }

  render() {
    const { query, rows } = this.shown;
    byId("grid-filter").textContent = this.describeQuery(query);
    const columns = this.columns;
    const names = new Map(this.categories().map((node) => [node.id, node.text]));
    byId("grid-head").replaceChildren(
      el("th", { scope: "col", className: "col-actions" }, el("span", { className: "visually-hidden" }, "Actions")),
      ...columns.map((name, i) => el("th", {
        scope: "col",
        title: name,
        dataset: { column: name },
        className: this.columnClass(columns, i),
      }, columnLabel(name))));
    byId("grid").hidden = rows.length === 0;
    byId("grid-body").replaceChildren(...rows.map((row, index) => this.renderRow(row, index, columns, names)));
    this.setActiveRow(Math.min(this.activeRow, Math.max(rows.length - 1, 0)));

    byId("grid-empty").textContent = query ? "No products found." : "Nothing to show yet.";
    show(byId("grid-empty"), rows.length === 0);
    this.renderPager();
  }

  renderPager() {
    const { query, page, pageSize, rows, hasNext } = this.shown;
    const first = (page - 1) * pageSize + 1;
    byId("page-info").textContent = !query
      ? ""
      : rows.length
        ? `Page ${page} · rows ${first}–${first + rows.length - 1}`
        : "No rows";
    byId("page-prev").disabled = !query || page <= 1;
    byId("page-next").disabled = !query || !hasNext;
    byId("page-number").value = query ? String(page) : "";
    byId("page-number").disabled = !query;
    byId("page-size").value = String(pageSize);
    this.exporter.update();
    if (this.failedLoad) {
      const { query: wanted, page: wantedPage } = this.failedLoad;
      byId("grid-failure-text").textContent =
        `${this.describeQuery(wanted)}, page ${wantedPage}, could not be loaded.`;
    }
  }

  columnClass(columns, index) {
    const classes = [];
    if (isNumericColumn(columns, index)) classes.push("numeric");
    if (!isEssentialColumn(columns, columns[index])) classes.push("col-extra");
    return classes.join(" ") || undefined;
  }

  renderCell(row, columns, index, names) {
    const name = columns[index];
    const value = row[name] ?? "";
    const props = { dataset: { column: name, value }, className: this.columnClass(columns, index) };
    if (name === CATEGORY_COLUMN) {
      const category = names.get(value);
      return el("td", { ...props, title: category ? undefined : "Not a category in the tree" },
        category ? el("span", { className: "category-name" }, category) : null,
        category ? " " : null,
        el("small", { className: "category-id" }, value));
    }
    const text = cellText(columns, index, value);
    return el("td", { ...props, title: text !== value ? value : undefined }, text);
  }

  renderRow(row, index, columns, names) {
    const label = productLabel(row);
    return el("tr", { tabindex: "-1", dataset: { index }, ondblclick: () => this.editRow(row) },
      el("td", { className: "col-actions" },
        el("button", {
          type: "button", className: "button button-small", tabindex: "-1", "aria-label": `Edit ${label}`,
          onclick: () => this.editRow(row),
        }, "Edit"),
        el("button", {
          type: "button",
          className: "button button-small button-danger",
          tabindex: "-1",
          "aria-label": `Delete ${label}`,
          disabled: !(KEY_COLUMN in row),
          onclick: () => this.deleteRow(row),
        }, "Delete")),
      ...columns.map((_, i) => this.renderCell(row, columns, i, names)));
  }

  rowElements() {
    return [...byId("grid-body").children];
  }

  // One row (and its buttons) is in the Tab order: the active one.
  setActiveRow(index) {
    this.activeRow = index;
    this.rowElements().forEach((tr, i) => {
      tr.tabIndex = i === index ? 0 : -1;
      for (const button of tr.querySelectorAll("button")) button.tabIndex = i === index ? 0 : -1;
    });
  }

  focusRow(index) {
    const rows = this.rowElements();
    if (!rows.length) return;
    const target = Math.max(0, Math.min(index, rows.length - 1));
    this.setActiveRow(target);
    rows[target].focus();
  }

  // Up/Down/Home/End move between rows, Enter edits, Delete deletes,
  // PageUp/PageDown turn the page.
  handleKey(event) {
    const tr = event.target.closest("tr");
    if (!tr || event.altKey || event.ctrlKey || event.metaKey) return;
    const index = Number(tr.dataset.index);
    const onRow = event.target === tr;
    const row = this.shown.rows[index];
    switch (event.key) {
      case "ArrowDown": this.focusRow(index + 1); break;
      case "ArrowUp": this.focusRow(index - 1); break;
      case "Home": this.focusRow(0); break;
      case "End": this.focusRow(this.shown.rows.length - 1); break;
      case "PageDown":
        if (this.shown.hasNext) this.goToPage(this.shown.page + 1, { focusRow: true });
        break;
      case "PageUp":
        if (this.shown.page > 1) this.goToPage(this.shown.page - 1, { focusRow: true });
        break;
      case "Enter":
        if (!onRow) return;
        this.editRow(row);
        break;
      case "Delete":
        if (!onRow || !(KEY_COLUMN in row)) return;
        this.deleteRow(row);
        break;
      default:
        return;
    }
    event.preventDefault();
  }

  async editRow(row) {
    try {
      if (await this.editor.edit(row)) await this.reload();
    } catch (error) {
      this.fail(error);
    }
  }

  async addRow() {
    try {
      const query = this.shown.query;
      if (await this.editor.add(query && query.by === "type" ? query.typeId : "")) await this.reload();
    } catch (error) {
      this.fail(error);
    }
  }

  // Opens a dialog again that was open when the session ended (see
  // ProductEditor.resume); false when the draft is not the grid's.
  resumeDraft(draft) {
    const pending = this.editor.resume(draft);
    if (!pending) return false;
    pending
      .then((changed) => changed && this.reload())
      .catch(this.fail);
    return true;
  }

  async deleteRow(row) {
    try {
      if (!(await this.editor.remove(row))) return;
    } catch (error) {
      this.fail(error);
      return;
    }
    const position = this.activeRow;
    await this.reload();
    // The focus was on the row that went: move it to the one in its place.
    if (this.shown.rows.length) this.focusRow(position);
    else byId("search-code").focus();
  }

  // The insert needs every column in table order: take them from the rows
  // seen so far, else from any one product.
  async knownColumns() {
    if (this.columns.length) return this.columns;
    const sample = await api.loadProductPage({ by: "codeName", code: "", name: "" }, 1, 1);
    this.columns = columnsOf(sample.rows);
    return this.columns;
  }
}

// The category pane: loads the tree, filters it as the user types, and adds
// or deletes nodes through the tree document. Selecting a node tells the
// owner which category to show.
import * as api from "./api.js";
import { byId, show } from "./dom.js";
import { confirmAction, openFormDialog } from "./dialogs.js";
import { showNotice } from "./notice.js";
import { TreeView } from "./treeView.js";
import {
  TOP_LEVEL_PARENT, ancestorIdsOf, branchIds, countBranch, filterTree, findNode, flattenTree, normalizeTree, parentIdOf,
} from "./treeModel.js";

// A filter that matches more categories shows this many (and says so):
// drawing thousands of open branches would stall the page.
const FILTER_SHOWN_MAX = 300;

const ADD_DRAFT = "add category";

export class TreePanel {
  // onSelect(node or null) runs when the selection changes by the user or
  // because the selected node went away; onLoaded() after the nodes came;
  // fail(error) reports a failure.
  constructor({ onSelect, onChange, onLoaded, fail }) {
    this.onSelect = onSelect;
    this.onChange = onChange;
    this.onLoaded = onLoaded;
    this.fail = fail;
    this.nodes = [];
    this.flat = [];
    // The category on show, also while a filter hides it.
    this.shownId = null;
    // While a filter is on: its text, and the branches open in the whole tree.
    this.filterText = "";
    this.fullExpanded = new Set();
    this.view = new TreeView(byId("tree"), {
      onSelect: (node) => {
        this.shownId = node.id;
        this.updateButtons();
        this.onSelect(node);
        this.onChange();
      },
      onDeleteKey: () => this.deleteSelected(),
    });
    byId("tree-add-child").addEventListener("click", () => this.addNode(this.selectedId() ?? TOP_LEVEL_PARENT));
    byId("tree-add-top").addEventListener("click", () => this.addNode(TOP_LEVEL_PARENT));
    byId("tree-delete").addEventListener("click", () => this.deleteSelected());
    byId("tree-refresh").addEventListener("click", () => this.load().catch(this.fail));
    const filterBox = byId("tree-filter");
    filterBox.addEventListener("input", () => this.applyFilter());
    filterBox.addEventListener("keydown", (event) => {
      if (event.key === "Escape" && filterBox.value) {
        event.preventDefault();
        filterBox.value = "";
        this.applyFilter();
      } else if (event.key === "ArrowDown") {
        event.preventDefault();
        byId("tree").querySelector("[role=treeitem][tabindex='0']")?.focus();
      }
    });
    this.updateButtons();
  }

  // Shows the categories whose title or id holds the filter's text, with
  // the categories above them, every branch on the way open; an empty
  // filter brings back the whole tree as it was.
  applyFilter() {
    const text = byId("tree-filter").value.trim();
    const status = byId("tree-filter-status");
    if (!text) {
      status.textContent = "";
      if (!this.filterText) return;
      this.filterText = "";
      this.view.render(this.nodes, { expanded: this.fullExpanded, selectedId: this.shownId });
      if (this.view.selectedId) {
        for (const id of ancestorIdsOf(this.view.selectedId)) this.view.expand(id);
        this.view.updateTabStop();
      }
      show(byId("tree-empty"), this.nodes.length === 0);
      this.updateButtons();
      return;
    }
    if (!this.filterText) this.fullExpanded = new Set(this.view.expanded);
    this.filterText = text;
    const { nodes, matches, kept } = filterTree(this.nodes, text, FILTER_SHOWN_MAX);
    this.view.render(nodes, { expanded: new Set(branchIds(nodes)), selectedId: this.shownId });
    show(byId("tree-empty"), false);
    status.textContent = matches === 0
      ? `No category matches "${text}".`
      : kept < matches
        ? `Showing the first ${kept} of ${matches.toLocaleString()} matching categories; type more to narrow them down.`
        : `${matches} ${matches === 1 ? "category matches" : "categories match"}.`;
    this.updateButtons();
  }

  selectedId() {
    return this.view.selectedId;
  }

  expandedIds() {
    return [...(this.filterText ? this.fullExpanded : this.view.expanded)];
  }

  // Every category in tree order: [{id, text, level}].
  categoryList() {
    return this.flat;
  }

  // Marks the category whose products are on show (null: none), opening
  // the branches above it, without showing it again.
  showSelected(id) {
    this.shownId = id ?? null;
    if (id === this.view.selectedId) return;
    if (id && this.view.items.has(id)) this.view.revealAndSelect(id, { notify: false });
    else this.view.clearSelection();
    this.updateButtons();
  }

  // Loads the tree again, keeping open branches and the selection where the
  // nodes still exist. Options: selectId (select and reveal it), expanded,
  // notify (false: select without showing the category's products).
  async load({ selectId, expanded, notify = true } = {}) {
    const tree = byId("tree");
    tree.setAttribute("aria-busy", "true");
    try {
      this.nodes = normalizeTree(await api.loadTree());
    } finally {
      tree.removeAttribute("aria-busy");
    }
    this.flat = flattenTree(this.nodes);
    const keepFocus = tree.contains(document.activeElement);
    const previousShown = this.shownId;
    if (this.filterText && selectId) {
      // A node to select is shown in the whole tree.
      this.fullExpanded = new Set(expanded ?? this.fullExpanded);
      byId("tree-filter").value = "";
      this.applyFilter();
    } else if (this.filterText) {
      if (expanded) this.fullExpanded = new Set(expanded);
      this.applyFilter();
    } else {
      this.view.render(this.nodes, { expanded: new Set(expanded ?? this.view.expanded), selectedId: this.shownId });
      show(byId("tree-empty"), this.nodes.length === 0);
    }
    if (selectId && findNode(this.nodes, selectId)) {
      if (selectId !== this.view.selectedId) {
        this.view.revealAndSelect(selectId, { notify });
      } else {
        for (const id of ancestorIdsOf(selectId)) this.view.expand(id);
        this.view.updateTabStop();
      }
    }
    if (keepFocus && this.view.focusedId) this.view.focus(this.view.focusedId);
    this.updateButtons();
    this.onLoaded();
    if (previousShown && !findNode(this.nodes, previousShown)) {
      // The category on show is gone (deleted here or elsewhere).
      this.shownId = null;
      this.onSelect(null);
      this.onChange();
    }
  }

  updateButtons() {
    const node = this.view.selectedNode();
    byId("tree-delete").disabled = !node;
    byId("tree-add-child").disabled = !node;
    byId("tree-add-child").title = node
      ? `Add a category under "${node.text}"`
      : "Select a category first";
  }

  // Opens the add dialog again that was open when the session ended, with
  // the title typed; false when the draft is not the tree's or its parent
  // is gone.
  resumeDraft(draft) {
    if (draft.kind !== ADD_DRAFT || typeof draft.parentId !== "string") return false;
    // A parent deleted meanwhile takes no child.
    if (draft.parentId !== TOP_LEVEL_PARENT && !findNode(this.nodes, draft.parentId)) return false;
    this.addNode(draft.parentId, draft.values?.title ?? "");
    return true;
  }

  async addNode(parentId, typedTitle = "") {
    const parent = parentId === TOP_LEVEL_PARENT ? null : findNode(this.nodes, parentId);
    let added = null;
    try {
      await openFormDialog({
        title: parent ? "Add a category" : "Add a top-level category",
        hint: parent ? `The new category goes under "${parent.text}".` : "The new category goes on the top level.",
        fields: [{ name: "title", label: "Title", value: typedTitle }],
        okLabel: "Add",
        draft: { kind: ADD_DRAFT, parentId },
        validate: ([title]) => (title.trim() ? [] : [{ index: 0, text: "Enter a title." }]),
        // Only the add itself: once it succeeded, nothing may send it twice.
        submit: async ([title]) => {
          added = { id: await api.addTreeNode(parentId, title.trim()), title: title.trim() };
        },
      });
      if (!added) return;
      const expanded = this.expandedIds();
      if (parent) expanded.push(parent.id);
      await this.load({ selectId: added.id, expanded });
      showNotice("Category added", `"${added.title}" (${added.id})`, "info");
    } catch (error) {
      this.fail(error);
    }
  }

  async deleteSelected() {
    const node = this.view.selectedNode();
    if (!node) return;
    const count = countBranch(node);
    const text = (count === 1
      ? "This deletes 1 category. Its products stay in the product list."
      : `This deletes ${count} categories: "${node.text}" and the ${count - 1} below it. Their products stay in the product list.`) +
      (count === 1 ? " It can be restored from History." : " The whole branch can be restored from History.");
    const sure = await confirmAction({ title: `Delete "${node.text}"?`, text, okLabel: `Delete ${count}` });
    if (!sure) {
      this.view.focus(node.id);
      return;
    }
    try {
      await api.deleteTreeNode(node.id);
      const parentId = parentIdOf(node.id);
      await this.load({ selectId: parentId ?? undefined });
      if (parentId && this.view.selectedId === parentId) this.view.focus(parentId);
      else byId("tree-add-top").focus();
      showNotice("Deleted", `${count === 1 ? "1 category" : `${count} categories`} removed.`, "info");
    } catch (error) {
      this.fail(error);
    }
  }
}

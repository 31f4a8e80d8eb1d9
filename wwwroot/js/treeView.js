// An ARIA tree view (role tree/treeitem/group) with one focusable item at a
// time (roving tabindex). Keys: Up/Down move, Right opens or goes to the
// first child, Left closes or goes to the parent, Home/End, Enter or Space
// select, Delete asks the owner to delete, printable characters jump to the
// next item that starts with them. Runs on the page's only thread.
import { el } from "./dom.js";

export class TreeView {
  constructor(root, { onSelect, onDeleteKey }) {
    this.root = root;
    this.onSelect = onSelect;
    this.onDeleteKey = onDeleteKey;
    this.nodes = [];
    this.expanded = new Set();
    this.selectedId = null;
    this.focusedId = null;
    this.items = new Map(); // id -> {node, item, group, parentId}
    root.addEventListener("keydown", (event) => this.handleKey(event));
    root.addEventListener("click", (event) => this.handleClick(event));
  }

  // Draws the nodes; expanded ids and the selection that no longer exist are dropped.
  render(nodes, { expanded = this.expanded, selectedId = this.selectedId } = {}) {
    this.nodes = nodes;
    this.items.clear();
    this.root.replaceChildren(...this.renderLevel(nodes, 1, null));
    this.expanded = new Set([...expanded].filter((id) => this.items.has(id)));
    for (const id of this.expanded) this.setExpandedState(id, true);
    this.selectedId = this.items.has(selectedId) ? selectedId : null;
    if (this.selectedId) this.items.get(this.selectedId).item.setAttribute("aria-selected", "true");
    if (!this.items.has(this.focusedId)) this.focusedId = null;
    this.updateTabStop();
  }

  renderLevel(nodes, level, parentId) {
    return nodes.map((node, index) => {
      const labelId = `tree-label-${this.items.size}`;
      const hasChildren = node.children.length > 0;
      const item = el("li", {
        role: "treeitem",
        tabindex: "-1",
        "aria-level": level,
        "aria-setsize": nodes.length,
        "aria-posinset": index + 1,
        "aria-selected": "false",
        "aria-expanded": hasChildren ? "false" : undefined,
        "aria-labelledby": labelId,
        dataset: { id: node.id },
      });
      const row = el("div", { className: "tree-row" },
        el("span", { className: "tree-toggle", "aria-hidden": "true" }),
        el("span", { className: "tree-label", id: labelId }, node.text || "(untitled)"),
        el("span", { className: "tree-id" }, node.id));
      row.style.setProperty("--level", String(level - 1));
      item.append(row);
      const entry = { node, item, group: null, parentId };
      this.items.set(node.id, entry);
      if (hasChildren) {
        entry.group = el("ul", { role: "group", hidden: true }, ...this.renderLevel(node.children, level + 1, node.id));
        item.append(entry.group);
      }
      return item;
    });
  }

  // Items the user can see, in screen order.
  visibleIds() {
    const ids = [];
    const walk = (nodes) => {
      for (const node of nodes) {
        ids.push(node.id);
        if (node.children.length && this.expanded.has(node.id)) walk(node.children);
      }
    };
    walk(this.nodes);
    return ids;
  }

  setExpandedState(id, open) {
    const entry = this.items.get(id);
    if (!entry || !entry.group) return;
    entry.item.setAttribute("aria-expanded", String(open));
    entry.group.hidden = !open;
    if (open) this.expanded.add(id);
    else this.expanded.delete(id);
  }

  expand(id) {
    this.setExpandedState(id, true);
  }

  collapse(id) {
    this.setExpandedState(id, false);
    // Focus must not stay on an item that has just been hidden.
    if (this.focusedId && this.focusedId !== id && this.focusedId.startsWith(id)) this.focus(id);
    this.updateTabStop();
  }

  revealAndSelect(id, { notify = true } = {}) {
    if (!this.items.has(id)) return;
    for (let parent = this.items.get(id).parentId; parent; parent = this.items.get(parent).parentId) this.expand(parent);
    this.select(id, { notify });
  }

  // notify false selects without telling the owner (restoring a view).
  select(id, { notify = true } = {}) {
    if (!this.items.has(id)) return;
    if (this.selectedId && this.items.has(this.selectedId)) {
      this.items.get(this.selectedId).item.setAttribute("aria-selected", "false");
    }
    this.selectedId = id;
    this.items.get(id).item.setAttribute("aria-selected", "true");
    if (notify) {
      this.focus(id);
      this.onSelect(this.items.get(id).node);
    } else {
      this.updateTabStop();
    }
  }

  // No category selected (the grid shows something else).
  clearSelection() {
    if (this.selectedId && this.items.has(this.selectedId)) {
      this.items.get(this.selectedId).item.setAttribute("aria-selected", "false");
    }
    this.selectedId = null;
    this.updateTabStop();
  }

  focus(id) {
    if (!this.items.has(id)) return;
    this.focusedId = id;
    this.updateTabStop();
    const item = this.items.get(id).item;
    item.focus();
    item.querySelector(".tree-row").scrollIntoView({ block: "nearest" });
  }

  // Exactly one item is reachable with Tab: the focused, else the selected, else the first.
  updateTabStop() {
    const visible = this.visibleIds();
    const target = [this.focusedId, this.selectedId].find((id) => id && visible.includes(id)) ?? visible[0];
    for (const [id, entry] of this.items) entry.item.tabIndex = id === target ? 0 : -1;
  }

  selectedNode() {
    return this.selectedId ? this.items.get(this.selectedId).node : null;
  }

  handleClick(event) {
    const item = event.target.closest("[role=treeitem]");
    if (!item || !this.root.contains(item)) return;
    event.stopPropagation();
    const id = item.dataset.id;
    const entry = this.items.get(id);
    if (event.target.closest(".tree-toggle") && entry.group) {
      if (this.expanded.has(id)) this.collapse(id);
      else this.expand(id);
      this.focus(id);
      return;
    }
    if (entry.group && !this.expanded.has(id)) this.expand(id);
    this.select(id);
  }

  handleKey(event) {
    const item = event.target.closest("[role=treeitem]");
    if (!item || event.altKey || event.ctrlKey || event.metaKey) return;
    const id = item.dataset.id;
    const entry = this.items.get(id);
    const visible = this.visibleIds();
    const position = visible.indexOf(id);
    let handled = true;
    switch (event.key) {
      case "ArrowDown":
        if (position < visible.length - 1) this.focus(visible[position + 1]);
        break;
      case "ArrowUp":
        if (position > 0) this.focus(visible[position - 1]);
        break;
      case "ArrowRight":
        if (entry.group && !this.expanded.has(id)) this.expand(id);
        else if (entry.group) this.focus(entry.node.children[0].id);
        break;
      case "ArrowLeft":
        if (entry.group && this.expanded.has(id)) this.collapse(id);
        else if (entry.parentId) this.focus(entry.parentId);
        break;
      case "Home":
        this.focus(visible[0]);
        break;
      case "End":
        this.focus(visible[visible.length - 1]);
        break;
      case "Enter":
      case " ":
        this.select(id);
        break;
      case "Delete":
        this.select(id);
        this.onDeleteKey();
        break;
      default:
        handled = this.typeAhead(event.key, visible, position);
    }
    if (handled) {
      event.preventDefault();
      event.stopPropagation();
    }
  }

  typeAhead(key, visible, position) {
    if (key.length !== 1 || key === " ") return false;
    const wanted = key.toLocaleLowerCase();
    const order = [...visible.slice(position + 1), ...visible.slice(0, position + 1)];
    const match = order.find((id) => this.items.get(id).node.text.toLocaleLowerCase().startsWith(wanted));
    if (match) this.focus(match);
    return true;
  }
}

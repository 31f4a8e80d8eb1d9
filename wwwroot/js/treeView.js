// An ARIA tree view (role tree/treeitem/group) with one focusable item at a
// time (roving tabindex). Keys: Up/Down move, Right opens or goes to the
// first child, Left closes or goes to the parent, Home/End, Enter or Space
// select, Delete asks the owner to delete, printable characters jump to the
// next item that starts with them. Runs on the page's only thread.
// A branch's items are made when it is first opened, so that a tree of
// thousands of nodes shows its top level at once; every node has an entry
// from the start, its element once its parent's group has been drawn.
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
    this.items = new Map(); // id -> {node, parentId, level, index, setSize, item, group}
    this.tabStopId = null;
    root.addEventListener("keydown", (event) => this.handleKey(event));
    root.addEventListener("click", (event) => this.handleClick(event));
  }

  // Draws the nodes; expanded ids and the selection that no longer exist are dropped.
  render(nodes, { expanded = this.expanded, selectedId = this.selectedId } = {}) {
    this.nodes = nodes;
    this.items.clear();
    this.indexLevel(nodes, 1, null);
    this.expanded = new Set([...expanded].filter((id) => this.items.has(id) && this.items.get(id).node.children.length));
    this.selectedId = this.items.has(selectedId) ? selectedId : null;
    if (!this.items.has(this.focusedId)) this.focusedId = null;
    this.tabStopId = null;
    this.root.replaceChildren(...nodes.map((node) => this.drawItem(this.items.get(node.id))));
    this.updateTabStop();
  }

  indexLevel(nodes, level, parentId) {
    nodes.forEach((node, index) => {
      this.items.set(node.id, { node, parentId, level, index, setSize: nodes.length, item: null, group: null });
      this.indexLevel(node.children, level + 1, node.id);
    });
  }

  // The element of a node whose parent's group is drawn, with its own
  // group when it is open.
  drawItem(entry) {
    const { node, level } = entry;
    const labelId = `tree-label-${node.id}`;
    const hasChildren = node.children.length > 0;
    const item = el("li", {
      role: "treeitem",
      tabindex: "-1",
      "aria-level": level,
      "aria-setsize": entry.setSize,
      "aria-posinset": entry.index + 1,
      "aria-selected": node.id === this.selectedId ? "true" : "false",
      "aria-expanded": hasChildren ? String(this.expanded.has(node.id)) : undefined,
      "aria-labelledby": labelId,
      dataset: { id: node.id },
    });
    const row = el("div", { className: "tree-row" },
      el("span", { className: "tree-toggle", "aria-hidden": "true" }),
      el("span", { className: "tree-label", id: labelId }, node.text || "(untitled)"),
      el("span", { className: "tree-id" }, node.id));
    row.style.setProperty("--level", String(level - 1));
    item.append(row);
    entry.item = item;
    entry.group = null;
    if (hasChildren && this.expanded.has(node.id)) this.drawGroup(entry);
    return item;
  }

  drawGroup(entry) {
    entry.group = el("ul", { role: "group" }, ...entry.node.children.map((child) => this.drawItem(this.items.get(child.id))));
    entry.item.append(entry.group);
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

  // A branch inside a closed one only changes its state: it is drawn open
  // when its parent opens.
  setExpandedState(id, open) {
    const entry = this.items.get(id);
    if (!entry || !entry.node.children.length) return;
    if (open) this.expanded.add(id);
    else this.expanded.delete(id);
    if (!entry.item) return;
    entry.item.setAttribute("aria-expanded", String(open));
    if (open && !entry.group) this.drawGroup(entry);
    else if (entry.group) entry.group.hidden = !open;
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
    const parents = [];
    for (let parent = this.items.get(id).parentId; parent; parent = this.items.get(parent).parentId) parents.unshift(parent);
    for (const parent of parents) this.expand(parent);
    this.select(id, { notify });
  }

  // notify false selects without telling the owner (restoring a view).
  select(id, { notify = true } = {}) {
    if (!this.items.has(id)) return;
    this.items.get(this.selectedId)?.item?.setAttribute("aria-selected", "false");
    this.selectedId = id;
    this.items.get(id).item?.setAttribute("aria-selected", "true");
    if (notify) {
      this.focus(id);
      this.onSelect(this.items.get(id).node);
    } else {
      this.updateTabStop();
    }
  }

  // No category selected (the grid shows something else).
  clearSelection() {
    this.items.get(this.selectedId)?.item?.setAttribute("aria-selected", "false");
    this.selectedId = null;
    this.updateTabStop();
  }

  focus(id) {
    const item = this.items.get(id)?.item;
    if (!item) return;
    this.focusedId = id;
    this.updateTabStop();
    item.focus();
    item.querySelector(".tree-row").scrollIntoView({ block: "nearest" });
  }

  // Whether the node shows: every branch above it is open.
  isVisible(id) {
    for (let parent = this.items.get(id)?.parentId; parent; parent = this.items.get(parent).parentId) {
      if (!this.expanded.has(parent)) return false;
    }
    return this.items.has(id);
  }

  // Exactly one item is reachable with Tab: the focused, else the selected, else the first.
  updateTabStop() {
    const target = [this.focusedId, this.selectedId].find((id) => id && this.isVisible(id)) ?? this.nodes[0]?.id ?? null;
    if (target === this.tabStopId && this.items.get(target)?.item?.tabIndex === 0) return;
    const previous = this.items.get(this.tabStopId)?.item;
    if (previous) previous.tabIndex = -1;
    this.tabStopId = target;
    const item = this.items.get(target)?.item;
    if (item) item.tabIndex = 0;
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
    if (event.target.closest(".tree-toggle") && entry.node.children.length) {
      if (this.expanded.has(id)) this.collapse(id);
      else this.expand(id);
      this.focus(id);
      return;
    }
    if (entry.node.children.length && !this.expanded.has(id)) this.expand(id);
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
        if (entry.node.children.length && !this.expanded.has(id)) this.expand(id);
        else if (entry.node.children.length) this.focus(entry.node.children[0].id);
        break;
      case "ArrowLeft":
        if (entry.node.children.length && this.expanded.has(id)) this.collapse(id);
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

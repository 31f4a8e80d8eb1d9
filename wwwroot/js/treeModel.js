// The category tree as the server sends it: nested {id, text, children}.
// A node's id is its parent's id plus two characters; a top-level id has
// three characters. These functions work on that data alone (no DOM).

export const TOP_LEVEL_PARENT = "A";

// Accepts the parsed tree text and returns clean nodes with a children array.
export function normalizeTree(data) {
  if (!Array.isArray(data)) return [];
  return data
    .filter((node) => node && typeof node === "object")
    .map((node) => ({
      id: String(node.id ?? ""),
      text: String(node.text ?? ""),
      children: normalizeTree(node.children),
    }));
}

export function findNode(nodes, id) {
  for (const node of nodes) {
    if (node.id === id) return node;
    const found = findNode(node.children, id);
    if (found) return found;
  }
  return null;
}

// The node itself and everything below it.
export function countBranch(node) {
  return 1 + node.children.reduce((sum, child) => sum + countBranch(child), 0);
}

export function parentIdOf(id) {
  return id.length > 3 ? id.slice(0, -2) : null;
}

// Ids of the node's ancestors, nearest last: "A100201" -> ["A10", "A1002"].
export function ancestorIdsOf(id) {
  const ids = [];
  for (let parent = parentIdOf(id); parent; parent = parentIdOf(parent)) ids.unshift(parent);
  return ids;
}

// Every node in tree order as {id, text, level} (top level 0).
export function flattenTree(nodes, level = 0, into = []) {
  for (const node of nodes) {
    into.push({ id: node.id, text: node.text, level });
    flattenTree(node.children, level + 1, into);
  }
  return into;
}

// The categories whose title or id contains text (letters of any case),
// each with the nodes above it, as a tree of copies; a kept node lists only
// its kept children. At most limit matches are kept, in tree order.
// Returns {nodes, matches: how many match in all, kept: how many are kept}.
export function filterTree(nodes, text, limit = Infinity) {
  const wanted = text.trim().toLocaleLowerCase();
  let matches = 0;
  let kept = 0;
  const prune = (list) => {
    const result = [];
    for (const node of list) {
      const isMatch = node.text.toLocaleLowerCase().includes(wanted) || node.id.toLocaleLowerCase().includes(wanted);
      if (isMatch) matches += 1;
      const keep = isMatch && kept < limit;
      if (keep) kept += 1;
      const children = prune(node.children);
      if (keep || children.length) result.push({ id: node.id, text: node.text, children });
    }
    return result;
  };
  return { nodes: prune(nodes), matches, kept };
}

// Ids of the nodes that have children.
export function branchIds(nodes, into = []) {
  for (const node of nodes) {
    if (node.children.length) into.push(node.id);
    branchIds(node.children, into);
  }
  return into;
}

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

// In a narrow window the category tree is a drawer over the page, opened
// by the "Categories" button and closed by Close, Escape, a click beside it
// or the choice of a category. In a wide window it is a plain pane.
import { byId, show } from "./dom.js";

// Matches the style sheet's narrow layout.
const narrowWindow = window.matchMedia("(max-width: 699px)");

export class TreeDrawer {
  constructor() {
    byId("drawer-toggle").addEventListener("click", () => this.set(!this.isOpen()));
    byId("drawer-close").addEventListener("click", () => this.close());
    byId("drawer-backdrop").addEventListener("click", () => this.close());
    byId("tree-pane").addEventListener("keydown", (event) => {
      if (event.key === "Escape" && narrowWindow.matches) this.close();
    });
    narrowWindow.addEventListener("change", () => this.close());
  }

  isOpen() {
    return byId("main-screen").classList.contains("drawer-open");
  }

  close() {
    this.set(false);
  }

  set(open) {
    const wasOpen = this.isOpen();
    byId("main-screen").classList.toggle("drawer-open", open);
    byId("drawer-toggle").setAttribute("aria-expanded", String(open));
    show(byId("drawer-backdrop"), open);
    // Tab stays in the open drawer.
    byId("grid-pane").inert = open;
    if (open) {
      (byId("tree").querySelector("[tabindex='0']") || byId("tree-add-top")).focus();
    } else if (wasOpen && byId("tree-pane").contains(document.activeElement)) {
      byId("drawer-toggle").focus();
    }
  }
}

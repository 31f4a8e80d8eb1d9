// The message box floating over the top of the page (it never pushes the
// page down): errors stay until dismissed or replaced, confirmations of a
// finished action fade out by themselves. details: the server's own words,
// shown on request.
import { byId } from "./dom.js";

const INFO_VISIBLE_MS = 4000;
let hideTimer = 0;

export function showNotice(title, text = "", kind = "error", details = "") {
  const bar = byId("notice");
  clearTimeout(hideTimer);
  byId("notice-title").textContent = title;
  byId("notice-text").textContent = text;
  byId("notice-details-text").textContent = details;
  byId("notice-details").hidden = !details || details === text;
  byId("notice-details").open = false;
  bar.dataset.kind = kind;
  // Errors interrupt (alert); confirmations are announced politely.
  bar.setAttribute("role", kind === "error" ? "alert" : "status");
  bar.hidden = false;
  if (kind !== "error") hideTimer = setTimeout(hideNotice, INFO_VISIBLE_MS);
}

export function hideNotice() {
  clearTimeout(hideTimer);
  byId("notice").hidden = true;
}

export function initNotice() {
  byId("notice-close").addEventListener("click", hideNotice);
}

// The message bar under the header: errors stay until dismissed or replaced,
// confirmations of a finished action fade out by themselves.
import { byId } from "./dom.js";

const INFO_VISIBLE_MS = 4000;
let hideTimer = 0;

export function showNotice(title, text = "", kind = "error") {
  const bar = byId("notice");
  clearTimeout(hideTimer);
  byId("notice-title").textContent = title;
  byId("notice-text").textContent = text;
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

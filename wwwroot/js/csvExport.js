// The "Export CSV" button: every product of the selection on show (the
// category or the search, all pages) as one CSV file, with progress while
// the products arrive and the file is written.
import * as api from "./api.js";
import { byId, el } from "./dom.js";
import { retryWhileLocked } from "./lockRetry.js";
import { showNotice } from "./notice.js";

// How long the browser may take to start saving the file before its
// in-memory address is released.
const DOWNLOAD_URL_LIFETIME_MS = 60_000;

const twoDigits = (number) => String(number).padStart(2, "0");

// "products-A0102-2026-12-13.csv", "products-search-code-P01-name-Ap-….csv":
// what was exported and on which (local) day; characters that file systems
// or browsers may refuse become "_".
export function exportFileName(query, date = new Date()) {
  const day = `${date.getFullYear()}-${twoDigits(date.getMonth() + 1)}-${twoDigits(date.getDate())}`;
  let what;
  if (query.by === "type") {
    what = query.typeId;
  } else {
    const parts = [];
    if (query.code) parts.push("code", query.code);
    if (query.name) parts.push("name", query.name);
    what = parts.length ? ["search", ...parts].join("-") : "all";
  }
  const safe = what.replace(/[^\p{L}\p{N}._-]+/gu, "_").slice(0, 80);
  return `products-${safe}-${day}.csv`;
}

// One try of the worker (csvExportWorker.js): resolves to {blob, count},
// rejects as the documents' requests do (api.js).
function fetchAndWrite(address, columns, { onReceived, onProgress }) {
  return new Promise((resolve, reject) => {
    const worker = new Worker(new URL("./csvExportWorker.js", import.meta.url), { type: "module" });
    worker.onmessage = ({ data }) => {
      if (data.received !== undefined) {
        onReceived(data.received);
        return;
      }
      if (data.progress) {
        onProgress(data.progress);
        return;
      }
      worker.terminate();
      if (data.failure?.network) {
        reject(new api.ServerError("network", "The server cannot be reached", "Check that it is running, then try again."));
      } else if (data.failure) {
        reject(api.replyFailure(data.failure.status, data.failure.text, data.failure.retryAfter));
      } else if (data.error) {
        reject(new api.ServerError("error", "The products could not be read", data.error));
      } else {
        resolve(data);
      }
    };
    worker.onerror = (event) => {
      worker.terminate();
      reject(new api.ServerError("error", "The CSV file could not be written", event.message || ""));
    };
    worker.postMessage({ address, columns });
  });
}

function saveFile(blob, name) {
  const url = URL.createObjectURL(blob);
  const link = el("a", { href: url, download: name, hidden: true });
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), DOWNLOAD_URL_LIFETIME_MS);
}

const megabytes = (count) => `${(count / 1e6).toFixed(1)} MB`;

export class CsvExportButton {
  // query() is the selection on show (null: none); columns() the columns
  // known so far, for the header of an export without rows.
  constructor({ query, columns, fail }) {
    this.query = query;
    this.columns = columns;
    this.fail = fail;
    this.running = false;
    this.button = byId("grid-export");
    this.button.addEventListener("click", () => this.run());
    this.update();
  }

  update() {
    this.button.disabled = this.running || !this.query();
  }

  status(text) {
    byId("export-status").textContent = text;
  }

  async run() {
    const query = this.query();
    if (!query || this.running) return;
    this.running = true;
    this.update();
    this.button.setAttribute("aria-busy", "true");
    this.status("Exporting: fetching the products…");
    try {
      const address = api.allProductsAddress(query);
      // Like every request, tried again while the database is locked.
      const { blob, count } = await retryWhileLocked(() => fetchAndWrite(address, this.columns(), {
        onReceived: (received) => this.status(`Exporting: fetching the products… ${megabytes(received)}`),
        onProgress: ({ done, total }) =>
          this.status(`Exporting: writing ${done.toLocaleString()} of ${total.toLocaleString()} products…`),
      }), { isLocked: api.isDatabaseLocked });
      if (count === 0) {
        this.status("");
        showNotice("Nothing to export", "The selection holds no products.", "info");
        return;
      }
      const name = exportFileName(query);
      saveFile(blob, name);
      this.status(`Exported ${count.toLocaleString()} product${count === 1 ? "" : "s"} to ${name}.`);
    } catch (error) {
      this.status("");
      this.fail(error);
    } finally {
      this.running = false;
      this.button.removeAttribute("aria-busy");
      this.update();
    }
  }
}

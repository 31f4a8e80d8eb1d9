// Modal dialogs built on <dialog>: the browser keeps focus inside, Escape
// cancels, and focus returns to the element that opened the dialog.
import { byId, el } from "./dom.js";

// Resolves to true when the user confirms, false otherwise.
export function confirmAction({ title, text, okLabel = "Delete" }) {
  const dialog = byId("confirm-dialog");
  byId("confirm-dialog-title").textContent = title;
  byId("confirm-dialog-text").textContent = text;
  byId("confirm-dialog-ok").textContent = okLabel;
  dialog.returnValue = "";
  return new Promise((resolve) => {
    dialog.addEventListener("close", () => resolve(dialog.returnValue === "ok"), { once: true });
    dialog.showModal();
    // The safe choice has the focus, so a stray Enter deletes nothing.
    byId("confirm-dialog-cancel").focus();
  });
}

// Shows a form with one text field per entry of fields
// ({name, label, value, hint}). validate(values) returns an error text or
// "" ; submit(values) does the work. A failed submit of kind "error" is shown
// in the dialog, which stays open with everything typed; other failures
// close the dialog and reject. Resolves to true after a successful submit,
// false when cancelled.
export function openFormDialog({ title, hint = "", fields, okLabel = "Save", validate, submit }) {
  const dialog = byId("form-dialog");
  const form = byId("form-dialog-form");
  const errorBox = byId("form-dialog-error");
  const okButton = byId("form-dialog-ok");
  const cancelButton = byId("form-dialog-cancel");
  byId("form-dialog-title").textContent = title;
  byId("form-dialog-hint").textContent = hint;
  byId("form-dialog-hint").hidden = !hint;
  okButton.textContent = okLabel;
  errorBox.hidden = true;

  const inputs = fields.map((field, index) => {
    const inputId = `form-field-${index}`;
    const hintId = field.hint ? `${inputId}-hint` : undefined;
    const input = el("input", {
      id: inputId,
      name: field.name,
      autocomplete: "off",
      inputmode: field.numeric ? "decimal" : undefined,
      "aria-describedby": hintId,
    });
    input.value = field.value ?? "";
    return {
      field,
      input,
      row: el("div", { className: "field" },
        el("label", { for: inputId }, field.label),
        input,
        field.hint ? el("small", { id: hintId, className: "field-hint" }, field.hint) : null),
    };
  });
  byId("form-dialog-fields").replaceChildren(...inputs.map((entry) => entry.row));

  return new Promise((resolve, reject) => {
    let busy = false;
    const readValues = () => inputs.map((entry) => entry.input.value);
    const showError = (text) => {
      errorBox.textContent = text;
      errorBox.hidden = !text;
    };
    const finish = (outcome) => {
      form.removeEventListener("submit", onSubmit);
      cancelButton.removeEventListener("click", onCancel);
      dialog.removeEventListener("cancel", onEscape);
      if (dialog.open) dialog.close();
      outcome();
    };
    const onCancel = () => { if (!busy) finish(() => resolve(false)); };
    const onEscape = (event) => {
      event.preventDefault();
      onCancel();
    };
    const onSubmit = async (event) => {
      event.preventDefault();
      if (busy) return;
      const values = readValues();
      const problem = validate ? validate(values) : "";
      if (problem) {
        showError(problem);
        return;
      }
      busy = true;
      okButton.disabled = true;
      showError("");
      try {
        await submit(values);
        finish(() => resolve(true));
      } catch (error) {
        if (error && error.kind === "error") {
          showError(error.message);
        } else {
          finish(() => reject(error));
        }
      } finally {
        busy = false;
        okButton.disabled = false;
      }
    };
    form.addEventListener("submit", onSubmit);
    cancelButton.addEventListener("click", onCancel);
    dialog.addEventListener("cancel", onEscape);
    dialog.showModal();
    if (inputs.length) {
      inputs[0].input.focus();
      inputs[0].input.select();
    }
  });
}

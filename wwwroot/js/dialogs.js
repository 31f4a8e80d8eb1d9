// Modal dialogs built on <dialog>: the browser keeps focus inside, Escape
// cancels, and focus returns to the element that opened the dialog.
import { byId, el } from "./dom.js";

// Slow work shows that it is running after this long, not at once, so
// quick answers do not flicker.
export const BUSY_DELAY_MS = 300;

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

function fieldControl(field, inputId) {
  if (!field.choices) {
    const input = el("input", { id: inputId, name: field.name, autocomplete: "off", inputmode: field.numeric ? "decimal" : undefined });
    input.value = field.value ?? "";
    return input;
  }
  const value = field.value ?? "";
  const options = field.choices.map((choice) => el("option", { value: choice.value }, choice.text));
  // A stored value that is no choice stays visible, so the user sees what
  // has to change.
  if (!field.choices.some((choice) => choice.value === value)) {
    options.unshift(el("option", { value }, value ? `${value} (${field.unknownChoice ?? "not in the list"})` : field.placeholder ?? ""));
  }
  const select = el("select", { id: inputId, name: field.name }, options);
  select.value = value;
  return select;
}

// Shows a form with one field per entry of fields: {name, label, value,
// hint, numeric} for a text box, plus choices [{value, text}] (and
// placeholder, unknownChoice) for a picker.
//   validate(values) returns [{index, text}]: what keeps the values from
//     being saved; checkOnOpen shows that for the values as they come in.
//   submit(values) does the work.
//   explain(error, values) turns a refusal into {index, text}: the text is
//     shown beside that field (index null: above the buttons), the server's
//     own message under "Details".
//   aside: a node shown under the fields (such as related information).
//   draft: what the caller needs to open this dialog again; when the
//     session ends under it, the error that rejects carries
//     {...draft, values: {field name: value typed}} as error.draft.
// A refusal or an unreachable server keeps the dialog open with everything
// typed; other failures close it and reject. Resolves to true after a
// successful submit, false when cancelled.
export function openFormDialog({
  title, hint = "", fields, okLabel = "Save", busyLabel = "Saving…", validate, checkOnOpen = false, submit, explain,
  draft, aside = null,
}) {
  const dialog = byId("form-dialog");
  const form = byId("form-dialog-form");
  const errorBox = byId("form-dialog-error");
  const details = byId("form-dialog-details");
  const okButton = byId("form-dialog-ok");
  const cancelButton = byId("form-dialog-cancel");
  byId("form-dialog-title").textContent = title;
  byId("form-dialog-hint").textContent = hint;
  byId("form-dialog-hint").hidden = !hint;
  okButton.textContent = okLabel;

  const entries = fields.map((field, index) => {
    const inputId = `form-field-${index}`;
    const hintId = field.hint ? `${inputId}-hint` : null;
    const errorId = `${inputId}-error`;
    const control = fieldControl(field, inputId);
    const error = el("p", { id: errorId, className: "field-error", hidden: true });
    control.setAttribute("aria-describedby", [hintId, errorId].filter(Boolean).join(" "));
    return {
      field,
      control,
      error,
      row: el("div", { className: "field" },
        el("label", { for: inputId }, field.label),
        control,
        hintId ? el("small", { id: hintId, className: "field-hint" }, field.hint) : null,
        error),
    };
  });
  byId("form-dialog-fields").replaceChildren(...entries.map((entry) => entry.row));
  byId("form-dialog-aside").replaceChildren(...(aside ? [aside] : []));

  const readValues = () => entries.map((entry) => entry.control.value);
  const showErrors = (problems, summary, serverText = "") => {
    entries.forEach((entry, index) => {
      const problem = problems.find((item) => item.index === index);
      entry.error.textContent = problem ? problem.text : "";
      entry.error.hidden = !problem;
      if (problem) {
        entry.control.setAttribute("aria-invalid", "true");
        entry.control.setAttribute("aria-errormessage", entry.error.id);
      } else {
        entry.control.removeAttribute("aria-invalid");
        entry.control.removeAttribute("aria-errormessage");
      }
    });
    byId("form-dialog-error-text").textContent = summary;
    errorBox.hidden = !summary;
    byId("form-dialog-details-text").textContent = serverText;
    details.hidden = !serverText;
    details.open = false;
  };
  const namesOf = (problems) => problems
    .filter((problem) => problem.index !== null)
    .map((problem) => entries[problem.index].field.label)
    .join(", ");
  const validationSummary = (problems, prefix) => {
    const names = namesOf(problems);
    return names ? `${prefix}: check ${names}.` : "";
  };

  showErrors([], "");
  if (checkOnOpen && validate) {
    const problems = validate(readValues());
    if (problems.length) showErrors(problems, validationSummary(problems, "This cannot be saved as it is"));
  }

  return new Promise((resolve, reject) => {
    let busy = false;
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
    const focusProblem = (problems) => {
      const first = problems.find((problem) => problem.index !== null);
      if (!first) return;
      // Show the field with its label, not only the box.
      entries[first.index].row.scrollIntoView({ block: "nearest" });
      entries[first.index].control.focus({ preventScroll: true });
    };
    const onSubmit = async (event) => {
      event.preventDefault();
      if (busy) return;
      const values = readValues();
      const problems = validate ? validate(values) : [];
      if (problems.length) {
        showErrors(problems, validationSummary(problems, "Not saved"));
        focusProblem(problems);
        return;
      }
      busy = true;
      okButton.disabled = true;
      form.setAttribute("aria-busy", "true");
      const busyTimer = setTimeout(() => {
        okButton.classList.add("is-busy");
        okButton.textContent = busyLabel;
      }, BUSY_DELAY_MS);
      showErrors([], "");
      try {
        await submit(values);
        finish(() => resolve(true));
      } catch (error) {
        if (error && error.kind === "error") {
          const said = explain ? explain(error, values) : { index: null, text: error.title };
          const problems = said.index === null ? [] : [said];
          showErrors(problems, said.index === null ? said.text : `Not saved: check ${namesOf(problems)}.`,
            error.detail || error.message);
          focusProblem(problems);
        } else if (error && error.kind === "network") {
          showErrors([], `Not saved: ${error.title.toLowerCase()}. What you typed is kept; try again.`);
        } else {
          if (draft && error && (error.kind === "session" || error.kind === "login")) {
            const typed = readValues();
            error.draft = { ...draft, values: Object.fromEntries(fields.map((field, i) => [field.name, typed[i]])) };
          }
          finish(() => reject(error));
        }
      } finally {
        clearTimeout(busyTimer);
        busy = false;
        okButton.disabled = false;
        okButton.classList.remove("is-busy");
        okButton.textContent = okLabel;
        form.removeAttribute("aria-busy");
      }
    };
    form.addEventListener("submit", onSubmit);
    cancelButton.addEventListener("click", onCancel);
    dialog.addEventListener("cancel", onEscape);
    dialog.showModal();
    const first = entries.find((entry) => entry.control.getAttribute("aria-invalid") === "true") ?? entries[0];
    if (first) {
      first.control.focus();
      if (first.control.select) first.control.select();
    }
  });
}

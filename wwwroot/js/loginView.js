// The sign-in form. Credentials go to the login document in a POST body.
import * as api from "./api.js";
import { byId, show } from "./dom.js";

export const WRONG_CREDENTIALS = "Wrong user name or password";

export class LoginView {
  // onLoggedIn(userName) runs after the server accepted the credentials.
  constructor({ onLoggedIn, fail }) {
    this.onLoggedIn = onLoggedIn;
    this.fail = fail;
    byId("login-form").addEventListener("submit", (event) => {
      event.preventDefault();
      this.submit();
    });
  }

  // reason: why the user has to sign in (again), or "".
  show(reason = "") {
    const reasonBox = byId("login-reason");
    reasonBox.textContent = reason;
    show(reasonBox, Boolean(reason));
    this.showError("");
    byId("login-password").value = "";
    const userName = byId("login-username");
    (userName.value ? byId("login-password") : userName).focus();
  }

  showError(text) {
    const box = byId("login-error");
    box.textContent = text;
    show(box, Boolean(text));
  }

  async submit() {
    const userName = byId("login-username").value;
    const password = byId("login-password").value;
    if (!userName) {
      this.showError("Enter your user name.");
      byId("login-username").focus();
      return;
    }
    const button = byId("login-submit");
    button.disabled = true;
    this.showError("");
    try {
      if (await api.logIn(userName, password)) {
        byId("login-password").value = "";
        this.onLoggedIn(userName);
      } else {
        this.showError(WRONG_CREDENTIALS);
        byId("login-password").select();
      }
    } catch (error) {
      // The server holds back a user after too many failed sign-ins.
      if (error.status === 429) {
        this.showError(error.detail);
        return;
      }
      this.fail(error);
    } finally {
      button.disabled = false;
    }
  }
}

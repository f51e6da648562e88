import "./shell/theme.css";
import { mount } from "svelte";
import App from "./App.svelte";
import { startHost } from "./bridge/bootstrap";
import { firstOf, onHostEvent, reportFailuresWith } from "./bridge/channel";
import { showToast } from "./shell/toasts.svelte";
import { showStartupFailure } from "./bridge/startup_failure";

function escapeHtml(text: string): string {
  return text.replace(/[&<>"]/g, (c) => ({ "&": "&amp;", "<": "&lt;", ">": "&gt;", '"': "&quot;" })[c] ?? c);
}

// The page's script has run its modules (read by the start-up measurements).
performance.mark("script-start");
startHost()
  .then((api) => {
    // The menu's reset asks and resets here until the settings screen takes it over.
    onHostEvent("menu", (name) => {
      if (firstOf(name) === "reset-settings") void api.resetSettings();
    });
    reportFailuresWith((message) => showToast(`Не получилось: ${escapeHtml(message)}`));
    onHostEvent("notice", (message) => showToast(escapeHtml(message), 12000));
    mount(App, { target: document.body });
  })
  .catch(showStartupFailure);

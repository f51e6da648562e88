import "./shell/theme.css";
import { mount } from "svelte";
import App from "./App.svelte";
import { mirrors } from "./bridge/mirrors.svelte";
import { startHost } from "./bridge/bootstrap";
import { firstOf, onHostEvent } from "./bridge/channel";
import { showStartupFailure } from "./bridge/startup_failure";

startHost()
  .then((api) => {
    // The menu's reset asks and resets here until the settings screen takes it over.
    onHostEvent("menu", (name) => {
      if (firstOf(name) === "reset-settings") void api.resetSettings();
    });
    mirrors.start();
    mount(App, { target: document.body });
  })
  .catch(showStartupFailure);

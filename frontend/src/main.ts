import "./shell/theme.css";
import { mount } from "svelte";
import App from "./App.svelte";
import { startHost } from "./bridge/bootstrap";
import { showStartupFailure } from "./bridge/startup_failure";

startHost()
  .then(() => mount(App, { target: document.body }))
  .catch(showStartupFailure);

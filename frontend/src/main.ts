import "./shell/theme.css";
import { mount } from "svelte";
import App from "./App.svelte";
import { callHost, getJson, onHostEvent } from "./bridge/channel";
import { dataUrls } from "./bridge/protocol";
import { showStartupFailure } from "./bridge/startup_failure";

// Links that arrive before a screen listens for them wait here.
export const queuedDeepLinks: string[] = [];

async function start(): Promise<void> {
  onHostEvent("deeplink", (link) => {
    if (typeof link === "string" && link !== "") queuedDeepLinks.push(link);
  });
  const bootstrap = await callHost("Config.GetBootstrap");
  if (bootstrap.initialDeepLink) queuedDeepLinks.push(bootstrap.initialDeepLink);
  const summary = await callHost("Cards.Load");
  const [cards, consts] = await Promise.all([
    getJson<unknown[]>(dataUrls.cards),
    getJson<{ sets: Record<string, string> }>(dataUrls.consts),
  ]);
  if (cards.length !== summary.records) throw new Error("список карт загружен не полностью");
  (window as unknown as { zyrkDeepLinks: string[] }).zyrkDeepLinks = queuedDeepLinks;
  mount(App, {
    target: document.body,
    props: { bootstrap, records: cards.length, sets: Object.keys(consts.sets).length },
  });
}

start().catch(showStartupFailure);

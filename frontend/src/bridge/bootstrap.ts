// The page's start-up: the bootstrap record, the card database, the stores, then the screens.
import { callHost, getJson } from "./channel";
import { HostApi, installHostApi, listenForDeepLinks } from "./host_api";
import { dataUrls } from "./protocol";

// Each step leaves a performance mark (read by the start-up measurements).
export async function startHost(): Promise<HostApi> {
  listenForDeepLinks();
  const bootstrap = await callHost("Config.GetBootstrap");
  performance.mark("bridge-ready");
  const testing = await callHost("CardData.GetTestingMode");
  const summary = await callHost("Cards.Load");
  const [cards, consts] = await Promise.all([
    getJson<unknown[]>(dataUrls.cards),
    getJson<Record<string, unknown>>(dataUrls.consts),
  ]);
  if (cards.length !== summary.records) throw new Error("список карт загружен не полностью");
  performance.mark("cards-loaded");
  const stores = await callHost("Stores.Load");
  performance.mark("stores-loaded");
  const api = new HostApi(bootstrap, testing, cards, consts, stores);
  installHostApi(api);
  return api;
}

import { beforeEach, describe, expect, test, vi } from "vitest";

// The bridge is replaced by a recording fake: calls resolve through `answers`, host events are
// fired by hand.
const handlers = new Map<string, (data: unknown) => void>();
const calls: { method: string; args: unknown[] }[] = [];
let answers: Record<string, (...args: unknown[]) => unknown> = {};

vi.mock("../src/bridge/channel", () => ({
  callHost: vi.fn(async (method: string, ...args: unknown[]) => {
    calls.push({ method, args });
    const answer = answers[method];
    return answer ? answer(...args) : null;
  }),
  onHostEvent: (name: string, fn: (data: unknown) => void) => {
    handlers.set(name, fn);
    return () => handlers.delete(name);
  },
  getJson: vi.fn(),
}));

const { HostApi, listenForDeepLinks, base64ToBytes, bytesToBase64 } = await import("../src/bridge/host_api");

const bootstrap = { version: "", userDataDir: "/u", storesDir: "/s", initialDeepLink: "drakvelzyrk://deck?a", dev: false };

function makeApi() {
  return new HostApi(bootstrap, false, [{ id: "1" }], { sets: {} }, { settings: {}, cards: {}, decks: { decks: [] }, featured: {} });
}

const nextTurn = () => new Promise((resolve) => setTimeout(resolve, 0));

beforeEach(() => {
  calls.length = 0;
  answers = {};
});

describe("HostApi", () => {
  test("deep links that arrive before anyone listens wait for the first listener, in order", async () => {
    listenForDeepLinks();
    const api = makeApi();
    handlers.get("deeplink")!("drakvelzyrk://deck?1");
    handlers.get("deeplink")!(["drakvelzyrk://deck?2"]);
    handlers.get("deeplink")!("");
    const seen: string[] = [];
    api.onDeepLink((link) => seen.push(link));
    expect(seen).toEqual([]); // delivered on the next turn
    await nextTurn();
    expect(seen).toEqual(["drakvelzyrk://deck?1", "drakvelzyrk://deck?2"]);
    handlers.get("deeplink")!("drakvelzyrk://deck?3");
    expect(seen).toEqual(["drakvelzyrk://deck?1", "drakvelzyrk://deck?2", "drakvelzyrk://deck?3"]);
    expect(api.getInitialDeepLink()).toBe("drakvelzyrk://deck?a");
    expect(api.getVersion()).toBe("8.4.6");
  });

  test("a binary file opens as bytes and missing request fields are sent empty", async () => {
    answers["Dialogs.OpenFile"] = () => ({ name: "deck.png", data: "AQID", binary: true });
    const file = await makeApi().openFile({ binary: 1 as unknown as boolean, filters: [] });
    expect(file?.data).toEqual(new Uint8Array([1, 2, 3]));
    expect(calls[0].args[0]).toEqual({ title: "", filters: [], binary: true, pathHint: "" });

    answers["Dialogs.OpenFile"] = () => null;
    expect(await makeApi().openFile({ title: "Открыть" })).toBeNull();
  });

  test("bytes are saved as binary Base64 and text as text", async () => {
    answers["Dialogs.SaveFile"] = () => true;
    const api = makeApi();
    await api.saveFile({ suggestedName: "a.jpg", content: new Uint8Array([255, 0, 1]) });
    await api.saveFile({ suggestedName: "a.txt", content: "Огонь" });
    expect(calls.map((c) => (c.args[0] as { binary: boolean; content: string }).binary)).toEqual([true, false]);
    expect((calls[0].args[0] as { content: string }).content).toBe("/wAB");
    expect((calls[1].args[0] as { content: string }).content).toBe("Огонь");
    expect(calls[1].args[0]).toMatchObject({ title: "", buttonLabel: "", pathHint: "" });
  });

  test("relaunching waits until every pending store write has settled", async () => {
    let finishWrite!: () => void;
    answers["Stores.Set"] = () => new Promise<null>((resolve) => (finishWrite = () => resolve(null)));
    const api = makeApi();
    api.setData("cards", { "10001": {} });
    const relaunch = api.system.relaunch();
    await nextTurn();
    expect(calls.map((c) => c.method)).toEqual(["Stores.Set"]);
    finishWrite();
    await relaunch;
    expect(calls.map((c) => c.method)).toEqual(["Stores.Set", "System.Relaunch"]);
  });

  test("mirrors follow the host's store events and refreshes reach their listeners", () => {
    const api = makeApi();
    const refreshes: unknown[][] = [];
    const stop = api.onRefresh((...args) => refreshes.push(args));
    handlers.get("store:value")!({ store: "decks", data: { decks: [1, 2] } });
    expect(api.getData("decks")).toEqual({ decks: [1, 2] });
    handlers.get("refresh")!([null, null, { decks: [1, 2] }]);
    stop();
    handlers.get("refresh")!([{}, null, null]);
    expect(refreshes).toEqual([[null, null, { decks: [1, 2] }]]);
  });

  test("dropped files arrive as bytes, each asking for the next; payloads without a name or data are ignored", () => {
    const api = makeApi();
    const files: { name: string; data: unknown }[] = [];
    api.onFileDrop((file) => files.push(file));
    handlers.get("file-drop")!({ name: "a.txt", dataB64: "0J7Qs9C+0L3RjA==" });
    handlers.get("file-drop")!([{ name: "b.txt", dataB64: "" }]);
    handlers.get("file-drop")!({ name: "", dataB64: "AA==" });
    expect(files).toHaveLength(1);
    expect(new TextDecoder().decode(files[0].data as Uint8Array)).toBe("Огонь");
    // Every file taken, read or not, asks the host for the next one.
    expect(calls.map((call) => call.method)).toEqual(["Import.NextFile", "Import.NextFile", "Import.NextFile"]);
  });

  test("Base64 round trip of large byte arrays goes in slices", () => {
    const bytes = new Uint8Array(100000).map((_, i) => (i * 7) % 256);
    const text = bytesToBase64(bytes);
    expect(text.length).toBe(Math.ceil(100000 / 3) * 4);
    expect(text.startsWith("AAcOFRwj")).toBe(true);
    expect(base64ToBytes(text)).toEqual(bytes);
  });
});

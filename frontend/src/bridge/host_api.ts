// HostApi: the one object through which the page reaches the host. Store data lives in C++;
// the page keeps read-only mirrors that change only when the host says so.
import { callHost, onHostEvent } from "./channel";
import { mirrors, testHooks } from "./mirrors.svelte";
import { hasListeners, publish, subscribe } from "./notifications";
import type { Bootstrap, FileFilter, HostMethod, StoreName, StoresData } from "./protocol";

export interface OpenFileOptions {
  title?: string;
  filters?: FileFilter[];
  binary?: boolean;
  pathHint?: string;
}
export interface SaveFileOptions {
  title?: string;
  suggestedName: string;
  content: string | Uint8Array;
  filters?: FileFilter[];
  buttonLabel?: string;
  pathHint?: string;
}
export interface PageFile {
  name: string;
  data: string | Uint8Array;
}

const SLICE = 32768;

export function bytesToBase64(bytes: Uint8Array): string {
  let binary = "";
  for (let i = 0; i < bytes.length; i += SLICE) {
    binary += String.fromCharCode(...bytes.subarray(i, i + SLICE));
  }
  return btoa(binary);
}

export function base64ToBytes(text: string): Uint8Array {
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

// Links that arrived before anyone listened for them, delivered to the first listener.
const queuedDeepLinks: string[] = [];

// Called by the start-up, before anything else: deep links are never lost.
export function listenForDeepLinks(): void {
  onHostEvent("deeplink", (data) => {
    const link = String(Array.isArray(data) ? data[0] : (data ?? ""));
    if (link === "") return;
    if (hasListeners("deeplink")) publish("deeplink", link);
    else queuedDeepLinks.push(link);
  });
}

export class HostApi {
  readonly isWeb = false;
  readonly resourcesPath = "/assets";
  readonly system;
  private readonly pendingWrites = new Set<Promise<unknown>>();

  constructor(
    private readonly bootstrap: Bootstrap,
    readonly isTesting: boolean,
    private readonly cards: unknown[],
    private readonly consts: Record<string, unknown>,
    stores: StoresData,
  ) {
    mirrors.start(stores);
    const api = this;
    this.system = {
      storesDir: bootstrap.storesDir ?? "",
      relocateStores: () => callHost("System.RelocateStores"),
      openBackupsFolder: () => {
        callHost("System.OpenBackupsFolder").catch((error) => console.error(error));
      },
      relaunch: async () => {
        await api.settled();
        return callHost("System.Relaunch");
      },
      listAddons: async () => (await callHost("CardData.ListAddons")) ?? [],
      installAddon: () => callHost("CardData.InstallAddonFromZip"),
      removeAddon: (name: string) => callHost("CardData.RemoveAddon", name),
      setTestingMode: (on: boolean) => callHost("CardData.SetTestingMode", on),
    };
    onHostEvent("refresh", ([collection, featured, decks]) => publish("refresh", collection, featured, decks));
    // The host sends handed-over files one at a time: once this one is taken, it reads the next.
    onHostEvent("file-drop", (data) => {
      const payload = Array.isArray(data) ? data[0] : data;
      if (payload?.name && payload?.dataB64) publish("file-drop", { name: payload.name, data: base64ToBytes(payload.dataB64) });
      callHost("Import.NextFile").catch((error) => console.error(error));
    });
  }

  isDevelopment(): boolean {
    return !!this.bootstrap.dev;
  }
  getVersion(): string {
    return this.bootstrap.version || "8.4.6";
  }
  getCards(): unknown[] {
    return this.cards;
  }
  getConsts(): Record<string, unknown> {
    return this.consts;
  }
  getData(store: StoreName): unknown {
    return mirrors.get(store);
  }
  // The host keeps the store and writes it; the mirror follows its answer.
  setData(store: StoreName, value: unknown): void {
    const write = callHost("Stores.Set", store, value)
      .catch((error: Error) => console.error(`Не удалось записать стор ${store}:`, error.message))
      .finally(() => this.pendingWrites.delete(write));
    this.pendingWrites.add(write);
  }
  async settled(): Promise<void> {
    while (this.pendingWrites.size > 0) await Promise.allSettled([...this.pendingWrites]);
  }
  confirm(title: string, message: string, labels?: string[] | null): Promise<number> {
    return callHost("Dialogs.Confirm", title, message, labels ?? null);
  }
  async copyImagePNG(bytes: Uint8Array): Promise<boolean> {
    try {
      return await callHost("System.CopyImagePNG", bytesToBase64(bytes));
    } catch (error) {
      console.warn("Нативный буфер обмена недоступен:", error);
      return false;
    }
  }
  async openFile(request: OpenFileOptions): Promise<PageFile | null> {
    const opened = await callHost("Dialogs.OpenFile", {
      title: request.title ?? "",
      filters: request.filters ?? [],
      binary: !!request.binary,
      pathHint: request.pathHint ?? "",
    });
    if (!opened) return null;
    return { name: opened.name, data: opened.binary ? base64ToBytes(opened.data) : opened.data };
  }
  saveFile(request: SaveFileOptions): Promise<boolean> {
    const binary = typeof request.content !== "string";
    return callHost("Dialogs.SaveFile", {
      title: request.title ?? "",
      suggestedName: request.suggestedName,
      content: binary ? bytesToBase64(request.content as Uint8Array) : (request.content as string),
      binary,
      filters: request.filters ?? [],
      buttonLabel: request.buttonLabel ?? "",
      pathHint: request.pathHint ?? "",
    });
  }
  downloadDeck(url: string): Promise<string> {
    return callHost("Net.DownloadDeck", url);
  }
  printDeckLists(html: string): void {
    callHost("System.PrintHTML", html).catch((error) => console.error("Печать не удалась:", error));
  }
  resetSettings(): Promise<boolean> {
    return callHost("Settings.Reset");
  }
  setSettingsGroup(group: string, value: unknown): Promise<null> {
    return callHost("Settings.SetGroup", group, value);
  }
  startDraft(data: unknown): void {
    publish("start-draft", data);
  }
  requestTour(): void {
    publish("start-tour");
  }
  getInitialDeepLink(): string {
    return this.bootstrap.initialDeepLink ?? "";
  }
  onRefresh(fn: (collection: unknown, featured: unknown, decks: unknown) => void): () => void {
    return subscribe("refresh", fn as (...args: unknown[]) => void);
  }
  onStartTour(fn: () => void): () => void {
    return subscribe("start-tour", fn);
  }
  onStartDraft(fn: (data: unknown) => void): () => void {
    return subscribe("start-draft", fn);
  }
  onFileDrop(fn: (file: PageFile) => void): () => void {
    return subscribe("file-drop", fn as (...args: unknown[]) => void);
  }
  // Links queued before the first listener are delivered on the next turn, in arrival order.
  onDeepLink(fn: (link: string) => void): () => void {
    const unsubscribe = subscribe("deeplink", fn as (...args: unknown[]) => void);
    setTimeout(() => {
      for (const link of queuedDeepLinks.splice(0)) publish("deeplink", link);
    }, 0);
    return unsubscribe;
  }
}

let installed: HostApi | null = null;

export function installHostApi(api: HostApi): void {
  installed = api;
  (window as unknown as { hostApi: HostApi }).hostApi = api;
  // Host calls by name, for end-to-end tests that prepare their fixtures, when the host asks.
  if (!testHooks()) return;
  (window as unknown as { hostCall: (method: HostMethod, ...args: unknown[]) => Promise<unknown> }).hostCall = (
    method,
    ...args
  ) => (callHost as (m: HostMethod, ...a: unknown[]) => Promise<unknown>)(method, ...args);
}

export function hostApi(): HostApi {
  if (!installed) throw new Error("HostApi ещё не создан");
  return installed;
}

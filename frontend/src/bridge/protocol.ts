// Every host method and event the page uses, with its arguments and result. The host's
// dispatch table registers exactly the methods of hostMethodNames (a test compares them).

export interface Bootstrap {
  version: string;
  userDataDir: string;
  storesDir: string;
  initialDeepLink: string;
  dev: boolean;
}

export interface CardsSummary {
  records: number;
  sets: number;
}

export type StoreName = "settings" | "cards" | "decks" | "featured";
export const storeNames: StoreName[] = ["settings", "cards", "decks", "featured"];
export type StoresData = Record<StoreName, unknown>;

export interface FileFilter {
  name: string;
  extensions: string[];
}
export interface OpenFileRequest {
  title: string;
  filters: FileFilter[];
  binary: boolean;
  pathHint: string;
}
export interface OpenedFile {
  name: string;
  data: string;
  binary: boolean;
}
export interface SaveFileRequest {
  title: string;
  suggestedName: string;
  content: string;
  binary: boolean;
  filters: FileFilter[];
  buttonLabel: string;
  pathHint: string;
}
export interface FileDropPayload {
  name: string;
  dataB64: string;
}

export interface HostMethods {
  "Config.GetBootstrap": { args: []; result: Bootstrap };
  "Config.GetCardData": { args: []; result: string };
  "Config.GetCardConst": { args: []; result: string };
  "Storage.GetStoreRaw": { args: [store: string]; result: string };
  "Storage.SetStoreRaw": { args: [store: string, text: string]; result: null };
  "Storage.StartWatching": { args: []; result: null };
  "Storage.StopWatching": { args: []; result: null };
  "Dialogs.Confirm": { args: [title: string, message: string, labels: string[] | null]; result: number };
  "System.Relaunch": { args: []; result: null };
  "System.RelocateStores": { args: []; result: boolean };
  "CardData.GetTestingMode": { args: []; result: boolean };
  "Cards.Load": { args: []; result: CardsSummary };
  "Stores.Load": { args: []; result: StoresData };
  "Stores.Set": { args: [store: StoreName, data: unknown]; result: null };
  "Settings.SetGroup": { args: [group: string, value: unknown]; result: null };
  "Settings.Reset": { args: []; result: boolean };
  // Bound by the services that bring them.
  "Dialogs.OpenFile": { args: [request: OpenFileRequest]; result: OpenedFile | null };
  "Dialogs.SaveFile": { args: [request: SaveFileRequest]; result: boolean };
  "Net.DownloadDeck": { args: [url: string]; result: string };
  "System.CopyImagePNG": { args: [pngBase64: string]; result: boolean };
  "System.OpenBackupsFolder": { args: []; result: null };
  "System.OpenExternal": { args: [url: string]; result: null };
  "System.PrintHTML": { args: [html: string]; result: null };
  "CardData.GetAddonRaw": { args: [name: string]; result: string };
  "CardData.InstallAddonFromZip": { args: []; result: boolean };
  "CardData.ListAddons": { args: []; result: string[] | null };
  "CardData.RemoveAddon": { args: [name: string]; result: boolean };
  "CardData.SetTestingMode": { args: [on: boolean]; result: null };
}

export type HostMethod = keyof HostMethods;

export interface HostEvents {
  deeplink: string;
  "store:changed": string;
  "store:value": { store: StoreName; data: unknown };
  refresh: [collection: unknown, featured: unknown, decks: unknown];
  menu: string;
  "file-drop": FileDropPayload;
  // Files are dragged over the window (the page itself never sees them).
  "file-drag": boolean;
}

// The methods the host registers now.
export const hostMethodNames: HostMethod[] = [
  "Config.GetBootstrap",
  "Config.GetCardData",
  "Config.GetCardConst",
  "Storage.GetStoreRaw",
  "Storage.SetStoreRaw",
  "Storage.StartWatching",
  "Storage.StopWatching",
  "Dialogs.Confirm",
  "System.Relaunch",
  "System.RelocateStores",
  "CardData.GetTestingMode",
  "Cards.Load",
  "Stores.Load",
  "Stores.Set",
  "Settings.SetGroup",
  "Settings.Reset",
  "Dialogs.OpenFile",
  "Dialogs.SaveFile",
  "System.CopyImagePNG",
  "System.PrintHTML",
  "System.OpenExternal",
  "System.OpenBackupsFolder",
  "Net.DownloadDeck",
  "CardData.SetTestingMode",
  "CardData.ListAddons",
  "CardData.GetAddonRaw",
  "CardData.InstallAddonFromZip",
  "CardData.RemoveAddon",
];

// Large lists travel over the app:// scheme, not the channel.
export const dataUrls = {
  cards: "/data/cards.json",
  consts: "/data/consts.json",
} as const;

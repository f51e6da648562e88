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
export interface StoresData {
  settings: unknown;
  cards: unknown;
  decks: unknown;
  featured: unknown;
}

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

export type FilterGroup = "collection_options" | "deckbuilding_options";
// The cards a filter panel shows: ids with their collection figures, index by index.
export interface ShownCards {
  ids: string[];
  user_count: number[];
  user_total_count: number[];
  user_price: number[];
  // The statistics block: shown cards, the sum of their own copies, those with none.
  statistics: { selected: number; total: number; absent: number };
  // The count while a search or a filter narrows the list; null when the whole list shows.
  found: number | null;
}

export interface StatLine {
  label: string;
  value: string;
}

export interface DeckStatistics {
  summary: {
    colors: number[];
    elite: number;
    plain: number;
    mainCount: number;
    mainWarning: boolean;
    sideCount: number;
    sideWarning: boolean;
  };
  // Bar heights from 0 to 1: total mode, then the two bars of the split mode.
  costChart: {
    cost: number;
    elite: number;
    plain: number;
    totalHeight: number;
    eliteHeight: number;
    plainHeight: number;
  }[];
  colorChart: { color: number; count: number; height: number }[];
  totals: { life: number; hit: string; rating: string };
  // Draw odds above each card of the main list: "89% / 50% / 11%".
  odds: Record<string, string>;
}

export interface PrintForm {
  title: string;
  date: string;
  surname: string;
  name: string;
  city: string;
  type: "1" | "2" | "3";
}

// One deck of the deck list as its tile shows it.
export interface DeckTile {
  position: number;
  name: string;
  tags: string[];
  colors: number[];
  main: number;
  side: number;
  tone: "plain" | "amber" | "red";
}

// A change of the decks store's list of decks, as Array.prototype.splice: `removed` decks from
// `at` on give way to `decks`. tiles: those of the inserted decks that the deck list shows now
// (its search and tags hide the others); left out when the host could not make them.
export interface DeckSplice {
  at: number;
  removed: number;
  decks: unknown[];
  tiles?: DeckTile[];
}

// What an edit changed in the decks store: its splices in order, and the tag palette when it
// changed.
export interface DecksChange {
  splices: DeckSplice[];
  tags?: unknown;
}

// The deck builder: one line of the deck column (a card group of the main list or side).
export interface DeckLineView {
  id: string;
  name: string;
  cost: string;
  count: number;
  color: number;
  rarity: number;
  tooMany: boolean;
  banned: boolean;
  missing: boolean;
  elite: boolean;
  unique: boolean;
}

// A picture of the detailed view: a card group in the deck's own order, with its draw odds.
export interface DeckPictureView {
  id: string;
  count: number;
  odds: string;
}

// The selected deck as the deck builder shows it; position -1 when no deck is selected.
export interface DeckBuilderView {
  position: number;
  name: string;
  tags: string[];
  order: number;
  orderLabel: string;
  detailed: boolean;
  sideMode: boolean;
  main: DeckLineView[];
  side: DeckLineView[];
  spacing: number;
  statistics: DeckStatistics;
  pictures: DeckPictureView[];
  sidePictures: DeckPictureView[];
  // The main list as stored: the filter panel leaves these cards out of a pool.
  cards: string[];
}

export type GridEdit = "add" | "remove" | "addOther" | "removeOther";

// The marks a placed card of the deal table carries (screen state, not stored).
export interface SlotMarks {
  tapped: boolean;
  flipped: boolean;
}
export type MarkKind = "tapped" | "flipped";

export interface DealView {
  deckId: number | null;
  deckName: string;
  mulligan: number;
  order: "asis" | "cost" | "color" | "rarity" | "number";
  orderLabel: string;
  hand: DeckLineView[];
  rest: DeckLineView[];
  // How much the hand list tightens: 0, 1 above 21 lines, 2 above 25.
  spacing: number;
  field: (string | null)[];
  breaks: boolean[];
  marks: SlotMarks[];
  crystals: {
    elements: number[];
    first: { gold: number; silver: number };
    second: { gold: number; silver: number };
    rating: string;
  };
  statistics: StatLine[][];
}

export type DraftVariant = "draft" | "siled";
export type DraftMode = "1" | "" | "2";
export type DraftMethod = "motd" | "motd2" | "halvor";
export type OnlineMode = "join" | "create" | "referee";
export type DraftGrid = "booster" | "draftdeck" | "deck" | "side";

export interface LimitedOption {
  value: string;
  label: string;
}

// The setup form as it stands: values, what each select offers and what may be pressed.
export interface LimitedSetup {
  variant: DraftVariant;
  mode: DraftMode;
  method: DraftMethod;
  botsShown: boolean;
  setsShown: boolean;
  bots: number;
  botsMin: number;
  botsMax: number;
  noBotsNote: boolean;
  methods: LimitedOption[];
  sets: LimitedOption[];
  // One per select: four for a draft, six for sealed.
  setSlots: string[];
  testingOffered: boolean;
  testing: boolean;
  canContinue: boolean;
  canStart: boolean;
  // The online block: shown for a draft or while a room is active.
  onlineShown: boolean;
  roomActive: boolean;
  guest: boolean;
  onlineMode: OnlineMode;
  name: string;
}

// A card of the limited tables with its learning-mode score ("" without one).
export interface LimitedCard {
  id: string;
  label: string;
}

// The drafting or deck-building table.
export interface LimitedTable {
  booster: LimitedCard[];
  onBreak: boolean;
  waiting: boolean;
  labels: boolean;
  faceDown: boolean;
  // Sent back with a pick, so a stale click takes nothing.
  picks: number;
  thinking: string[];
  own: LimitedCard[];
  side: LimitedCard[];
  ownDeck: boolean;
  // The other seat whose deck is on view; -1 for one's own.
  lookAt: number;
  decks: string[];
  deckLabel: string;
  statistics: DeckStatistics;
  charts: boolean;
  saveTournament: boolean;
  replayButton: boolean;
  // The draft has a log to review.
  draftLog: boolean;
  key: string[];
}

export interface DraftMenu {
  desktop: string[];
  mobile: string[];
  replayButton: boolean;
}

// The limited screen: the setup form at step 0, a table at steps 4 and 5.
export interface LimitedView {
  step: number;
  draft: boolean;
  title: string;
  menu: DraftMenu;
  sizes: { booster: number; draftdeck: number; deck: number; side: number };
  setup?: LimitedSetup;
  table?: LimitedTable;
  // A draft log is open for review.
  reviewing: boolean;
}

// One log's pick in the review: the booster as offered, the card taken and by whom, the model's
// best card, and the pool before the pick.
export interface ReviewEntry {
  taken: string;
  best: string;
  score: string;
  byBot: boolean;
  booster: string[];
  pool: string[];
}

// A pick position ("Бустер 1, пик 2") with every open log's pick there (null where a log has none).
export interface ReviewPick {
  label: string;
  entries: (ReviewEntry | null)[];
  agreed: boolean;
}

// The open draft logs side by side; own: the current event's log, which can be saved.
export interface DraftReview {
  names: string[];
  picks: ReviewPick[];
  agreement: string;
  own: boolean;
}

// A limited-flow step: what the screen does besides showing the new view.
export interface DraftAnswer {
  clearToasts: boolean;
  toast?: string;
  view: LimitedView;
}

export interface RoomView {
  active: boolean;
  role: "host" | "guest" | null;
  roomKey: string;
  phase: "lobby" | "drafting" | "finished";
  roster: { seat: number; name: string; bot: boolean; connected: boolean; isHost: boolean; referee: boolean }[];
  players: { seat: number; name: string; picked: boolean; online: boolean; bot: boolean; referee: boolean }[];
  bots: number;
  total: number;
  mySeat: number;
  deadline: number;
  round: number;
  error: string | null;
  connecting: boolean;
  hostGone: boolean;
  onBreak: boolean;
  breakReadyCount: number;
  breakTotal: number;
  paused: boolean;
  pausedRemainMs: number;
  // The host's start condition, and whether the host conducts without playing.
  canStart: boolean;
  referee: boolean;
  // Why the host cannot start, shown beside the button.
  startBlock: string | null;
  // The link to the relay: one state at a time ("failed" comes with the error).
  connection: "none" | "connecting" | "connected" | "failed";
  // A room on this computer: the address friends join at and the invitation link to copy.
  inviteAddress: string | null;
  inviteLink: string | null;
  // How friends outside the home network reach the room: the port on the router, or why not.
  inviteNote: string | null;
}

// The online block's server: the relay on the Internet, or a room on this computer (a host) or
// on a friend's computer at an address (a player); the error of the last choice.
export interface RoomServerView {
  server: "internet" | "local";
  friendAddress: string;
  error: string | null;
}

// The settings popup's relay address ("" for the built-in one) and why a typed one was refused.
export interface RelayAddressView {
  address: string;
  builtIn: string;
  error: string | null;
}

// The players bar's clock as it stands now.
export interface CameraCapabilities {
  facingModes: string[];
  minFocusDistance: number | null;
  maxWidth: number | null;
}

export interface CameraDevice {
  deviceId: string;
  label: string;
}

export interface CameraPlan {
  order: string[];
  probe: string[];
  next: string;
  storedListed: boolean;
}

export interface CameraOpened {
  focusMode: string;
  tapFocus: boolean;
  hints: string[];
}

export interface CameraFailure {
  text: string;
  refused: boolean;
  missing: boolean;
}

export interface UpdateCandidate {
  os: string;
  version: string;
  arch: string;
  url: string;
}

export type OtherOption = "screenshot_size" | "screenshot_quality" | "collection_all_filters";

export interface AddonEntry {
  file: string;
  name: string;
}

export interface SettingsView {
  largeScreenshot: boolean;
  betterQuality: boolean;
  allFilters: boolean;
  storesDir: string;
  testing: boolean;
  addons: AddonEntry[];
}

export interface AddonChange {
  changed: boolean;
  reload: boolean;
}

export interface AboutTexts {
  site: string;
  developer: string;
  email: string;
  supporters: string;
  testers: string;
  publisher: string;
}

export interface RoomClock {
  shown: boolean;
  text: string;
  style: "normal" | "urgent" | "paused";
}

export interface RoomBanners {
  snapshotKey: string | null;
  guestKey: string | null;
}

// Figures of a shown card that changed while the list stayed the same.
export interface ShownFigures {
  index: number;
  user_count: number;
  user_total_count: number;
  user_price: number;
}

export type DealSource = "deal" | "deck";
export type DraftSort = "color" | "cost" | "rarity";
export type DraftList = "deck" | "side" | "look" | "booster";

// Edits answer whether they changed anything (and were written).
export interface HostMethods {
  "Config.GetBootstrap": { args: []; result: Bootstrap };
  "Config.GetCardData": { args: []; result: string };
  "Config.GetCardConst": { args: []; result: string };
  "Storage.GetStoreRaw": { args: [store: string]; result: string };
  "Storage.SetStoreRaw": { args: [store: string, text: string]; result: null };
  "Storage.StartWatching": { args: []; result: null };
  "Storage.StopWatching": { args: []; result: null };
  "Dialogs.Confirm": { args: [title: string, message: string, labels?: string[] | null]; result: number };
  "Dialogs.OpenFile": { args: [request: OpenFileRequest]; result: OpenedFile | null };
  "Dialogs.SaveFile": { args: [request: SaveFileRequest]; result: boolean };
  "Net.DownloadDeck": { args: [url: string]; result: string };
  "System.CopyImagePNG": { args: [pngBase64: string]; result: boolean };
  "System.OpenBackupsFolder": { args: []; result: null };
  "System.OpenExternal": { args: [url: string]; result: null };
  "System.PrintHTML": { args: [html: string]; result: null };
  "System.Relaunch": { args: []; result: null };
  "System.RelocateStores": { args: []; result: boolean };
  "CardData.GetAddonRaw": { args: [name: string]; result: string };
  "CardData.GetTestingMode": { args: []; result: boolean };
  "CardData.InstallAddonFromZip": { args: []; result: boolean };
  "CardData.ListAddons": { args: []; result: string[] };
  "CardData.RemoveAddon": { args: [name: string]; result: boolean };
  "CardData.SetTestingMode": { args: [on: boolean]; result: null };
  "Cards.Load": { args: []; result: CardsSummary };
  "Stores.Load": { args: []; result: StoresData };
  "Stores.Set": { args: [store: string, data: unknown]; result: null };
  "Settings.SetGroup": { args: [group: string, value: unknown]; result: null };
  "Settings.Reset": { args: []; result: boolean };
  "Settings.View": { args: []; result: SettingsView };
  "Settings.SetOption": { args: [option: OtherOption, on: boolean]; result: SettingsView };
  "Settings.SetTesting": { args: [on: boolean]; result: null };
  "Settings.InstallAddon": { args: []; result: AddonChange };
  "Settings.RemoveAddon": { args: [file: string]; result: AddonChange };
  "Collection.AddCopy": { args: [id: string]; result: boolean };
  "Collection.RemoveCopy": { args: [id: string]; result: boolean };
  "Collection.SetTotal": { args: [id: string, total: number | string]; result: boolean };
  "Collection.TickVariant": { args: [id: string, key: string]; result: boolean };
  "Collection.UntickVariant": { args: [id: string, key: string]; result: boolean };
  "Collection.SetVariantCount": { args: [id: string, key: string, text: string]; result: boolean };
  "Collection.SetPrice": { args: [id: string, text: string]; result: boolean };
  "Collection.SetVariantPrice": { args: [id: string, key: string, text: string]; result: boolean };
  "Collection.ToggleFavourite": { args: [id: string]; result: boolean };
  "Collection.Clear": { args: []; result: boolean };
  "Collection.ClearFavourites": { args: []; result: boolean };
  "Collection.Load": { args: []; result: boolean };
  "Collection.Add": { args: []; result: boolean };
  "Collection.Subtract": { args: []; result: boolean };
  "Collection.Save": { args: []; result: boolean };
  "Collection.ExportCsv": { args: []; result: boolean };
  "Collection.ExportFavourites": { args: []; result: boolean };
  "Collection.ReplaceFromText": { args: [text: string]; result: boolean };
  "Filters.Toggle": { args: [group: FilterGroup, member: string, value: string, on: boolean]; result: boolean };
  "Filters.Fold": { args: [group: FilterGroup, section: string, open: boolean]; result: boolean };
  "Filters.Order": { args: [group: FilterGroup, order: string]; result: boolean };
  "Filters.Zoom": { args: [group: FilterGroup, delta: number]; result: boolean };
  "Filters.Set": { args: [group: FilterGroup, member: string, value: unknown]; result: boolean };
  "Filters.Reset": { args: [group: FilterGroup]; result: boolean };
  "Filters.Pool": { args: [group: FilterGroup, on: boolean, name: string, ids: string[]]; result: boolean };
  "Filters.Shown": { args: [group: FilterGroup]; result: ShownCards };
  // A screen showing the group appeared (true) or went away: shown groups follow every change.
  "Filters.Watch": { args: [group: FilterGroup, on: boolean]; result: null };
  "Filters.SetCurrentDeck": { args: [ids: string[]]; result: null };
  // Each section's [value, label] pairs in screen order.
  "Filters.Values": { args: []; result: Record<string, [string, string][]> };
  "Decks.Create": { args: []; result: boolean };
  "Decks.Duplicate": { args: [deck: number]; result: boolean };
  "Decks.Delete": { args: [deck: number]; result: boolean };
  "Decks.Rename": { args: [deck: number, name: string]; result: boolean };
  "Decks.SetTag": { args: [deck: number, tag: string, on: boolean, only: boolean]; result: boolean };
  "Decks.AddCard": { args: [deck: number | null, id: string]; result: boolean };
  "Decks.RemoveCard": { args: [deck: number | null, id: string]; result: boolean };
  "Decks.AddSideCard": { args: [deck: number | null, id: string]; result: boolean };
  "Decks.RemoveSideCard": { args: [deck: number | null, id: string]; result: boolean };
  "Decks.MoveToSide": { args: [deck: number | null, id: string]; result: boolean };
  "Decks.MoveToMain": { args: [deck: number | null, id: string]; result: boolean };
  "Decks.SetCount": { args: [deck: number | null, id: string, count: number]; result: boolean };
  "Decks.ReplaceLists": { args: [deck: number, main: string[], side: string[]]; result: boolean };
  "Decks.ReorderMain": { args: [deck: number | null, from: number, to: number]; result: boolean };
  "Decks.DropMissing": { args: [deck?: number | null]; result: boolean };
  "Decks.Undo": { args: []; result: boolean };
  "Decks.Redo": { args: []; result: boolean };
  "Decks.Found": { args: [query: string]; result: number[] };
  "Decks.Tiles": { args: [query: string, positions: number[]]; result: DeckTile[] };
  "Decks.Move": { args: [from: number, to: number]; result: boolean };
  "Decks.Search": { args: [query: string]; result: boolean };
  "Decks.TickFilterTag": { args: [tag: string, on: boolean]; result: boolean };
  "Decks.SetTileSize": { args: [size: number]; result: boolean };
  "Decks.Zoom": { args: [delta: number]; result: boolean };
  "Decks.RenamePaletteTag": { args: [index: number, text: string]; result: boolean };
  "Decks.DeletePaletteTag": { args: [index: number]; result: boolean };
  "Decks.AppendPaletteTag": { args: []; result: boolean };
  "Decks.TogglePaletteTag": { args: [deck: number, digit: number]; result: boolean };
  "Decks.New": { args: []; result: boolean };
  "Decks.Remove": { args: [deck: number, ask: boolean]; result: boolean };
  "Decks.Select": { args: [deck?: number | null]; result: null };
  "Decks.ToggleDetailed": { args: [on?: boolean | null]; result: boolean };
  "Decks.Builder": { args: []; result: DeckBuilderView };
  "Decks.GridEdit": { args: [id: string, edit: GridEdit]; result: boolean };
  "Decks.GridSetCount": { args: [id: string, count: number]; result: boolean };
  "Decks.SetSideMode": { args: [on: boolean]; result: boolean };
  "Decks.NextOrder": { args: []; result: boolean };
  "Decks.ZoomPictures": { args: [delta: number]; result: boolean };
  "Decks.RenameFromBuilder": { args: [deck: number, name: string, fromTitle: boolean]; result: boolean };
  "Decks.SaveText": { args: [deck: number]; result: boolean };
  "Decks.LoadFile": { args: []; result: boolean };
  "Decks.ExportTabletop": { args: [deck: number, withSide?: boolean | null]; result: boolean };
  "Decks.SaveImage": {
    args: [deck: number, toClipboard?: boolean | null, order?: string | null, scale?: number | null];
    result: boolean;
  };
  "Decks.Print": { args: [form: PrintForm, decks: (number | null)[]]; result: boolean };
  "Decks.CopyLink": { args: [deck: number]; result: boolean };
  "Statistics.Selection": { args: [ids: string[]]; result: StatLine[][] };
  "Statistics.Deck": { args: [main: string[], side: string[]]; result: DeckStatistics };
  // The limited flow. Each step answers with the deck title and what to do besides showing
  // the stored "draft_options": clear the toasts, show a toast, set the header menu.
  "Draft.Open": { args: []; result: DraftAnswer };
  "Draft.View": { args: []; result: LimitedView };
  "Draft.Begin": { args: []; result: DraftAnswer };
  "Draft.Pick": { args: [index: number, card: string, picks: number]; result: DraftAnswer };
  "Draft.Continue": { args: []; result: DraftAnswer };
  "Draft.Replay": { args: [boosters: unknown]; result: DraftAnswer };
  "Draft.Stop": { args: []; result: DraftAnswer };
  "Draft.ContinuePrevious": { args: []; result: DraftAnswer };
  "Draft.ToSide": { args: [index: number]; result: DraftAnswer };
  "Draft.ToDeck": { args: [index: number]; result: DraftAnswer };
  "Draft.AllToDeck": { args: []; result: DraftAnswer };
  "Draft.AllToSide": { args: []; result: DraftAnswer };
  "Draft.Sort": { args: [order: DraftSort]; result: DraftAnswer };
  "Draft.Reorder": { args: [list: DraftList, from: number, to: number]; result: DraftAnswer };
  "Draft.LookAt": { args: [seat?: number | null]; result: DraftAnswer };
  "Draft.SetVariant": { args: [variant: DraftVariant]; result: DraftAnswer };
  "Draft.SetMode": { args: [mode: DraftMode]; result: DraftAnswer };
  "Draft.SetBots": { args: [bots: number]; result: DraftAnswer };
  "Draft.SetMethod": { args: [method: DraftMethod]; result: DraftAnswer };
  "Draft.SetSlot": { args: [slot: number, setId: string]; result: DraftAnswer };
  "Draft.SetOnlineMode": { args: [mode: OnlineMode]; result: DraftAnswer };
  "Draft.SetName": { args: [name: string]; result: DraftAnswer };
  "Draft.Zoom": { args: [grid: DraftGrid, delta: number]; result: boolean };
  "Draft.SetTitle": { args: [title: string]; result: null };
  "Draft.SetTesting": { args: [on: boolean]; result: boolean };
  "Draft.ExportTabletop": { args: []; result: boolean };
  "Draft.SaveImage": { args: [clipboard: boolean]; result: boolean };
  "Draft.SaveDeck": { args: []; result: boolean };
  "Draft.NewTournament": { args: []; result: DraftAnswer | null };
  "Draft.SaveTournament": { args: []; result: boolean };
  "Draft.NewGame": { args: []; result: DraftAnswer };
  "Draft.LoadFile": { args: []; result: DraftAnswer | null };
  "Draft.Review": { args: []; result: DraftReview };
  "Draft.ReviewView": { args: []; result: DraftReview | null };
  "Draft.CloseReview": { args: []; result: null };
  "Draft.SaveLog": { args: []; result: boolean };
  "Draft.AddLog": { args: []; result: DraftReview | null };
  // The online room; every call answers with the room view.
  "Room.Connect": { args: [key: string, restore?: boolean | null]; result: RoomView };
  "Room.Leave": { args: []; result: RoomView };
  "Room.Kick": { args: [seat: number]; result: RoomView };
  "Room.Reorder": { args: [from: number, to: number]; result: RoomView };
  "Room.Shuffle": { args: []; result: RoomView };
  "Room.Start": { args: []; result: RoomView };
  "Room.Pause": { args: []; result: RoomView };
  "Room.Resume": { args: []; result: RoomView };
  "Room.UpdateConfig": { args: []; result: RoomView };
  "Room.BreakReady": { args: []; result: RoomView };
  "Room.View": { args: []; result: RoomView };
  "Room.Clock": { args: []; result: RoomClock };
  "Room.NewKey": { args: []; result: string };
  "Room.Banners": { args: []; result: RoomBanners };
  "Room.Forget": { args: []; result: null };
  "Room.Retry": { args: []; result: RoomView };
  "Room.Server": { args: []; result: RoomServerView };
  "Room.SetServer": { args: [server: "internet" | "local"]; result: RoomServerView };
  "Room.SetFriendAddress": { args: [address: string]; result: RoomServerView };
  "Room.RelayAddress": { args: []; result: RelayAddressView };
  "Room.SetRelayAddress": { args: [address: string]; result: RelayAddressView };
  // Pasted text outside the page's fields and deep links, for the importer.
  "Import.Paste": { args: [text: string]; result: null };
  "Import.Link": { args: [link: string]; result: null };
  "Import.StartFiles": { args: []; result: null };
  // The page took a "file-drop": the host reads the next file handed over.
  "Import.NextFile": { args: []; result: null };
  // The deck builder's QR scanner: the page opens the cameras, the host chooses and reads.
  "Scanner.Stored": { args: []; result: string };
  "Scanner.Choose": { args: [id: string]; result: null };
  "Scanner.Forget": { args: []; result: null };
  "Scanner.Opened": { args: [id: string, caps: CameraCapabilities, focusModes: string[]]; result: CameraOpened };
  "Scanner.Plan": { args: [devices: CameraDevice[], current: string]; result: CameraPlan };
  "Scanner.Failure": { args: [name: string, message: string]; result: CameraFailure };
  "Scanner.Insecure": { args: []; result: string };
  "Scanner.Read": { args: [text: string]; result: boolean };
  // The update check: its latest result, and the notice's "Позже".
  "Update.Result": { args: []; result: UpdateCandidate | null };
  "Update.MayNotify": { args: [version: string]; result: boolean };
  "Update.Later": { args: [version: string]; result: null };
  "App.About": { args: []; result: AboutTexts };
  "App.UserId": { args: []; result: string };
  // The deal table; every call answers with the table as it now stands.
  "Deal.Enter": { args: []; result: DealView | null };
  "Deal.View": { args: []; result: DealView };
  "Deal.New": { args: []; result: DealView };
  "Deal.Mulligan": { args: []; result: DealView };
  "Deal.Order": { args: []; result: DealView };
  "Deal.Place": { args: [from: DealSource, id: string]; result: DealView };
  "Deal.Return": { args: [slot: number]; result: DealView };
  "Deal.Swap": { args: [a: number, b: number]; result: DealView };
  "Deal.Mark": { args: [slot: number, mark: MarkKind]; result: DealView };
  "Deal.SavePicture": { args: [toClipboard?: boolean | null]; result: boolean };
}

export type HostMethod = keyof HostMethods;

export interface HostEvents {
  deeplink: string;
  "store:changed": string;
  // A whole store changed.
  "store:value": { store: StoreName; data: unknown };
  refresh: [collection: unknown, featured: unknown, decks: unknown];
  menu: string;
  "file-drop": FileDropPayload;
  // Files are dragged over the window (the page itself never sees them).
  "file-drag": boolean;
  // Collection entries that changed: id → the entry, or null when it is gone.
  "collection:changed": { entries: Record<string, unknown> };
  // Decks that changed, were added, removed or moved, and the new tag palette.
  "decks:changed": DecksChange;
  // One option group of the settings changed.
  "settings:group": { group: string; value: unknown };
  // A shown group's new list of cards, or the figures that changed while the list stayed.
  "cards:shown": { group: FilterGroup; shown: ShownCards };
  "cards:figures": { group: FilterGroup; figures: ShownFigures[]; statistics: ShownCards["statistics"] };
  // A limited file opened or dropped: its boosters, for Draft.Replay.
  "start-draft": unknown;
  "room:view": RoomView;
  // What an online room's event asks of the limited screen besides the new draft options.
  "draft:effects": DraftAnswer;
  // A draft log was opened from a file: the limited screen shows the review.
  "draft:review": DraftReview;
  // Input from outside was imported: the page opens this screen.
  "import:open": string;
  // A message for the user that no call answers (a store that could not be written).
  notice: string;
  update: UpdateCandidate | null;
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
  "Settings.View",
  "Settings.SetOption",
  "Settings.SetTesting",
  "Settings.InstallAddon",
  "Settings.RemoveAddon",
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
  "Collection.AddCopy",
  "Collection.RemoveCopy",
  "Collection.SetTotal",
  "Collection.TickVariant",
  "Collection.UntickVariant",
  "Collection.SetVariantCount",
  "Collection.SetPrice",
  "Collection.SetVariantPrice",
  "Collection.ToggleFavourite",
  "Collection.Clear",
  "Collection.ClearFavourites",
  "Collection.Load",
  "Collection.Add",
  "Collection.Subtract",
  "Collection.Save",
  "Collection.ExportCsv",
  "Collection.ExportFavourites",
  "Collection.ReplaceFromText",
  "Filters.Toggle",
  "Filters.Fold",
  "Filters.Order",
  "Filters.Zoom",
  "Filters.Set",
  "Filters.Reset",
  "Filters.Pool",
  "Filters.Shown",
  "Filters.Watch",
  "Filters.Values",
  "Filters.SetCurrentDeck",
  "Decks.Create",
  "Decks.Duplicate",
  "Decks.Delete",
  "Decks.Rename",
  "Decks.SetTag",
  "Decks.AddCard",
  "Decks.RemoveCard",
  "Decks.AddSideCard",
  "Decks.RemoveSideCard",
  "Decks.MoveToSide",
  "Decks.MoveToMain",
  "Decks.SetCount",
  "Decks.ReplaceLists",
  "Decks.ReorderMain",
  "Decks.DropMissing",
  "Decks.Undo",
  "Decks.Redo",
  "Decks.Found",
  "Decks.Tiles",
  "Decks.Move",
  "Decks.Search",
  "Decks.TickFilterTag",
  "Decks.SetTileSize",
  "Decks.Zoom",
  "Decks.RenamePaletteTag",
  "Decks.DeletePaletteTag",
  "Decks.AppendPaletteTag",
  "Decks.TogglePaletteTag",
  "Decks.New",
  "Decks.Remove",
  "Decks.Select",
  "Decks.ToggleDetailed",
  "Decks.Builder",
  "Decks.GridEdit",
  "Decks.GridSetCount",
  "Decks.SetSideMode",
  "Decks.NextOrder",
  "Decks.ZoomPictures",
  "Decks.RenameFromBuilder",
  "Decks.SaveText",
  "Decks.LoadFile",
  "Decks.ExportTabletop",
  "Decks.Print",
  "Decks.CopyLink",
  "Decks.SaveImage",
  "Statistics.Selection",
  "Statistics.Deck",
  "Deal.Enter",
  "Deal.View",
  "Deal.New",
  "Deal.Mulligan",
  "Deal.Order",
  "Deal.Place",
  "Deal.Return",
  "Deal.Swap",
  "Deal.Mark",
  "Deal.SavePicture",
  "Draft.Open",
  "Draft.View",
  "Draft.Begin",
  "Draft.Pick",
  "Draft.Continue",
  "Draft.Replay",
  "Draft.Stop",
  "Draft.ContinuePrevious",
  "Draft.ToSide",
  "Draft.ToDeck",
  "Draft.AllToDeck",
  "Draft.AllToSide",
  "Draft.Sort",
  "Draft.Reorder",
  "Draft.LookAt",
  "Draft.SetVariant",
  "Draft.SetMode",
  "Draft.SetBots",
  "Draft.SetMethod",
  "Draft.SetSlot",
  "Draft.SetOnlineMode",
  "Draft.SetName",
  "Draft.Zoom",
  "Draft.SetTitle",
  "Draft.SetTesting",
  "Draft.ExportTabletop",
  "Draft.SaveImage",
  "Draft.SaveDeck",
  "Draft.NewTournament",
  "Draft.SaveTournament",
  "Draft.NewGame",
  "Draft.LoadFile",
  "Draft.Review",
  "Draft.ReviewView",
  "Draft.CloseReview",
  "Draft.SaveLog",
  "Draft.AddLog",
  "Room.Connect",
  "Room.Leave",
  "Room.Kick",
  "Room.Reorder",
  "Room.Shuffle",
  "Room.Start",
  "Room.Pause",
  "Room.Resume",
  "Room.UpdateConfig",
  "Room.BreakReady",
  "Room.View",
  "Room.Clock",
  "Room.NewKey",
  "Room.Banners",
  "Room.Forget",
  "Room.Retry",
  "Room.Server",
  "Room.SetServer",
  "Room.SetFriendAddress",
  "Room.RelayAddress",
  "Room.SetRelayAddress",
  "Import.Paste",
  "Import.Link",
  "Import.StartFiles",
  "Import.NextFile",
  "Scanner.Stored",
  "Scanner.Choose",
  "Scanner.Forget",
  "Scanner.Opened",
  "Scanner.Plan",
  "Scanner.Failure",
  "Scanner.Insecure",
  "Scanner.Read",
  "Update.Result",
  "Update.MayNotify",
  "Update.Later",
  "App.About",
  "App.UserId",
];

// Large lists travel over the app:// scheme, not the channel.
export const dataUrls = {
  cards: "/data/cards.json",
  consts: "/data/consts.json",
} as const;

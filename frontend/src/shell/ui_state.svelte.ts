// The interface states the screens share. In memory only: what must survive lives in C++.
import { parseHash, type Route } from "./route";

export type ViewerKind = "card" | "deck";
export type ContextEntries = [label: string, action: () => void][];
export interface TitleDescriptor {
  label?: string;
  className?: string;
  value: string;
  commit: (value: string) => void;
}

class UiState {
  route = $state<Route>(parseHash(location.hash));
  mobile = $state(false);
  viewer = $state({
    isOpen: false,
    card: null as string | null,
    deck: null as number | null,
    list: [] as string[],
    effect: null as string | null,
  });
  leftPanel = $state(true);
  rightPanel = $state(false);
  deck = $state({ id: null as number | null, showFull: false });
  headerSearch = $state({ enabled: false, query: "" });
  title = $state<TitleDescriptor | null>(null);
  contextMenu = $state<ContextEntries>([]);
  loading = $state(true);
  awaiting = $state<Record<string, string>>({});
  mainMenu = $state(false);
  lastDeckScreen = $state<"deckbuilder" | "deal">("deckbuilder");
  about = $state(false);
  settings = $state(false);
  printing = $state(false);
  scanning = $state(false);

  // Opening on an item toggles: a closed viewer opens on it, an open one closes.
  toggleViewer(item: string | number, list: string[], kind: ViewerKind = "card", effect: string | null = null) {
    if (this.viewer.isOpen) {
      this.closeViewer();
      return;
    }
    this.viewer = {
      isOpen: true,
      card: kind === "card" ? String(item) : null,
      deck: kind === "deck" ? Number(item) : null,
      list,
      effect,
    };
  }
  closeViewer() {
    this.viewer = { isOpen: false, card: null, deck: null, list: [], effect: null };
  }
  setQuery(query: string) {
    if (this.headerSearch.query !== query) this.headerSearch.query = query;
  }
  closeAllPopups() {
    this.closeViewer();
    this.mainMenu = false;
    this.settings = false;
    this.about = false;
    this.printing = false;
    this.scanning = false;
  }
  // The browser's back closes the first open popup in this order; false when none was open.
  closeFirstPopup(): boolean {
    if (this.viewer.isOpen) this.closeViewer();
    else if (this.settings) this.settings = false;
    else if (this.about) this.about = false;
    else if (this.printing) this.printing = false;
    else if (this.scanning) this.scanning = false;
    else if (this.mainMenu) this.mainMenu = false;
    else return false;
    return true;
  }
  // A screen that opens forces the filter panel open or closed: open on a wide window only.
  autoOpenLeftPanel(minWidth: number) {
    this.leftPanel = !this.mobile && innerWidth > innerHeight && innerWidth > minWidth;
  }
}

export const ui = new UiState();

export function navigate(path: string) {
  history.pushState(null, "", "#" + path);
  scrollTo(0, 0);
  ui.route = parseHash(location.hash);
}

// Shows a deck (already selected on the host) on a deck screen: by default the one last used.
export function openDeck(position: number, screen: "deckbuilder" | "deal" = ui.lastDeckScreen) {
  ui.deck.id = position;
  ui.lastDeckScreen = screen;
  navigate("/app/" + screen);
}

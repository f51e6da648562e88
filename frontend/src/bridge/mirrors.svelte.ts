// Reactive read-only copies of the four stores, replaced whole whenever the host reports a change.
import { callHost, onHostEvent } from "./channel";
import { hostApi } from "./host_api";
import type { FilterGroup, ShownCards, StoreName } from "./protocol";

export interface CollectionEntry {
  count?: Record<string, number>;
  costs?: Record<string, number>;
}

class Mirrors {
  settings = $state.raw<Record<string, Record<string, unknown>>>({});
  cards = $state.raw<Record<string, CollectionEntry>>({});
  featured = $state.raw<Record<string, string[]>>({});
  decks = $state.raw<{ decks?: unknown[] }>({});
  shown = $state.raw<Record<string, ShownCards>>({});
  favourites = $derived(new Set(this.featured[""] ?? []));

  start() {
    const api = hostApi();
    for (const store of ["settings", "cards", "featured", "decks"] as StoreName[]) this.set(store, api.getData(store));
    onHostEvent("store:value", ({ store, data }) => this.set(store, data));
    onHostEvent("refresh", ([collection, featured, decks]) => {
      if (collection !== null) this.set("cards", collection);
      if (featured !== null) this.set("featured", featured);
      if (decks !== null) this.set("decks", decks);
    });
    onHostEvent("cards:shown", ({ group, shown }) => (this.shown = { ...this.shown, [group]: shown }));
  }

  private set(store: StoreName, data: unknown) {
    const value = (data ?? {}) as never;
    if (store === "settings") this.settings = value;
    else if (store === "cards") this.cards = value;
    else if (store === "featured") this.featured = value;
    else this.decks = value;
  }

  // The cards a filter group shows, asked for once; the host's pushes keep them from then on.
  loadShown(group: FilterGroup): Promise<void> {
    return callHost("Filters.Shown", group).then((list) => {
      if (!this.shown[group]) this.shown = { ...this.shown, [group]: list };
    });
  }

  isFavourite(id: string): boolean {
    return this.favourites.has(id);
  }
}

export const mirrors = new Mirrors();

// Reactive read-only copies of the four stores and of the cards the filter panels show. They
// change only when the host says so: a whole store, one settings group, the touched collection
// entries or decks, or the figures of shown cards.
import { callHost, onHostEvent } from "./channel";
import type { FilterGroup, ShownCards, StoreName, StoresData } from "./protocol";

export function testHooks(): boolean {
  return !!(window as unknown as { zyrkTestHooks?: boolean }).zyrkTestHooks;
}

export interface CollectionEntry {
  count?: Record<string, number>;
  costs?: Record<string, number>;
}

const NOTHING_SHOWN: ShownCards = {
  ids: [],
  user_count: [],
  user_total_count: [],
  user_price: [],
  statistics: { selected: 0, total: 0, absent: 0 },
  found: null,
};

class Mirrors {
  settings = $state.raw<Record<string, Record<string, unknown>>>({});
  cards = $state.raw<Record<string, CollectionEntry>>({});
  featured = $state.raw<Record<string, string[]>>({});
  decks = $state.raw<{ decks?: unknown[]; tags?: string[] }>({});
  shown = $state.raw<Partial<Record<FilterGroup, ShownCards>>>({});
  favourites = $derived(new Set(this.featured[""] ?? []));

  // The stores as the start-up loaded them; the host's events keep them from then on.
  start(stores: StoresData) {
    for (const store of ["settings", "cards", "featured", "decks"] as StoreName[]) this.set(store, stores[store]);
    onHostEvent("store:value", ({ store, data }) => this.set(store, data));
    onHostEvent("refresh", ([collection, featured, decks]) => {
      if (collection !== null) this.set("cards", collection);
      if (featured !== null) this.set("featured", featured);
      if (decks !== null) this.set("decks", decks);
    });
    onHostEvent("settings:group", ({ group, value }) => {
      this.settings = { ...this.settings, [group]: (value ?? {}) as Record<string, unknown> };
    });
    onHostEvent("collection:changed", ({ entries }) => {
      const cards = { ...this.cards };
      for (const [id, entry] of Object.entries(entries)) {
        if (entry === null) delete cards[id];
        else cards[id] = entry as CollectionEntry;
      }
      this.cards = cards;
    });
    onHostEvent("decks:changed", ({ splices, tags }) => {
      const decks = [...(this.decks.decks ?? [])];
      for (const { at, removed, decks: inserted } of splices) decks.splice(at, removed, ...inserted);
      this.decks = { ...this.decks, decks, ...(tags === undefined ? {} : { tags: tags as string[] }) };
    });
    onHostEvent("cards:shown", ({ group, shown }) => {
      this.shown = { ...this.shown, [group]: shown };
      this.announce(group);
    });
    onHostEvent("cards:figures", ({ group, figures, statistics }) => {
      const before = this.shown[group];
      if (!before) return;
      const next = {
        ...before,
        user_count: [...before.user_count],
        user_total_count: [...before.user_total_count],
        user_price: [...before.user_price],
        statistics,
      };
      for (const f of figures) {
        next.user_count[f.index] = f.user_count;
        next.user_total_count[f.index] = f.user_total_count;
        next.user_price[f.index] = f.user_price;
      }
      this.shown = { ...this.shown, [group]: next };
      this.announce(group);
    });
  }

  // End-to-end tests follow the shown cards through a window event, when the host asks for it.
  private announce(group: FilterGroup) {
    if (!testHooks()) return;
    window.dispatchEvent(new CustomEvent("zyrk-shown", { detail: { group, shown: this.shown[group] } }));
  }

  get(store: StoreName): unknown {
    if (store === "settings") return this.settings;
    if (store === "cards") return this.cards;
    if (store === "featured") return this.featured;
    return this.decks;
  }

  private set(store: StoreName, data: unknown) {
    const value = (data ?? {}) as never;
    if (store === "settings") this.settings = value;
    else if (store === "cards") this.cards = value;
    else if (store === "featured") this.featured = value;
    else this.decks = value;
  }

  // The cards a group shows; none before the host's first answer.
  shownOf(group: FilterGroup): ShownCards {
    return this.shown[group] ?? NOTHING_SHOWN;
  }

  // A screen showing a filter group: the host follows the group's changes while it is shown.
  async watchShown(group: FilterGroup): Promise<void> {
    await callHost("Filters.Watch", group, true);
    const list = await callHost("Filters.Shown", group);
    this.shown = { ...this.shown, [group]: list };
  }
  unwatchShown(group: FilterGroup): void {
    void callHost("Filters.Watch", group, false).catch(() => {});
  }

  isFavourite(id: string): boolean {
    return this.favourites.has(id);
  }
}

export const mirrors = new Mirrors();

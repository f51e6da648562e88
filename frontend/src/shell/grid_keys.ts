// The keyboard model of a grid of tiles or lines: the grid is one stop of the Tab key, and the
// focus roves inside it (tabindex 0 on the current item, -1 on the others). Arrow keys move by
// row and column, Home and End go to the first and last item, PageUp and PageDown by a screen
// of rows. The keys on the focused item itself go through the input recogniser (shortcuts.ts).

export interface GridShape {
  length: number; // items in the whole list
  columns: number; // items per row
  pageRows: number; // rows in a screenful
}

const MOVES = new Set(["ArrowLeft", "ArrowRight", "ArrowUp", "ArrowDown", "Home", "End", "PageUp", "PageDown"]);

// The place a key moves the focus to from `at`, or null for a key that does not move it. Left
// and right follow the reading order across rows; up and down keep the column, and down from a
// row above a shorter last row lands on the last item.
export function moveIndex(key: string, at: number, { length, columns, pageRows }: GridShape): number | null {
  if (!MOVES.has(key) || length === 0) return null;
  const last = length - 1;
  const from = Math.min(Math.max(at, 0), last);
  const row = Math.floor(from / columns);
  const lastRow = Math.floor(last / columns);
  const down = (rows: number) => Math.min(from + Math.min(rows, lastRow - row) * columns, last);
  const up = (rows: number) => from - Math.min(rows, row) * columns;
  switch (key) {
    case "ArrowLeft":
      return Math.max(from - 1, 0);
    case "ArrowRight":
      return Math.min(from + 1, last);
    case "ArrowUp":
      return up(1);
    case "ArrowDown":
      return down(1);
    case "PageUp":
      return up(Math.max(pageRows, 1));
    case "PageDown":
      return down(Math.max(pageRows, 1));
    case "Home":
      return 0;
    default:
      return last;
  }
}

export interface GridKeysOptions {
  // The navigable items inside the grid element.
  items: string;
  // The grid's accessible name.
  label: string;
  // Items in the whole list; a windowed grid builds only some (default: the items built).
  length?: () => number;
  // The place of the first item built (a windowed grid).
  first?: () => number;
  // An item's place, for grids whose places can be empty (default: its order plus `first`).
  placeOf?: (item: HTMLElement) => number;
  // Builds the row of an item that is not built yet.
  reveal?: (index: number) => void;
}

const modal = () => !!document.querySelector("[aria-modal='true']");

// The Svelte action on a grid element.
export function gridKeys(node: HTMLElement, initial: GridKeysOptions) {
  let options = initial;
  let current = 0;
  // The item holding the focus; when it goes away (a picked card, a list drawn anew) the focus
  // goes to the item then at its place, once built.
  let holder: HTMLElement | null = null;
  let lost = false;

  const built = () => Array.from(node.querySelectorAll<HTMLElement>(options.items));
  const placeOf = (item: HTMLElement, order: number) => options.placeOf?.(item) ?? (options.first?.() ?? 0) + order;
  const places = () => built().map((item, order) => ({ item, at: placeOf(item, order) }));
  // The built item at a place or, when none is, the nearest one.
  function nearest(at: number): HTMLElement | null {
    let best: { item: HTMLElement; distance: number } | null = null;
    for (const entry of places()) {
      const distance = Math.abs(entry.at - at);
      if (!best || distance < best.distance) best = { item: entry.item, distance };
    }
    return best?.item ?? null;
  }

  // Tab reaches the current item, or the built one nearest to it.
  function sync() {
    const stop = nearest(current);
    for (const item of built()) {
      const tabIndex = item === stop ? 0 : -1;
      if (item.tabIndex !== tabIndex || !item.hasAttribute("tabindex")) item.tabIndex = tabIndex;
    }
    attribute("role", stop ? "list" : null);
    attribute("aria-label", stop ? options.label : null);
    if (holder && !holder.isConnected) {
      holder = null;
      lost = true;
    }
    if (lost && (!document.activeElement || document.activeElement === document.body) && stop) {
      lost = false;
      focus(stop);
    }
  }

  function attribute(name: string, value: string | null) {
    if (node.getAttribute(name) === value) return;
    if (value === null) node.removeAttribute(name);
    else node.setAttribute(name, value);
  }

  function focus(item: HTMLElement) {
    item.focus({ preventScroll: true });
    item.scrollIntoView({ block: "nearest" });
  }

  function shape(): GridShape {
    const style = getComputedStyle(node);
    const columns = style.display.endsWith("grid") ? style.gridTemplateColumns.split(" ").filter(Boolean).length || 1 : 1;
    const item = built()[0];
    const pitch = (item?.getBoundingClientRect().height ?? 0) + (parseFloat(style.rowGap) || 0);
    const length = options.length?.() ?? Math.max(0, ...places().map((p) => p.at + 1));
    return { length, columns, pageRows: pitch > 0 ? Math.max(1, Math.floor(innerHeight / pitch) - 1) : 1 };
  }

  // Focuses the item at a place, building its row first when needed; a place left empty passes
  // on to the next item in the direction of the move.
  async function go(at: number, from: number, length: number) {
    const step = at >= from ? 1 : -1;
    let target = at;
    const find = () => places().find((p) => p.at === target)?.item;
    let item = find();
    if (!item && options.reveal) {
      options.reveal(at);
      for (let frame = 0; frame < 10 && !item; frame++) {
        await new Promise(requestAnimationFrame);
        item = find();
      }
    }
    while (!item && !options.reveal && target !== from && target >= 0 && target < length) {
      target -= step;
      item = find();
    }
    if (item) focus(item);
  }

  function onKeyDown(event: KeyboardEvent) {
    if (event.altKey || event.ctrlKey || event.metaKey || event.shiftKey || modal()) return;
    const item = (event.target as HTMLElement).closest?.(options.items) as HTMLElement | null;
    if (!item || !node.contains(item)) return;
    const from = placeOf(item, built().indexOf(item));
    const grid = shape();
    const to = moveIndex(event.key, from, grid);
    if (to === null) return;
    event.preventDefault();
    if (to !== from) go(to, from, grid.length);
  }

  function onFocusIn(event: FocusEvent) {
    const item = (event.target as HTMLElement).closest?.(options.items) as HTMLElement | null;
    if (!item) return;
    lost = false;
    holder = item;
    const at = placeOf(item, built().indexOf(item));
    if (at !== current) {
      current = at;
      sync();
    }
  }

  // Focus given to another element; without one the item may be on its way out of the page.
  function onFocusOut(event: FocusEvent) {
    if (event.relatedTarget) holder = null;
  }
  const forget = () => {
    holder = null;
    lost = false;
  };

  const observer = new MutationObserver(sync);
  observer.observe(node, { childList: true, subtree: true });
  node.addEventListener("keydown", onKeyDown);
  node.addEventListener("focusin", onFocusIn);
  node.addEventListener("focusout", onFocusOut);
  document.addEventListener("pointerdown", forget, true);
  sync();

  return {
    update(next: GridKeysOptions) {
      options = next;
      sync();
    },
    destroy() {
      observer.disconnect();
      node.removeEventListener("keydown", onKeyDown);
      node.removeEventListener("focusin", onFocusIn);
      node.removeEventListener("focusout", onFocusOut);
      document.removeEventListener("pointerdown", forget, true);
    },
  };
}

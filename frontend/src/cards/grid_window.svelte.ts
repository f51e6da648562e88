// Which items of a long CSS grid to build: the rows in view, three more above and below, and
// spacers of the right height for the rest, so a list of thousands opens, repaints and scrolls
// at the cost of a few screenfuls. The grid scrolls with the page; its items are all as tall
// as one another, and the spacers are items spanning every column.
import { tick, untrack } from "svelte";

export interface GridRange {
  start: number; // the first item built
  end: number; // past the last item built
  before: number; // the spacer's height above the built items, in pixels (0: none)
  after: number; // and below them
}

export interface GridWindowOptions {
  // The grid element, once there.
  grid: () => HTMLElement | undefined;
  // How many items the whole list holds.
  length: () => number;
  // The built items that show the pitch of the rows (the first one found starts a row).
  items: string;
  // What moves the items on the screen (the list, the grid's width, the tile size): read in an
  // effect, the rows are measured again once it has been drawn.
  layout: () => unknown;
}

// Before the first measurement: the first 60 items.
const FIRST = 60;
// Rows built beyond the view on either side.
const MARGIN = 3;

// Created while a component initialises: it follows the page's scrolling and the window's size
// for as long as the component lives.
export class GridWindow {
  range = $state<GridRange>({ start: 0, end: FIRST, before: 0, after: 0 });
  private pending = false;
  // The grid's rows as last measured: columns, the pitch from a row to the next and the gap
  // between rows, to the fraction of a pixel (figures rounded to whole pixels would move every
  // item a little at each change of the range).
  private rows: { columns: number; pitch: number; gap: number } | null = null;

  constructor(private readonly options: GridWindowOptions) {
    // A new list is placed before it is drawn (no frame of an empty range when the list got
    // shorter than the place scrolled to), then measured again once drawn.
    $effect.pre(() => {
      options.length();
      untrack(this.place);
    });
    $effect(() => {
      options.layout();
      tick().then(this.schedule);
    });
    $effect(() => {
      addEventListener("scroll", this.schedule);
      addEventListener("resize", this.schedule);
      return () => {
        removeEventListener("scroll", this.schedule);
        removeEventListener("resize", this.schedule);
      };
    });
  }

  // Measures the rows on the next frame; calls in the meantime add nothing.
  schedule = () => {
    if (this.pending) return;
    this.pending = true;
    requestAnimationFrame(this.measure);
  };

  private measure = () => {
    this.pending = false;
    const grid = this.options.grid();
    if (!grid) return;
    const style = getComputedStyle(grid);
    const columns = style.gridTemplateColumns.split(" ").filter(Boolean).length || 1;
    const items = grid.querySelectorAll<HTMLElement>(this.options.items);
    if (items.length === 0) return;
    // The pitch is the distance between two rendered rows, or with a single row an item's
    // height and the gap of the style.
    const first = items[0].getBoundingClientRect();
    // A hidden grid has no rows to measure: its range stays until it shows again.
    if (first.height === 0) return;
    const below = items.length > columns ? items[columns].getBoundingClientRect().top - first.top : 0;
    const pitch = below > first.height ? below : first.height + (parseFloat(style.rowGap) || 0);
    this.rows = { columns, pitch, gap: pitch - first.height };
    this.place();
  };

  // Scrolls the page so that an item's row stands in the middle of the view, and builds it.
  reveal = (index: number) => {
    const grid = this.options.grid();
    if (!grid || !this.rows) return;
    const { columns, pitch } = this.rows;
    const top = grid.getBoundingClientRect().top + (parseFloat(getComputedStyle(grid).paddingTop) || 0);
    scrollBy(0, top + Math.floor(index / columns) * pitch - (innerHeight - pitch) / 2);
    this.place();
  };

  // The range for the current list and scroll position, from the last measurement.
  private place = () => {
    const grid = this.options.grid();
    if (!grid || !this.rows) return;
    const { columns, pitch, gap } = this.rows;
    const length = this.options.length();
    const count = Math.ceil(length / columns);
    const top = Math.max(0, -grid.getBoundingClientRect().top);
    const firstRow = Math.min(Math.max(0, Math.floor(top / pitch) - MARGIN), Math.max(0, count - 1));
    const lastRow = Math.min(count, Math.ceil((top + innerHeight) / pitch) + MARGIN);
    // A spacer is a row of the grid with a gap after it (or before it, at the end): it stands
    // for its rows less one gap, so the rendered rows keep their places in the whole list.
    const next = {
      start: firstRow * columns,
      end: Math.min(length, Math.max(firstRow, lastRow) * columns),
      before: firstRow > 0 ? firstRow * pitch - gap : 0,
      after: lastRow < count ? (count - Math.max(firstRow, lastRow)) * pitch - gap : 0,
    };
    const range = this.range;
    if ((Object.keys(next) as (keyof GridRange)[]).some((key) => range[key] !== next[key])) this.range = next;
  };
}

// Grids ask the host for card pictures about as wide as their tiles draw them (the host scales
// and keeps them): a picture decoded at tile size takes a fraction of the memory of the whole
// one. A grid provides the width to the tiles inside it; the viewer and everything outside a
// grid keep the whole picture.
import { getContext, setContext } from "svelte";

export interface GridPictures {
  // The drawn width of a tile's picture in CSS pixels (0: not known yet).
  width: () => number;
  // Pictures are drawn into canvases, which let their pixels go with their tiles (a long grid).
  drawn?: boolean;
}

const KEY = Symbol("grid-pictures");
// The widths the host makes: steps of 40 pixels up to 480; wider tiles take the picture itself.
const STEP = 40;
const NARROWEST = 80;
const WIDEST = 480;

export function provideGridPictures(pictures: GridPictures) {
  setContext(KEY, pictures);
}

export function gridPictures(): GridPictures | undefined {
  return getContext<GridPictures | undefined>(KEY);
}

// The address of a picture drawn `width` CSS pixels wide.
export function sizedPicture(picture: string, width: number): string {
  const wanted = Math.ceil((width * devicePixelRatio) / STEP) * STEP;
  if (wanted <= 0 || wanted > WIDEST || !picture.startsWith("/assets/cards/")) return picture;
  return `${picture}?w=${Math.max(NARROWEST, wanted)}`;
}

// The width of a column of a CSS grid of `minimum`-wide auto-filled columns, as laid out now;
// `minimum` while the grid takes no room.
export function columnWidth(grid: HTMLElement | undefined, minimum: number): number {
  if (!grid) return minimum;
  const style = getComputedStyle(grid);
  const gap = parseFloat(style.columnGap) || 0;
  const inner = grid.clientWidth - (parseFloat(style.paddingLeft) || 0) - (parseFloat(style.paddingRight) || 0);
  if (inner <= 0) return minimum;
  const columns = Math.max(1, Math.floor((inner + gap) / (minimum + gap)));
  return (inner - (columns - 1) * gap) / columns;
}

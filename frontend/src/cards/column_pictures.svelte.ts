// A grid's pictures at the width of its columns, provided to the tiles inside it: measured once
// the grid is in place, before the first tiles are drawn (so no picture is asked for twice), and
// again when the grid's width or the tile size changes. Called while the grid's component
// initialises; the grid draws its tiles once `width` is above 0. `drawn`: the tiles draw their
// pictures into canvases (see drawn_picture.ts).
import { columnWidth, provideGridPictures } from "./picture_size";

export function columnPictures(
  grid: () => HTMLElement | undefined,
  gridWidth: () => number,
  size: () => number,
  { drawn = false } = {},
) {
  let width = $state(0);
  $effect(() => {
    void gridWidth();
    width = columnWidth(grid(), size());
  });
  provideGridPictures({ width: () => width, drawn });
  return {
    get width() {
      return width;
    },
  };
}

// The deck list's tiles kept in step with the host's changes of the decks store, so that an edit
// of one deck touches one tile instead of bringing the whole list again.
import type { DeckSplice, DeckTile } from "../bridge/protocol";

// The index of the first tile at or after a position of the store (tiles are in store order).
function firstFrom(tiles: DeckTile[], position: number): number {
  let low = 0;
  let high = tiles.length;
  while (low < high) {
    const middle = (low + high) >> 1;
    if (tiles[middle].position < position) low = middle + 1;
    else high = middle;
  }
  return low;
}

// The tiles after the splices: a removed deck's tile goes, the tiles of inserted decks come in,
// and the tiles after them take their decks' new positions. Nothing when a splice has no tiles:
// the list must then be asked for again.
export function spliceTiles(tiles: DeckTile[], splices: DeckSplice[]): DeckTile[] | null {
  let out = tiles;
  for (const { at, removed, decks, tiles: inserted } of splices) {
    if (!inserted) return null;
    const shift = decks.length - removed;
    const rest = out.slice(firstFrom(out, at + removed));
    out = [
      ...out.slice(0, firstFrom(out, at)),
      ...inserted,
      ...(shift === 0 ? rest : rest.map((tile) => ({ ...tile, position: tile.position + shift }))),
    ];
  }
  return out;
}

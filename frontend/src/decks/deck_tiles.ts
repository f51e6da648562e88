// The deck list's decks kept in step with the host's changes of the decks store: the positions of
// the decks found, and the tiles of those near the view. An edit of some decks touches their
// tiles only, and a list of thousands asks for the tiles of a screenful or two.
import type { DeckSplice, DeckTile } from "../bridge/protocol";

// The index of the first position at or after a position of the store (found is in store order).
function firstFrom(found: number[], position: number): number {
  let low = 0;
  let high = found.length;
  while (low < high) {
    const middle = (low + high) >> 1;
    if (found[middle] < position) low = middle + 1;
    else high = middle;
  }
  return low;
}

export interface FoundDecks {
  found: number[]; // the store positions of the decks the list shows, in store order
  tiles: Map<number, DeckTile>; // the tiles known, by position
}

// The list after the splices: a removed deck goes, the inserted decks that the host gave a tile
// come in, and the decks after them take their new positions. Nothing when a splice has no tiles:
// the list must then be asked for again.
export function spliceFound({ found, tiles }: FoundDecks, splices: DeckSplice[]): FoundDecks | null {
  let out = found;
  let known = tiles;
  for (const { at, removed, decks, tiles: inserted } of splices) {
    if (!inserted) return null;
    const shift = decks.length - removed;
    const rest = out.slice(firstFrom(out, at + removed));
    out = [
      ...out.slice(0, firstFrom(out, at)),
      ...inserted.map((tile) => tile.position),
      ...(shift === 0 ? rest : rest.map((position) => position + shift)),
    ];
    const next = new Map<number, DeckTile>();
    for (const [position, tile] of known) {
      if (position < at) next.set(position, tile);
      else if (position >= at + removed)
        next.set(position + shift, shift === 0 ? tile : { ...tile, position: position + shift });
    }
    for (const tile of inserted) next.set(tile.position, tile);
    known = next;
  }
  return { found: out, tiles: known };
}

// The positions of found[start, end) and as many again on either side: the tiles to have.
export function nearView(found: number[], start: number, end: number): number[] {
  const extra = end - start;
  return found.slice(Math.max(0, start - extra), Math.min(found.length, end + extra));
}

// The known tiles of the positions near the view only, so that scrolling a long list does not
// keep every tile it passed.
export function keepOnly(tiles: Map<number, DeckTile>, near: number[]): Map<number, DeckTile> {
  const out = new Map<number, DeckTile>();
  for (const position of near) {
    const tile = tiles.get(position);
    if (tile) out.set(position, tile);
  }
  return out;
}

import { describe, expect, test } from "vitest";
import type { DeckSplice, DeckTile } from "../src/bridge/protocol";
import { spliceTiles } from "../src/decks/deck_tiles";

const tile = (position: number, name = `Колода ${position}`): DeckTile => ({
  position,
  name,
  tags: [],
  colors: [],
  main: 30,
  side: 0,
  tone: "plain",
});
// Five decks of which the one at 2 is hidden by the search.
const shown = () => [tile(0), tile(1), tile(3), tile(4)];
const summary = (tiles: DeckTile[] | null) => tiles?.map((t) => `${t.position}:${t.name}`) ?? null;
// A splice of decks, null for a deck the list does not show.
const splice = (at: number, removed: number, inserted: (DeckTile | null)[]): DeckSplice => ({
  at,
  removed,
  decks: inserted.map(() => ({})),
  tiles: inserted.filter((tile): tile is DeckTile => tile !== null),
});

describe("the deck list's tiles follow the host's splices", () => {
  test.each<[string, DeckSplice[], string[] | null]>([
    ["one deck changed", [splice(1, 1, [tile(1, "Огонь")])], ["0:Колода 0", "1:Огонь", "3:Колода 3", "4:Колода 4"]],
    ["a hidden deck changed and still hidden", [splice(2, 1, [null])], ["0:Колода 0", "1:Колода 1", "3:Колода 3", "4:Колода 4"]],
    ["a hidden deck now found", [splice(2, 1, [tile(2, "Лёд")])], ["0:Колода 0", "1:Колода 1", "2:Лёд", "3:Колода 3", "4:Колода 4"]],
    ["a shown deck now hidden", [splice(3, 1, [null])], ["0:Колода 0", "1:Колода 1", "4:Колода 4"]],
    ["a new deck first", [splice(0, 0, [tile(0, "Новая колода")])], ["0:Новая колода", "1:Колода 0", "2:Колода 1", "4:Колода 3", "5:Колода 4"]],
    ["a deck removed", [splice(1, 1, [])], ["0:Колода 0", "2:Колода 3", "3:Колода 4"]],
    ["the last deck removed", [splice(4, 1, [])], ["0:Колода 0", "1:Колода 1", "3:Колода 3"]],
    // A move is the deck taken out and put in at its new place.
    ["the first deck moved to third place", [splice(0, 1, []), splice(2, 0, [tile(2, "Колода 0")])], ["0:Колода 1", "2:Колода 0", "3:Колода 3", "4:Колода 4"]],
    ["the last deck moved first", [splice(4, 1, []), splice(0, 0, [tile(0, "Колода 4")])], ["0:Колода 4", "1:Колода 0", "2:Колода 1", "4:Колода 3"]],
    ["a splice without tiles asks for the list again", [{ at: 1, removed: 1, decks: [{}] }], null],
  ])("%s", (_, splices, expected) => {
    const before = shown();
    expect(summary(spliceTiles(before, splices))).toEqual(expected);
    expect(summary(before)).toEqual(["0:Колода 0", "1:Колода 1", "3:Колода 3", "4:Колода 4"]); // left as it was
  });

  test("tiles before the change keep their objects", () => {
    const before = shown();
    const after = spliceTiles(before, [splice(3, 1, [tile(3, "Огонь")])])!;
    expect(after[0]).toBe(before[0]);
    expect(after[1]).toBe(before[1]);
    expect(after[3]).toBe(before[3]);
  });
});

import { describe, expect, test } from "vitest";
import type { DeckSplice, DeckTile } from "../src/bridge/protocol";
import { type FoundDecks, keepOnly, nearView, spliceFound } from "../src/decks/deck_tiles";

const tile = (position: number, name = `Колода ${position}`): DeckTile => ({
  position,
  name,
  tags: [],
  colors: [],
  main: 30,
  side: 0,
  tone: "plain",
});
// Five decks of which the one at 2 is hidden by the search, every tile known.
const shown = (): FoundDecks => ({ found: [0, 1, 3, 4], tiles: new Map([0, 1, 3, 4].map((p) => [p, tile(p)])) });
// Each deck found with its tile's position and name; the tiles known must be those of decks found.
const summary = (list: FoundDecks | null) => {
  if (!list) return null;
  expect([...list.tiles.keys()].sort((a, b) => a - b)).toEqual(list.found);
  return list.found.map((p) => `${list.tiles.get(p)!.position}:${list.tiles.get(p)!.name}`);
};
// A splice of decks, null for a deck the list does not show.
const splice = (at: number, removed: number, inserted: (DeckTile | null)[]): DeckSplice => ({
  at,
  removed,
  decks: inserted.map(() => ({})),
  tiles: inserted.filter((tile): tile is DeckTile => tile !== null),
});

describe("the deck list's decks and tiles follow the host's splices", () => {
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
    expect(summary(spliceFound(before, splices))).toEqual(expected);
    expect(summary(before)).toEqual(["0:Колода 0", "1:Колода 1", "3:Колода 3", "4:Колода 4"]); // left as it was
  });

  test("tiles not moved keep their objects", () => {
    const before = shown();
    const after = spliceFound(before, [splice(3, 1, [tile(3, "Огонь")])])!;
    for (const p of [0, 1, 4]) expect(after.tiles.get(p)).toBe(before.tiles.get(p));
  });

  test("a deck not near the view has no tile and still moves with the list", () => {
    const before: FoundDecks = { found: [0, 1, 3, 4], tiles: new Map([[0, tile(0)]]) };
    const after = spliceFound(before, [splice(1, 1, [])])!;
    expect(after.found).toEqual([0, 2, 3]);
    expect([...after.tiles.keys()]).toEqual([0]);
  });
});

describe("the tiles asked for are those near the view", () => {
  const found = Array.from({ length: 100 }, (_, i) => i * 2);
  test.each<[string, number, number, number[]]>([
    ["a screenful and as much again each side", 40, 50, found.slice(30, 60)],
    ["the top of the list", 0, 10, found.slice(0, 20)],
    ["the end of the list", 95, 100, found.slice(90, 100)],
    ["an empty view", 10, 10, []],
  ])("%s", (_, start, end, expected) => expect(nearView(found, start, end)).toEqual(expected));

  test("tiles far from the view are let go", () => {
    const tiles = new Map(found.map((p) => [p, tile(p)]));
    const kept = keepOnly(tiles, nearView(found, 40, 50));
    expect([...kept.keys()]).toEqual(found.slice(30, 60));
    expect(kept.get(60)).toBe(tiles.get(60));
  });
});

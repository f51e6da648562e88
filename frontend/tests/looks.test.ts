import { expect, test } from "vitest";
import { lookOf, type CardRecord } from "../src/cards/card_index";

// The same alternate-art key is drawn differently in grids and in the viewer.
test.each([
  ["f", "foil", "foil"],
  ["of", "rainbow", "rainbow"],
  ["ub", "hue", ""],
  ["b", "", "hue"],
  ["ud", "dark", "dark"],
  ["ul", "light", "light"],
  ["un", "merit", ""],
  ["", "", ""],
])("the look of %j: %j in grids, %j in the viewer", (alt, grid, viewer) => {
  const card = { id: "1", alt } as CardRecord;
  expect(lookOf(card)).toBe(grid);
  expect(lookOf(card, "viewer")).toBe(viewer);
});

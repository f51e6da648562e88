import { describe, expect, test } from "vitest";
import { moveIndex } from "../src/shell/grid_keys";
import { focusKeyAction, TILE_FOCUS_BINDINGS } from "../src/shell/recogniser";

describe("moving the focus in a grid", () => {
  // Ten items in rows of four: 0-3, 4-7 and a shorter last row 8-9.
  const grid = { length: 10, columns: 4, pageRows: 2 };
  test.each([
    ["right from a row's end goes on to the next row", "ArrowRight", 3, grid, 4],
    ["right from the last item stays", "ArrowRight", 9, grid, 9],
    ["left from a row's start goes back to the row before", "ArrowLeft", 4, grid, 3],
    ["left from the first item stays", "ArrowLeft", 0, grid, 0],
    ["down keeps the column", "ArrowDown", 1, grid, 5],
    ["down over a gap in the shorter last row lands on the last item", "ArrowDown", 6, grid, 9],
    ["down from the last row stays", "ArrowDown", 8, grid, 8],
    ["up keeps the column", "ArrowUp", 9, grid, 5],
    ["up from the first row stays", "ArrowUp", 2, grid, 2],
    ["page down moves a screen of rows", "PageDown", 1, grid, 9],
    ["page down stops at the last row in the same column", "PageDown", 0, { ...grid, pageRows: 5 }, 8],
    ["page down past a short last row lands on the last item", "PageDown", 3, grid, 9],
    ["page up stops at the first row", "PageUp", 9, { ...grid, pageRows: 5 }, 1],
    ["a page of no rows still moves one", "PageUp", 5, { ...grid, pageRows: 0 }, 1],
    ["home goes to the first item", "Home", 7, grid, 0],
    ["end goes to the last item", "End", 2, grid, 9],
    ["a list of one column moves down by one", "ArrowDown", 0, { length: 3, columns: 1, pageRows: 1 }, 1],
    ["a place beyond a list that got shorter starts from its end", "ArrowUp", 14, grid, 5],
    ["another key does not move", "Enter", 2, grid, null],
    ["an empty grid does not move", "ArrowRight", 0, { ...grid, length: 0 }, null],
  ] as const)("%s", (_, key, at, shape, expected) => {
    expect(moveIndex(key, at, shape)).toBe(expected);
  });
});

describe("keys on a focused item", () => {
  const none = { shiftKey: false, ctrlKey: false, metaKey: false, altKey: false };
  test.each([
    ["Enter is the click", { key: "Enter" }, false, "action:primary"],
    ["Shift+Enter is the right click", { key: "Enter", shiftKey: true }, false, "action:preview"],
    ["the context-menu key is the right click", { key: "ContextMenu" }, false, "action:preview"],
    ["Shift+F10 is the right click", { key: "F10", shiftKey: true }, false, "action:preview"],
    ["+ on a tile is its Shift+click", { key: "+" }, true, "action:plus"],
    ["+ typed with Shift on a tile is its Shift+click", { key: "+", shiftKey: true }, true, "action:plus"],
    ["= on a tile is its Shift+click", { key: "=" }, true, "action:plus"],
    ["- on a tile is its Alt+click", { key: "-" }, true, "action:minus"],
    ["+ on a line is the line's add key", { key: "+" }, false, "action:add"],
    ["= on a line adds too", { key: "=" }, false, "action:add"],
    ["- on a line is the line's remove key", { key: "-" }, false, "action:remove"],
    ["Delete deletes", { key: "Delete" }, true, "action:delete"],
    ["Shift+Delete deletes without asking", { key: "Delete", shiftKey: true }, true, "action:forcedelete"],
    ["t in the Cyrillic layout taps", { key: "е" }, true, "action:tap"],
    ["Ctrl+Enter is nothing", { key: "Enter", ctrlKey: true }, true, null],
  ] as const)("%s", (_, key, tile, expected) => {
    expect(focusKeyAction({ ...none, ...key }, tile ? TILE_FOCUS_BINDINGS : {})?.name ?? null).toBe(expected);
  });

  test("a digit sets a count as it does under the pointer", () => {
    expect(focusKeyAction({ ...none, key: "7" }, TILE_FOCUS_BINDINGS)).toEqual({ name: "action:number", number: 7 });
  });
});

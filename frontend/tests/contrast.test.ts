import { describe, expect, test } from "vitest";
import { contrastRatio, luminance, parseColour, readableTextOn } from "../src/shell/contrast";

describe("text on a tag's colour", () => {
  test.each([
    ["#b8860b", "#000"], // dark gold: white would be 3.25:1
    ["#FFBF00", "#000"],
    ["#3a7bd5", "#000"], // mid blue: white 4.2:1, black 5:1
    ["#2e8b57", "#000"],
    ["#7540bf", "#fff"],
    ["#D93526", "#fff"], // red: white 4.7:1 against black 4.5:1
    ["#8b3a62", "#fff"],
    ["#fff", "#000"],
    ["#000", "#fff"],
    ["#ffbf0080", "#000"],
    ["rgb(255, 255, 0)", "#000"],
    ["rgba(20,20,20,0.5)", "#fff"],
    ["red", "#fff"], // not parsed: the white the tags had
    ["", "#fff"],
  ])("%s takes %s", (background, text) => {
    expect(readableTextOn(background)).toBe(text);
  });

  test("the ratios of dark gold against white and black", () => {
    const gold = luminance(parseColour("#b8860b")!);
    expect(contrastRatio(gold, 1)).toBeCloseTo(3.25, 2);
    expect(contrastRatio(gold, 0)).toBeCloseTo(6.45, 1);
  });

  test.each([
    ["#abc", [0xaa, 0xbb, 0xcc]],
    ["#AaBbCc", [0xaa, 0xbb, 0xcc]],
    [" rgb(1 2 3) ", [1, 2, 3]],
    ["#abcde", null],
    ["hsl(0, 0%, 0%)", null],
  ])("%s reads as %j", (text, rgb) => {
    expect(parseColour(text)).toEqual(rgb);
  });
});

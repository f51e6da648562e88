import { describe, expect, test } from "vitest";
import { parseHash } from "../src/shell/route";
import { keyAction, PointerTracker, wheelAction, type Action, type PointerInput } from "../src/shell/recogniser";

const none = { shiftKey: false, ctrlKey: false, metaKey: false, altKey: false };

describe("router", () => {
  test.each([
    ["", "/", {}],
    ["#", "/", {}],
    ["#/app/decks/", "/app/decks", {}],
    ["#app/deal", "/app/deal", {}],
    ["#/app/draft?a=1&b&c=%D0%AF", "/app/draft", { a: "1", b: "", c: "Я" }],
    ["#/?x=a=b", "/", { x: "a=b" }],
    ["#/", "/", {}],
  ])("%s", (hash, path, query) => {
    expect(parseHash(hash)).toEqual({ path, query });
  });
});

describe("keys", () => {
  test.each([
    [{ key: "ы", ctrlKey: true }, false, "action:save"],
    [{ key: "S", ctrlKey: true, shiftKey: true }, false, null],
    [{ key: "+", shiftKey: true }, false, null], // shift++ has no binding
    [{ key: "+" }, false, "action:add"],
    [{ key: "е" }, false, "action:tap"],
    [{ key: "а" }, false, "action:flip"],
    [{ key: "а", ctrlKey: true }, false, "action:find"],
    [{ key: "Escape" }, true, "action:close"],
    [{ key: "Enter" }, true, null],
    [{ key: "Delete", shiftKey: true }, false, "action:forcedelete"],
    [{ key: "Backspace", metaKey: true }, false, "action:forcedelete"],
    [{ key: "Tab" }, false, null],
    [{ key: "ArrowRight" }, false, "action:next"],
  ])("%o in a field: %s", (key, field, action) => {
    expect(keyAction({ ...none, ...key }, field)?.name ?? null).toBe(action);
  });

  test("digits give their number, except in a text field", () => {
    expect(keyAction({ ...none, key: "5" }, false)).toEqual({ name: "action:number", number: 5 });
    expect(keyAction({ ...none, key: "5" }, true)).toBeNull();
  });

  test("the wheel zooms with Shift only, the other way round on Mac", () => {
    expect(wheelAction({ ...none, shiftKey: true, deltaY: -3 })?.name).toBe("action:zoomin");
    expect(wheelAction({ ...none, shiftKey: true, deltaY: 3 })?.name).toBe("action:zoomout");
    expect(wheelAction({ ...none, shiftKey: true, deltaY: -3 }, true)?.name).toBe("action:zoomout");
    expect(wheelAction({ ...none, deltaY: 3 })).toBeNull();
  });
});

describe("pointer", () => {
  // A tracker with a hand-driven timer; returns the delivered action names.
  function drive(steps: (t: PointerTracker, fire: () => void) => void): string[] {
    const delivered: string[] = [];
    let pending: (() => void) | null = null;
    const tracker = new PointerTracker(
      (a: Action) => delivered.push(a.name),
      (fn) => (pending = fn),
      () => (pending = null),
    );
    steps(tracker, () => {
      const fn = pending;
      pending = null;
      fn?.();
    });
    return delivered;
  }
  const at = (x: number, y: number, more: Partial<PointerInput> = {}): PointerInput => ({
    ...none,
    pointerId: 1,
    pointerType: "touch",
    button: 0,
    isPrimary: true,
    clientX: x,
    clientY: y,
    ...more,
  });

  test.each([
    ["a touch that stays put is a click", [[0, 0], [5, 5]], false, ["action:primary"]],
    ["a touch held 500 ms is a press, its release a long click", [[0, 0], [2, 0]], true, ["action:preview", "action:copy"]],
    ["a swipe 50 right and 30 down", [[0, 0], [50, 30]], false, ["action:add"]],
    ["a swipe 50 left", [[100, 0], [50, 0]], false, ["action:remove"]],
    ["50 right and 45 down is nothing", [[0, 0], [50, 45]], false, []],
  ] as const)("%s", (_, points, hold, expected) => {
    const got = drive((t, fire) => {
      t.down(at(points[0][0], points[0][1]));
      if (hold) fire();
      t.up(at(points[1][0], points[1][1]));
    });
    expect(got).toEqual(expected);
  });

  test("moving 12 pixels before 500 ms is neither a long press nor a click", () => {
    const got = drive((t, fire) => {
      t.down(at(0, 0));
      t.move(at(12, 0));
      fire();
      t.up(at(0, 0));
    });
    expect(got).toEqual([]);
  });

  test("mouse buttons and modifiers", () => {
    const mouse = (more: Partial<PointerInput>) => at(0, 0, { pointerType: "mouse", ...more });
    const got = drive((t) => {
      t.down(mouse({ button: 1 }));
      expect(t.down(mouse({ button: 2 })).suppressMenu).toBe(true);
      t.down(mouse({ button: 2, ctrlKey: true }));
      t.down(mouse({}));
      t.up(mouse({ shiftKey: true }));
      t.down(mouse({}));
      t.up(mouse({ altKey: true, ctrlKey: true }));
      t.down(mouse({}));
      t.up(mouse({ clientX: 9 })); // beyond the mouse slop of 8
      t.down(mouse({ onControl: true }));
      t.up(mouse({ onControl: true }));
    });
    expect(got).toEqual(["action:select", "action:preview", "action:select", "action:plus", "action:altminus"]);
  });
});

import { describe, expect, test } from "vitest";
import { DragTracker } from "../src/shell/drag";
import { parseHash } from "../src/shell/route";
import { swipeOffset } from "../src/shell/swipe";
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

describe("dragging a tile", () => {
  // Steps: "down x y", "move x y", "up x y", "wait" (the 350 ms timer fires), "reset".
  function drive(kind: string, steps: string[], button = 0): { events: string[]; ended: boolean[] } {
    const events: string[] = [];
    const ended: boolean[] = [];
    let pending = null as (() => void) | null;
    const tracker = new DragTracker(
      {
        start: () => events.push("start"),
        move: (x, y) => events.push(`move ${x} ${y}`),
        drop: (x, y) => events.push(`drop ${x} ${y}`),
        cancel: () => events.push("cancel"),
      },
      (fn) => (pending = fn),
      () => (pending = null),
    );
    for (const step of steps) {
      const [what, x, y, id] = step.split(" ");
      const pointer = { pointerId: Number(id ?? 1), pointerType: kind, button, clientX: Number(x), clientY: Number(y) };
      if (what === "down") tracker.down(pointer);
      else if (what === "move") tracker.move(pointer);
      else if (what === "up") ended.push(tracker.up(pointer));
      else if (what === "reset") tracker.reset();
      else if (what === "wait") {
        const fn = pending;
        pending = null;
        fn?.();
      }
    }
    return { events, ended };
  }

  test.each([
    ["a press held 350 ms carries the tile to the drop", "mouse", ["down 0 0", "wait", "move 40 0", "up 90 10"], ["start", "move 40 0", "drop 90 10"], [true]],
    ["a release before the delay is no drag", "mouse", ["down 0 0", "up 0 0", "wait"], [], [false]],
    ["a mouse that moves 8 px first is no drag", "mouse", ["down 0 0", "move 8 0", "wait", "up 50 0"], [], [false]],
    ["a finger may wobble 20 px before the delay", "touch", ["down 0 0", "move 20 0", "wait", "up 0 90"], ["start", "drop 0 90"], [true]],
    ["a finger that moves 24 px first scrolls", "touch", ["down 0 0", "move 0 24", "wait"], [], []],
    ["another pointer neither moves nor drops it", "touch", ["down 0 0", "wait", "move 5 5 2", "up 5 5 2", "up 7 7"], ["start", "drop 7 7"], [false, true]],
    ["a cancelled drag drops nothing", "mouse", ["down 0 0", "wait", "move 30 0", "reset", "up 30 0"], ["start", "move 30 0", "cancel"], [false]],
  ])("%s", (_, kind, steps, events, ended) => {
    expect(drive(kind, steps)).toEqual({ events, ended });
  });

  test("only the main button drags", () => {
    expect(drive("mouse", ["down 0 0", "wait", "up 30 0"], 2)).toEqual({ events: [], ended: [false] });
  });
});

describe("a line following a swipe", () => {
  test.each([
    [5, 0, null], // not yet 8 px sideways
    [8, 0, { offset: 8, armed: false }],
    [20, 17, null], // not more than 1.2 times the vertical distance
    [20, 16, { offset: 20, armed: false }],
    [-44, 10, { offset: -44, armed: true }],
    [150, 30, { offset: 72, armed: true }], // at most 72 px
    [-150, 0, { offset: -72, armed: true }],
  ])("moved %d, %d", (dx, dy, at) => {
    expect(swipeOffset(dx, dy)).toEqual(at);
  });
});

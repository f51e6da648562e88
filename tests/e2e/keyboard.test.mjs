// Every grid driven by the keyboard alone: Tab reaches a grid as one stop, arrows, Home, End and
// the page keys move the focus, and the keys on the focused tile or line do what the pointer
// does there. Calls to the host only lay out fixtures or read what the keys did.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import path from "node:path";
import { buildDir, openSession, screenshotDir, waitFor } from "./harness.mjs";

const cards = JSON.parse(readFileSync(path.join(buildDir, "resources", "data.json"), "utf8"));
// "Отряд" holds 20 cards for the deal; "Черновик" is built here; "Запас" is deleted by a key.
const decks = [
  { name: "Отряд", cards: cards.slice(0, 10).flatMap((c) => [c.id, c.id]) },
  { name: "Черновик", cards: [] },
  { name: "Запас", cards: [] },
].map((d, i) => ({ id: `deck-id-${i}`, date: 1, tags: [], side: [], ...d }));

function writeStores(home) {
  const folder = path.join(home.config, "drakvency-next");
  mkdirSync(folder, { recursive: true });
  writeFileSync(
    path.join(folder, "user_decks.json"),
    JSON.stringify({ decks: { decks, tags: ["Фан", "Драфт"] }, __internal__: { migrations: { version: "8.4.6" } } }),
  );
}

describe("the grids by keyboard", () => {
  let session;
  const page = () => session.page;
  const call = (method, ...args) => page().evaluate((m, a) => window.hostCall(m, ...a), method, args);
  const press = (key) => page().keyboard.press(key);
  const withShift = async (key) => {
    await page().keyboard.down("Shift");
    await press(key);
    await page().keyboard.up("Shift");
  };
  // What holds the focus: its ids, name, the grid it is in and whether it is the grid's one stop.
  const focused = () =>
    page().evaluate(() => {
      const e = document.activeElement;
      // An item of a grid holds its one stop (tabindex 0) while focused.
      const grid = e?.getAttribute("tabindex") === "0" ? e.closest("[role=list]") : null;
      const box = e?.getBoundingClientRect();
      return {
        id: e?.dataset.id ?? null,
        index: e?.dataset.listIndex ?? null,
        label: e?.getAttribute("aria-label") ?? null,
        grid: grid?.dataset.testid ?? null,
        stops: grid ? grid.querySelectorAll("[tabindex='0']").length : 0,
        inView: !!box && box.top >= 0 && box.bottom <= innerHeight,
        ring: e ? getComputedStyle(e).outlineColor + " " + getComputedStyle(e).outlineStyle : "",
      };
    });
  // Tab from the top of the page until the focus enters the grid, as a person would.
  const tabInto = async (grid) => {
    await page().evaluate(() => document.activeElement?.blur());
    for (let presses = 0; presses < 200; presses++) {
      await press("Tab");
      if ((await focused()).grid === grid) return focused();
    }
    throw new Error(`Tab never reached the grid ${grid}`);
  };
  const focusedOn = async (what, check) => {
    let last;
    return waitFor(async () => check((last = await focused())), 5000, what).catch((error) => {
      throw new Error(`${error.message}: ${JSON.stringify(last)}`);
    });
  };
  const shot = (name) => page().screenshot({ path: path.join(screenshotDir, `${name}.png`) });
  const nameOf = (id) => page().evaluate((id) => window.hostApi.getCards().find((c) => c.id === id)?.name, id);
  const decksStored = async () => (await page().evaluate(() => window.hostApi.getData("decks"))).decks;

  before(async () => {
    session = await openSession({ prepare: writeStores, env: { ZYRK_TEST_CONFIRM: "1" }, waitForSelector: "[data-testid=card-tile]" });
    mkdirSync(screenshotDir, { recursive: true });
  });
  after(() => session?.close());

  test("the encyclopedia: one tab stop, moves over the built rows and beyond, a digit, Enter and - set the count", async () => {
    await call("Filters.Set", "collection_options", "showCount", true);
    const shown = (await call("Filters.Shown", "collection_options")).ids;
    const total = async (id) => (await page().evaluate(() => window.hostApi.getData("cards")))[id]?.count?.[""] ?? 0;

    let at = await tabInto("card-grid");
    assert.equal(at.id, shown[0]);
    assert.equal(at.stops, 1);
    assert.equal(at.ring, "rgb(255, 191, 0) solid");
    // The grid is one stop: Tab leaves it, Shift+Tab comes back to the same tile.
    await press("Tab");
    assert.notEqual((await focused()).grid, "card-grid");
    await withShift("Tab");
    assert.equal((await focused()).id, shown[0]);

    const columns = await page().$eval("[data-testid=card-grid]", (g) => getComputedStyle(g).gridTemplateColumns.split(" ").length);
    for (const key of ["ArrowRight", "ArrowRight", "ArrowDown"]) await press(key);
    const id = shown[columns + 2];
    await focusedOn("the tile below and right", (f) => f.id === id);
    for (const [key, count] of [["3", 3], ["Enter", 4], ["-", 3]]) {
      await press(key);
      await waitFor(async () => (await total(id)) === count, 5000, `${count} copies after ${key}`);
    }
    await focusedOn("the name and count read out", async (f) => f.label === `${await nameOf(id)}, 3`);
    await shot("keyboard-encyclopedia");

    // Once the pointer moves, a digit goes to the tile under it; an arrow gives the lead back.
    const hovered = shown[columns + 3];
    const box = await (await page().$(`[data-testid=card-tile][data-id="${hovered}"]`)).boundingBox();
    await page().mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    await press("2");
    await waitFor(async () => (await total(hovered)) === 2, 5000, "the hovered tile set");
    await press("ArrowLeft");
    await focusedOn("the tile left of the first", (f) => f.id === shown[columns + 1]);
    await press("1");
    await waitFor(async () => (await total(shown[columns + 1])) === 1, 5000, "the focused tile set");
    assert.deepEqual([await total(id), await total(hovered)], [3, 2]);

    // End reaches the last card, whose row was not built; Home and PageDown come back.
    await press("End");
    at = await focusedOn("the last card", (f) => f.id === shown.at(-1) && f.inView && f);
    assert.equal(at.stops, 1);
    await press("Home");
    await focusedOn("the first card", (f) => f.id === shown[0] && f.inView);
    await press("PageDown");
    at = await focusedOn("a page further", (f) => f.id !== shown[0] && f.inView && f);
    const moved = shown.indexOf(at.id);
    assert.ok(moved >= 2 * columns && moved % columns === 0, `PageDown went to ${moved} with ${columns} columns`);
  });

  test("the deck list: a digit tags, Delete deletes and Enter opens a deck", async () => {
    await page().evaluate(() => (location.hash = "#/app/decks"));
    await page().waitForSelector("[data-testid=deck-grid] [data-testid=card-tile]");
    assert.equal((await tabInto("deck-grid")).label, "Отряд");
    await press("ArrowRight");
    await press("ArrowRight");
    await focusedOn("the third deck", (f) => f.label === "Запас");
    await shot("keyboard-deck-list");
    await press("Delete");
    await waitFor(async () => (await decksStored()).every((d) => d.name !== "Запас"), 5000, "the deck deleted");
    // The focus stays in the grid, on the deck now nearest.
    await focusedOn("a deck after the delete", (f) => f.label === "Черновик");
    await press("1");
    await waitFor(async () => (await decksStored())[1].tags.includes("Фан"), 5000, "the first tag");
    await press("Enter");
    await page().waitForSelector("[data-testid=deck-builder]");
    assert.equal(await page().evaluate(() => location.hash), "#/app/deckbuilder");
    await waitFor(() => page().$eval("[data-testid=deck-name]", (e) => e.value === "Черновик"), 5000, "the opened deck");
  });

  test("the deck builder: thirty cards from the grid by keys, the viewer on Shift+Enter", async () => {
    const main = async () => new Map((await call("Decks.Builder")).main.map((l) => [l.id, l.count]));
    const baseOf = (id) => page().evaluate((id) => window.hostApi.getCards().find((c) => c.id === id)?.altto ?? id, id);
    await tabInto("card-grid");
    await shot("keyboard-deck-builder");

    // Each card gets three copies, by a digit, by Enter, by "+", or by "=" with one taken off.
    const ways = [["3"], ["Enter", "Enter", "Enter"], ["+", "+", "+"], ["=", "=", "=", "=", "-"]];
    const moves = ["ArrowRight", "ArrowDown", "ArrowLeft", "ArrowRight", "ArrowRight"];
    const expected = new Map();
    for (let card = 0; expected.size < 10; card++) {
      const base = await baseOf((await focused()).id);
      if (!expected.has(base)) {
        for (const key of ways[expected.size % ways.length]) await press(key);
        expected.set(base, 3);
        await waitFor(async () => (await main()).get(base) === 3, 5000, `three copies of ${base}`);
      }
      const before = (await focused()).id;
      await press(moves[card % moves.length]);
      await focusedOn("the next tile", (f) => f.grid === "card-grid" && f.id !== before);
    }
    assert.deepEqual(await main(), expected);
    assert.equal((await decksStored())[1].cards.length, 30);
    assert.equal(await page().$eval("[data-testid=main-count]", (e) => e.textContent), "30");

    const id = (await focused()).id;
    await withShift("Enter");
    await page().waitForSelector("[data-testid=card-viewer]");
    await press("Escape");
    await waitFor(async () => !(await page().$("[data-testid=card-viewer]")), 5000, "the viewer closed");
    assert.equal((await focused()).id, id);
    assert.equal((await decksStored())[1].cards.length, 30);
  });

  test("the detailed view: a digit on a picture sets its count", async () => {
    await page().click("[data-testid=detailed-toggle]");
    await page().waitForSelector("[data-testid=detailed-main] [data-testid=card-tile]");
    const first = await tabInto("detailed-main");
    assert.equal(first.label, `${await nameOf(first.id)}, 3`);
    await press("ArrowRight");
    const at = await focusedOn("the second picture", (f) => f.grid === "detailed-main" && f.id !== first.id && f);
    await press("1");
    await waitFor(async () => (await decksStored())[1].cards.filter((c) => c === at.id).length === 1, 5000, "one copy left");
    await focusedOn("the picture read out with one copy", async (f) => f.label === (await nameOf(at.id)));
    await shot("keyboard-detailed-view");
    await page().click("[data-testid=detailed-toggle]");
    await page().waitForSelector("[data-testid=card-grid]");
  });

  test("the deal: Enter places a hand card, t taps it on the field, Enter takes it back", async () => {
    await page().click("[data-testid=deal-deck]");
    await page().waitForSelector("[data-testid=hand-lines] [data-testid=deck-line]");
    const line = await tabInto("hand-lines");
    await shot("keyboard-deal-hand");
    await press("Enter");
    const slot = "[data-testid=deal-field] [data-testid=card-tile][data-list-index='0']";
    await waitFor(async () => (await page().$eval(slot, (t) => t.dataset.id).catch(() => null)) === line.id, 5000, "the card placed");

    assert.equal((await tabInto("deal-field")).index, "0");
    await press("t");
    await waitFor(() => page().$eval(slot, (t) => t.classList.contains("tapped")), 5000, "the card tapped");
    await shot("keyboard-deal-field");
    await press("Enter");
    await waitFor(async () => !(await page().$(slot)), 5000, "the card back in the hand");
  });

  test("a local draft: Enter picks a whole booster's worth of cards, the focus staying in the booster", async () => {
    const [tab] = await page().$$("xpath/.//nav[contains(@class,'tabs')]/a[text()='Лимитед']");
    await tab.click();
    await (await page().waitForSelector("[data-testid=setup-start]")).click();
    await page().waitForSelector("[data-testid=booster] > [data-testid=card-tile]");
    const own = () => page().evaluate(async () => (await window.hostCall("Draft.View")).table?.own?.map((c) => c.id) ?? []);
    const size = await page().$$eval("[data-testid=booster] > [data-testid=card-tile]", (t) => t.length);

    let at = await tabInto("booster");
    await shot("keyboard-booster");
    const picked = [];
    for (;;) {
      picked.push(at.id);
      await press("Enter");
      await waitFor(async () => (await own()).length === picked.length, 10000, `pick ${picked.length}`);
      if (await page().$("[data-testid=limited-break], [data-testid=limited-building]")) break;
      at = await focusedOn("a tile of the next booster", (f) => f.grid === "booster" && f);
    }
    assert.equal(picked.length, size);
    assert.deepEqual((await own()).sort(), [...picked].sort());

    await tabInto("own-cards");
    await press("End");
    await focusedOn("the last pick", (f) => f.grid === "own-cards" && f.id === picked.at(-1));
    await shot("keyboard-own-cards");
  });
});

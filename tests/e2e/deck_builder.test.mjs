// The deck builder driven as a person does: clicks with modifiers on the grid and the deck
// column, keys over lines and tiles, the column's buttons, the detailed view and its drag.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { existsSync, mkdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import path from "node:path";
import { buildDir, openSession, waitFor } from "./harness.mjs";

const screenshotDir = path.join(buildDir, "e2e-screenshots");
const internal = { migrations: { version: "8.4.6" } };
const decks = [
  { name: "Проба", tags: ["Констрактед"], cards: ["10001", "10001", "10001", "10002", "10002", "99999"], side: ["10002", "10002"] },
  { name: "Пустая", tags: [], cards: [], side: [] },
].map((d, i) => ({ id: `deck-id-${i}`, date: 1, ...d }));

function writeStores(home) {
  const folder = path.join(home.config, "drakvency-next");
  mkdirSync(folder, { recursive: true });
  writeFileSync(path.join(folder, "user_decks.json"), JSON.stringify({ decks: { decks, tags: ["Избранное", "Констрактед"] }, __internal__: internal }));
}

describe("the deck builder", () => {
  let session;
  const page = () => session.page;
  const stored = async (at = 0) => (await page().evaluate(() => window.hostApi.getData("decks"))).decks[at];
  const lines = (list) =>
    page().$$eval(`[data-testid=${list}-lines] [data-testid=deck-line]`, (ls) =>
      ls.map((l) => [l.dataset.id, l.querySelector(".count").textContent.trim(), l.querySelector(".name").textContent]),
    );
  // A line or tile, waited for: the column follows a store change a moment later.
  const line = (list, id) => page().waitForSelector(`[data-testid=${list}-lines] [data-testid=deck-line][data-id="${id}"]`, { timeout: 5000 });
  const tile = (id) => page().waitForSelector(`[data-testid=card-grid] [data-testid=card-tile][data-id="${id}"]`, { timeout: 5000 });
  const hash = () => page().evaluate(() => location.hash);
  // Types a card's name into the panel's search until its tile leads the grid.
  const find = async (name, id) => {
    await page().click("[data-testid=filter-panel] [data-testid=search]", { clickCount: 3 });
    await page().keyboard.type(name);
    const query = () => page().evaluate(() => window.hostApi.getData("settings").deckbuilding_options.searchQuery);
    await waitFor(
      async () =>
        (await query()) === name &&
        (await page().$eval("[data-testid=card-grid] [data-testid=card-tile]", (e) => e.dataset.id).catch(() => "")) === id,
      10000,
      `the tile of ${name}`,
    );
  };
  const clickWith = async (element, ...keys) => {
    for (const key of keys) await page().keyboard.down(key);
    await element.click();
    for (const key of keys) await page().keyboard.up(key);
  };
  // The deck list's tile of a deck, then the builder.
  const open = async (name) => {
    if ((await hash()) !== "#/app/decks") {
      await page().evaluate(() => (location.hash = "#/app/decks"));
    }
    await page().waitForSelector("[data-testid=deck-grid] [data-testid=card-tile]");
    const tiles = await page().$$("[data-testid=deck-grid] [data-testid=card-tile]");
    for (const t of tiles) {
      if ((await t.$eval(".text", (e) => e.textContent)) === name) {
        await t.click();
        break;
      }
    }
    await page().waitForSelector("[data-testid=deck-builder]");
    await waitFor(async () => (await page().$$("[data-testid=deck-line]")).length > 0 || name === "Пустая", 5000, "the deck lines");
  };

  before(async () => {
    session = await openSession({
      prepare: writeStores,
      env: (home) => ({ ZYRK_TEST_SAVE_FILE: path.join(home.home, "saved.out"), ZYRK_TEST_CONFIRM: "1" }),
      waitForSelector: "[data-testid=card-tile]",
    });
    mkdirSync(screenshotDir, { recursive: true });
  });
  after(() => session?.close());

  test("opens on the clicked deck with its lines, counts and missing card", async () => {
    await open("Проба");
    assert.equal(await page().$eval("[data-testid=header-title]", (e) => e.textContent), "Колода");
    assert.equal(await page().$eval("[data-testid=deck-name]", (e) => e.value), "Проба");
    const main = await lines("main");
    assert.deepEqual(main.map((l) => l[0]).sort(), ["10001", "10002", "99999"]);
    assert.deepEqual(main.find((l) => l[0] === "99999").slice(1), ["x?", "[ОТСУТСТВУЕТ]"]);
    // Two copies in the main list and two in the side: more than three, in red.
    const red = (id) => page().$eval(`[data-testid=main-lines] [data-id="${id}"] .count`, (e) => getComputedStyle(e).color);
    assert.equal(await red("10002"), "rgb(217, 53, 38)");
    assert.equal(await red("10001"), "rgb(224, 227, 231)");
    assert.equal(await page().$eval("[data-testid=main-count]", (e) => e.textContent), "6");
    assert.equal(await page().$eval("[data-testid=side-count]", (e) => e.textContent), "+2");
    await page().screenshot({ path: path.join(screenshotDir, "deck-builder.png") });
  });

  test("grid clicks add and remove the base print, to the side with Ctrl or in side mode", async () => {
    await open("Пустая");
    await find("Шаман-кузнец", "10006");
    const shaman = await tile("10006");
    await shaman.click();
    await clickWith(shaman, "Shift");
    await waitFor(async () => (await stored(1)).cards.length === 2, 5000, "two copies");
    await clickWith(shaman, "Alt");
    await clickWith(shaman, "Control");
    await waitFor(async () => (await stored(1)).side.length === 1, 5000, "one in the side");
    assert.deepEqual((await stored(1)).cards, ["10006"]);
    await page().click("[data-testid=side-mode]");
    await waitFor(async () => (await page().$("[data-testid=side-lines]")) !== null, 5000, "the side shown");
    await shaman.click();
    await clickWith(shaman, "Control", "Alt");
    await waitFor(async () => (await stored(1)).side.length === 2 && (await stored(1)).cards.length === 0, 5000, "side mode edits");
    await page().click("[data-testid=side-mode]");
    await waitFor(async () => (await page().$("[data-testid=side-lines]")) === null, 5000, "the side hidden");
    // An alternate print shown in the grid is stored as its base card.
    await page().click("[data-testid=filter-panel] .flags label:nth-child(3)"); // "Суммарно" off: alternates shown
    await (await tile("10006of")).click();
    await waitFor(async () => (await stored(1)).cards.includes("10006"), 5000, "the base id stored");
    assert.ok(!(await stored(1)).cards.some((id) => id !== "10006"));
    await page().click("[data-testid=filter-panel] .flags label:nth-child(3)");
  });

  test("keys over lines and tiles: + and - change a copy, digits set the count, Ctrl+Z undoes", async () => {
    await open("Пустая");
    await find("Быстрый Маг", "10005");
    await page().click("[data-testid=header-title]"); // out of the search field: keys go to the screen
    await (await tile("10005")).hover();
    await page().keyboard.press("3");
    await waitFor(async () => (await stored(1)).cards.filter((id) => id === "10005").length === 3, 5000, "three copies by the digit");
    const mage = await line("main", "10005");
    await mage.hover();
    await page().keyboard.press("+");
    await waitFor(async () => (await stored(1)).cards.filter((id) => id === "10005").length === 4, 5000, "one more by +");
    await page().keyboard.press("-");
    await waitFor(async () => (await stored(1)).cards.filter((id) => id === "10005").length === 3, 5000, "one less by -");
    await page().keyboard.press("0");
    await waitFor(async () => !(await stored(1)).cards.includes("10005"), 5000, "none by 0");
    // "+" over no line changes nothing.
    await page().mouse.move(5, 5);
    const before = JSON.stringify(await stored(1));
    await page().keyboard.press("+");
    await new Promise((r) => setTimeout(r, 300));
    assert.equal(JSON.stringify(await stored(1)), before);
    await page().keyboard.down("Control");
    await page().keyboard.press("z");
    await page().keyboard.up("Control");
    // The digit 0 removed the copies one by one: the newest removal comes back.
    await waitFor(async () => (await stored(1)).cards.filter((id) => id === "10005").length === 1, 5000, "the last removal undone");
  });

  test("line clicks: click removes, Alt adds, Ctrl moves to the side; the missing line drops the missing ids", async () => {
    await open("Проба");
    await (await line("main", "10001")).click();
    await waitFor(async () => (await stored(0)).cards.filter((id) => id === "10001").length === 2, 5000, "one removed");
    await clickWith(await line("main", "10001"), "Alt");
    await waitFor(async () => (await stored(0)).cards.filter((id) => id === "10001").length === 3, 5000, "one added");
    await clickWith(await line("main", "10001"), "Control");
    await waitFor(async () => (await stored(0)).side.includes("10001"), 5000, "one moved to the side");
    await (await line("main", "99999")).click();
    await waitFor(async () => !(await stored(0)).cards.includes("99999"), 5000, "the missing id dropped");
  });

  test("the name field, the order button and Escape", async () => {
    await open("Проба");
    await page().click("[data-testid=deck-order]");
    await waitFor(async () => (await page().$eval("[data-testid=deck-order]", (e) => e.title)) === "по стоимости", 5000, "the next order");
    assert.equal(await page().evaluate(() => window.hostApi.getData("settings").deckbuilding_options.order), 1);
    await page().click("[data-testid=deck-name]", { clickCount: 3 });
    await page().keyboard.press("Backspace");
    await page().click("[data-testid=deck-order]"); // leaving the field
    await waitFor(async () => (await stored(0)).name === "", 5000, "the empty name");
    await page().click("[data-testid=deck-name]");
    await page().keyboard.type("Проба");
    await page().keyboard.press("Enter");
    await waitFor(async () => (await stored(0)).name === "Проба", 5000, "the name back");
    // Escape in the search field or with the viewer open stays; otherwise back to the list.
    await page().click("[data-testid=filter-panel] [data-testid=search]");
    await page().keyboard.press("Escape");
    await new Promise((r) => setTimeout(r, 200));
    assert.equal(await hash(), "#/app/deckbuilder");
    await (await line("main", "10001")).click({ button: "right" });
    await page().waitForSelector("[data-testid=card-viewer]");
    await page().keyboard.press("Escape");
    await new Promise((r) => setTimeout(r, 200));
    assert.equal(await hash(), "#/app/deckbuilder");
    await page().mouse.click(5, 300);
    await page().keyboard.press("Escape");
    await waitFor(async () => (await hash()) === "#/app/decks", 5000, "the deck list");
  });
});

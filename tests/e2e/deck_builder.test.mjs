// The deck builder driven as a person does: clicks with modifiers on the grid and the deck
// column, keys over lines and tiles, the column's buttons, the detailed view and its drag.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import path from "node:path";
import { buildDir, openSession, restart, waitFor } from "./harness.mjs";

const screenshotDir = path.join(buildDir, "e2e-screenshots");
const records = new Map(JSON.parse(readFileSync(path.join(buildDir, "resources", "data.json"), "utf8")).map((c) => [c.id, c]));
const internal = { migrations: { version: "8.4.6" } };
const decks = [
  { name: "Проба", tags: ["Констрактед"], cards: ["10001", "10001", "10001", "10002", "10002", "99999"], side: ["10002", "10002"] },
  { name: "Пустая", tags: [], cards: [], side: [] },
  { name: "Тридцать", tags: [], cards: [], side: [] },
].map((d, i) => ({ id: `deck-id-${i}`, date: 1, ...d }));

function writeStores(home) {
  const folder = path.join(home.config, "drakvency-next");
  mkdirSync(folder, { recursive: true });
  writeFileSync(path.join(folder, "user_decks.json"), JSON.stringify({ decks: { decks, tags: ["Избранное", "Констрактед"] }, __internal__: internal }));
}

// Save and open dialogs answer with one picture file of the home.
const programEnv = (home) => ({
  ZYRK_TEST_SAVE_FILE: path.join(home.home, "saved.jpg"),
  ZYRK_TEST_OPEN_FILE: path.join(home.home, "saved.jpg"),
  ZYRK_TEST_CONFIRM: "1",
});

describe("the deck builder", () => {
  let session;
  const page = () => session.page;
  // A deck of the fixture as stored, found by its id (imports put new decks in front).
  const stored = async (at = 0) => (await page().evaluate(() => window.hostApi.getData("decks"))).decks.find((d) => d.id === `deck-id-${at}`);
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
    ).catch(async (error) => {
      const ids = await page().$$eval("[data-testid=card-grid] [data-testid=card-tile]", (t) => t.slice(0, 4).map((e) => e.dataset.id));
      throw new Error(`${error.message}: query ${JSON.stringify(await query())}, tiles ${ids}`);
    });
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
    // The tile is found again each time: the list may be drawn anew while we look.
    await waitFor(
      () =>
        page()
          .$$("[data-testid=deck-grid] [data-testid=card-tile]")
          .then(async (tiles) => {
            for (const t of tiles) {
              if ((await t.$eval(".text", (e) => e.textContent)) === name) {
                await t.click();
                return true;
              }
            }
            return false;
          })
          .catch(() => false),
      10000,
      `the tile of ${name}`,
    );
    await page().waitForSelector("[data-testid=deck-builder]");
    // The name field, or on the narrow layout the header's title field.
    const shown = () => page().$eval("[data-testid=deck-name], input.title-field", (e) => e.value).catch(() => "");
    await waitFor(async () => (await shown()) === name, 5000, "the deck");
  };

  before(async () => {
    session = await openSession({
      prepare: writeStores,
      env: programEnv,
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
    // The viewer draws the alternate's look as the tile does.
    await (await tile("10006of")).click({ button: "right" });
    const layer = await page().waitForSelector("[data-testid=card-viewer] [data-look=rainbow] .look-picture");
    assert.match(await layer.evaluate((e) => getComputedStyle(e, "::after").backgroundImage), /linear-gradient/);
    await new Promise((r) => setTimeout(r, 600)); // the viewer fades in
    await page().screenshot({ path: path.join(screenshotDir, "viewer-alternate.png") });
    await page().keyboard.press("Escape");
    await waitFor(async () => !(await page().$("[data-testid=card-viewer]")), 5000, "the viewer closed");
    assert.ok(!(await stored(1)).cards.some((id) => id !== "10006"));
    await page().click("[data-testid=filter-panel] .flags label:nth-child(3)");
  });

  test("a middle click marks a favourite with the violet frame in the grid and the detailed view; Ctrl+right click unmarks it", async () => {
    await open("Проба");
    await find("Шаман-кузнец", "10006");
    const favourites = async () => (await page().evaluate(() => window.hostApi.getData("featured")))[""] ?? [];
    const framed = (selector) => page().$eval(selector, (e) => e.classList.contains("favourite")).catch(() => false);
    const gridTile = '[data-testid=card-grid] [data-testid=card-tile][data-id="10006"]';
    // X pastes the selected text on a middle click: a deck text selected elsewhere is not imported.
    const display = { ...process.env, DISPLAY: session.display.display };
    execFileSync("xclip", ["-selection", "primary", "-i"], { input: "2 Шаман-кузнец", env: display, stdio: ["pipe", "ignore", "ignore"] });
    await waitFor(
      () => execFileSync("xclip", ["-o", "-selection", "primary"], { env: display, stdio: ["ignore", "pipe", "ignore"] }).toString() === "2 Шаман-кузнец",
      5000,
      "the selection",
    );
    const decksBefore = (await page().evaluate(() => window.hostApi.getData("decks"))).decks.length;
    await (await tile("10006")).click({ button: "middle" });
    await waitFor(async () => (await favourites()).includes("10006") && (await framed(gridTile)), 5000, "the favourite framed in the grid");
    assert.equal((await page().evaluate(() => window.hostApi.getData("decks"))).decks.length, decksBefore);
    assert.deepEqual(await page().$$eval(".toast", (t) => t.map((e) => e.textContent).filter((text) => text.includes("импорт"))), []);
    await page().screenshot({ path: path.join(screenshotDir, "deck-builder-favourite.png") });
    await page().keyboard.down("Control");
    await (await tile("10006")).click({ button: "right" });
    await page().keyboard.up("Control");
    await waitFor(async () => !(await favourites()).includes("10006") && !(await framed(gridTile)), 5000, "unmarked");
    // In the detailed view a picture of the deck takes the same gesture.
    await page().click("[data-testid=detailed-toggle]");
    const picture = '[data-testid=detailed-main] [data-testid=card-tile][data-id="10001"]';
    await (await page().waitForSelector(picture)).click({ button: "middle" });
    await waitFor(async () => (await favourites()).includes("10001") && (await framed(picture)), 5000, "the favourite framed in the detailed view");
    await (await page().$(picture)).click({ button: "middle" });
    await waitFor(async () => !(await favourites()).includes("10001"), 5000, "unmarked again");
    await page().click("[data-testid=detailed-toggle]");
    await page().waitForSelector("[data-testid=card-grid]");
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
    const copies = async () => (await stored(1)).cards.filter((id) => id === "10005").length;
    await waitFor(async () => (await copies()) === 1, 5000, "the last removal undone");
    // Redo by Ctrl+Shift+Z and by Ctrl+Y, after two undos.
    const chord = async (...keys) => {
      for (const key of keys) await page().keyboard.down(key);
      for (const key of keys.reverse()) await page().keyboard.up(key);
    };
    await chord("Control", "z");
    await waitFor(async () => (await copies()) === 2, 5000, "a second removal undone");
    await chord("Control", "Shift", "Z");
    await waitFor(async () => (await copies()) === 1, 5000, "redone by Ctrl+Shift+Z");
    await chord("Control", "y");
    await waitFor(async () => (await copies()) === 0, 5000, "redone by Ctrl+Y");
    // A new edit ends what can be redone.
    await chord("Control", "z");
    await waitFor(async () => (await copies()) === 1, 5000, "undone again");
    await (await tile("10005")).hover();
    await page().keyboard.press("2");
    await waitFor(async () => (await copies()) === 2, 5000, "a new edit");
    await chord("Control", "y");
    await new Promise((r) => setTimeout(r, 400));
    assert.equal(await copies(), 2, "nothing left to redo after a new edit");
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

  test("«Теги колоды» shows the deck's tags: a tick adds one, Shift+tick keeps only that one", async () => {
    await open("Пустая");
    await page().click("[data-testid=deck-tags]");
    await page().waitForSelector("[data-testid=card-viewer] .tags-title");
    const tag = async (name) => {
      const [found] = await page().$$(`xpath/.//*[@data-testid='card-viewer']//label[normalize-space(.)='${name}']`);
      assert.ok(found, `the tag ${name}`);
      return found;
    };
    const ticked = () =>
      page().$$eval("[data-testid=card-viewer] input[type=checkbox]", (b) => b.filter((e) => e.checked).map((e) => e.closest("label").textContent.trim()));
    const tags = async () => (await stored(1)).tags;
    for (const [name, keys, expected] of [
      ["Избранное", [], ["Избранное"]],
      ["Констрактед", [], ["Избранное", "Констрактед"]],
      ["Избранное", [], ["Констрактед"]],
      ["Избранное", ["Shift"], ["Избранное"]],
    ]) {
      await clickWith(await tag(name), ...keys);
      await waitFor(async () => JSON.stringify(await tags()) === JSON.stringify(expected), 5000, `${keys.join("+")} ${name}: ${expected}`);
      await waitFor(async () => JSON.stringify((await ticked()).sort()) === JSON.stringify([...expected].sort()), 5000, "the boxes follow");
    }
    await clickWith(await tag("Избранное"));
    await waitFor(async () => (await tags()).length === 0, 5000, "no tags");
    await page().keyboard.press("Escape");
    await waitFor(async () => !(await page().$("[data-testid=card-viewer]")), 5000, "the viewer closed");
  });

  test("«Назначить как пул» lists only the deck's cards not in it; unticking shows every card again", async () => {
    await open("Проба");
    if (!(await page().$("[data-testid=filter-panel]"))) await page().click("[data-testid=filter-button]");
    await page().click("[data-testid=filter-panel] [data-testid=search]", { clickCount: 3 });
    await page().keyboard.press("Backspace");
    const options = () => page().evaluate(() => window.hostApi.getData("settings").deckbuilding_options);
    await waitFor(async () => (await options()).searchQuery === "", 5000, "no query");
    const grid = () => page().$$eval("[data-testid=card-grid] [data-testid=card-tile]", (t) => t.map((e) => e.dataset.id));
    const pool = await page().$("[data-testid=filter-panel] [data-testid=pool]");
    assert.equal(await pool.evaluate((e) => e.textContent.trim()), "Назначить как пул");
    const cards = (await stored(0)).cards;
    await pool.click();
    await waitFor(async () => (await options()).useCardPool === true, 5000, "pool mode stored");
    assert.deepEqual((await options()).cardPool, cards);
    assert.equal((await options()).cardPoolName, "Проба");
    await waitFor(async () => (await pool.evaluate((e) => e.textContent.trim())) === "[Проба]", 5000, "the pool's name");
    // Every copy of the pool is in the deck: nothing is left to add; a copy taken out comes back.
    await waitFor(async () => (await grid()).length === 0, 5000, "an empty grid");
    await (await line("main", "10001")).click();
    await waitFor(async () => JSON.stringify(await grid()) === '["10001"]', 5000, "the removed copy offered");
    await (await tile("10001")).click();
    await waitFor(async () => (await grid()).length === 0 && JSON.stringify((await stored(0)).cards.sort()) === JSON.stringify([...cards].sort()), 5000, "added back");
    await pool.click();
    await waitFor(async () => (await options()).useCardPool === false && (await options()).cardPool.length === 0, 5000, "pool mode off");
    assert.equal((await options()).cardPoolName, null);
    await waitFor(async () => (await grid()).length > 10, 5000, "every card again");
    assert.equal(await pool.evaluate((e) => e.textContent.trim()), "Назначить как пул");
  });

  test("the name field and the narrow title keep an edit when Escape leaves the deck; the detailed view has no «Фильтр» button", async () => {
    // A name typed into a field, then Escape leaves the builder while the field holds the edit.
    const typeAndLeave = async (field, name) => {
      await page().click(field, { clickCount: 3 });
      await page().keyboard.type(name);
      await page().keyboard.press("Escape");
      await waitFor(async () => (await hash()) === "#/app/decks", 5000, "the deck list");
      await waitFor(async () => (await stored(0)).name === name, 5000, `the edit ${name} kept`);
      await open(name);
    };
    await open("Проба");
    await typeAndLeave("[data-testid=deck-name]", "Проба 5");
    const cdp = await page().target().createCDPSession();
    await cdp.send("Emulation.setDeviceMetricsOverride", { width: 420, height: 860, deviceScaleFactor: 1, mobile: false });
    try {
      await waitFor(() => page().$("nav.bottom-bar"), 5000, "the narrow layout");
      // The narrow title goes away with the screen while it still holds the edit.
      await typeAndLeave("input.title-field", "Проба 4");
      await page().click("input.title-field", { clickCount: 3 });
      await page().keyboard.type("Проба");
      await page().keyboard.press("Enter");
      await waitFor(async () => (await stored(0)).name === "Проба", 5000, "the name back");

      // The add tab offers «Фильтр» over the grid, not over the detailed view.
      // The wheel scrolls a control out from under the bottom bar, as a person would before a click.
      const reachAndClick = async (control) => {
        await page().mouse.move(210, 400);
        await waitFor(async () => {
          const free = await control.evaluate((e) => {
            const box = e.getBoundingClientRect();
            return e.contains(document.elementFromPoint(box.x + box.width / 2, box.y + box.height / 2));
          });
          if (!free) await page().mouse.wheel({ deltaY: 200 });
          return free;
        }, 5000, "the control in reach");
        await control.click();
      };
      // The deck tab's actions fold away behind «Действия с колодой».
      const detailedToggle = async () => {
        if (!(await page().$("[data-testid=detailed-toggle]"))) {
          const [actions] = await page().$$("xpath/.//button[text()='Действия с колодой']");
          await reachAndClick(actions);
        }
        await reachAndClick(await page().waitForSelector("[data-testid=detailed-toggle]"));
      };
      const [toDeck] = await page().$$("xpath/.//button[text()='+ в колоду']");
      await toDeck.click();
      await page().waitForSelector("[data-testid=card-grid]");
      await page().waitForSelector(".filter-fab", { timeout: 5000 }); // «Фильтр» over the grid
      await page().click("header .back");
      await detailedToggle();
      await page().waitForSelector("[data-testid=detailed-view]");
      // The wheel may still be scrolling the column: the button is clicked once it stays put.
      const [again] = await page().$$("xpath/.//button[text()='+ в колоду']");
      await waitFor(async () => {
        const at = () => again.evaluate((e) => e.getBoundingClientRect().top);
        const first = await at();
        await new Promise((r) => setTimeout(r, 200));
        return first === (await at());
      }, 5000, "the column at rest");
      await reachAndClick(again);
      await waitFor(async () => (await page().$("header .back")) && (await page().$eval("header .back", (e) => e.textContent)) === "Назад к колоде", 5000, "the add tab");
      assert.ok(await page().$("[data-testid=detailed-view]"));
      assert.equal(await page().$(".filter-fab"), null);
      await page().screenshot({ path: path.join(screenshotDir, "deck-builder-narrow-detailed.png") });
      await page().click("header .back");
      await detailedToggle();
      await page().waitForSelector("[data-testid=detailed-view]", { hidden: true });
    } finally {
      await cdp.send("Emulation.clearDeviceMetricsOverride");
    }
    // The narrow layout closed the filter panel: open it again for the wide screen.
    await waitFor(async () => !(await page().$("nav.bottom-bar")), 5000, "the wide layout again");
    if (!(await page().$("[data-testid=filter-panel]"))) await page().click("[data-testid=filter-button]");
    await page().waitForSelector("[data-testid=filter-panel]");
  });

  test("thirty cards by clicks: the summary, the odds above the pictures and the charts", async () => {
    await open("Тридцать");
    await page().click("[data-testid=filter-panel] [data-testid=search]");
    await page().keyboard.press("Escape"); // clears the search
    await waitFor(async () => (await page().$eval("[data-testid=card-grid] [data-testid=card-tile]", (e) => e.dataset.id)) === "10001", 10000, "the whole grid");
    const ids = (await page().$$eval("[data-testid=card-grid] [data-testid=card-tile]", (t) => t.map((e) => e.dataset.id))).slice(0, 10);
    for (const id of ids) {
      const t = await tile(id);
      for (let i = 0; i < 3; i++) await t.click();
    }
    await waitFor(async () => (await stored(2)).cards.length === 30, 10000, "thirty cards");
    const cards = ids.map((id) => records.get(id));
    const elite = cards.filter((c) => c.elite).length * 3;
    const summary = () =>
      page().$eval("[data-testid=deck-summary]", (e) => ({
        elite: e.querySelector(".elite").textContent,
        plain: e.querySelector(".plain").textContent,
        count: e.querySelector("[data-testid=main-count]").textContent,
        red: e.querySelector("[data-testid=main-count]").classList.contains("warning"),
        colors: e.querySelectorAll(".colors > *").length,
      }));
    await waitFor(async () => (await summary()).count === "30", 5000, "the summary of thirty");
    assert.deepEqual(await summary(), {
      elite: String(elite),
      plain: String(30 - elite),
      count: "30",
      red: false,
      colors: new Set(cards.map((c) => c.color)).size,
    });

    await page().click("[data-testid=detailed-toggle]");
    await page().waitForSelector("[data-testid=detailed-view]");
    assert.equal(await page().$eval("[data-testid=detailed-toggle]", (e) => e.textContent), "Карты");
    const odds = await page().$$eval("[data-testid=detailed-main] [data-testid=card-tile] .top", (t) => t.map((e) => e.textContent));
    assert.deepEqual(odds, Array(10).fill("89% / 50% / 11%"));
    const life = cards.reduce((sum, c) => sum + (c.life ?? 0) * 3, 0);
    assert.match(await page().$eval("[data-testid=deck-totals]", (e) => e.textContent), new RegExp(`HP: ${life}\\b`));

    // The statistics block shows the deck's charts in the detailed view.
    await page().click("[data-testid=stats-button]");
    await page().waitForSelector("[data-testid=cost-chart]");
    const perCost = new Map();
    for (const c of cards) perCost.set(c.cost, (perCost.get(c.cost) ?? 0) + 3);
    const costs = [...perCost.keys()];
    const firstCost = Math.min(...costs) <= 1 ? 1 : 2;
    const lastCost = Math.min(Math.max(...costs, 8), 20);
    const bars = await page().$$eval("[data-testid=cost-chart] .column", (cs) =>
      cs.map((c) => [Number(c.querySelector(".label").textContent), c.querySelector(".bar b")?.textContent ?? ""]),
    );
    assert.deepEqual(
      bars,
      Array.from({ length: lastCost - firstCost + 1 }, (_, i) => [firstCost + i, perCost.has(firstCost + i) ? String(perCost.get(firstCost + i)) : ""]),
    );
    await page().screenshot({ path: path.join(screenshotDir, "deck-builder-detailed.png") });
    await page().click("[data-testid=cost-chart] .bars");
    await waitFor(async () => (await page().$eval("[data-testid=cost-chart]", (e) => e.dataset.mode)) === "split", 5000, "the split bars");
    const eliteBars = await page().$$eval("[data-testid=cost-chart] .bar.elite b", (b) => b.reduce((sum, e) => sum + Number(e.textContent), 0));
    assert.equal(eliteBars, elite);
    await page().click("[data-testid=stats-button]");
  });

  test("a picture dragged in the detailed view reorders the deck, also after a restart", async () => {
    const order = async () => [...new Set((await stored(2)).cards)];
    const before = await order();
    const pictures = await page().$$("[data-testid=detailed-main] [data-testid=card-tile]");
    const from = await pictures[0].boundingBox();
    const to = await pictures[2].boundingBox();
    await page().mouse.move(from.x + from.width / 2, from.y + from.height / 2);
    await page().mouse.down();
    await new Promise((r) => setTimeout(r, 500));
    for (let step = 1; step <= 6; step++) {
      await page().mouse.move(from.x + from.width / 2 + ((to.x - from.x) * step) / 6, to.y + to.height / 2);
    }
    await page().mouse.up();
    await waitFor(async () => (await order())[0] !== before[0], 5000, "the new order");
    const after = await order();
    assert.deepEqual(after.slice(0, 3), [before[1], before[2], before[0]]);

    await restart(session, programEnv(session.home));
    await open("Тридцать");
    assert.deepEqual(await order(), after);
    await page().click("[data-testid=detailed-toggle]");
    await page().waitForSelector("[data-testid=detailed-view]");
    assert.deepEqual(
      (await page().$$eval("[data-testid=detailed-main] [data-testid=card-tile]", (t) => t.map((e) => e.dataset.id))).slice(0, 3),
      after.slice(0, 3),
    );
    await page().click("[data-testid=detailed-toggle]");
  });

  test("the tabletop file and the deck picture are written, and the picture reads back as the same deck", async () => {
    const file = path.join(session.home.home, "saved.jpg");
    rmSync(file, { force: true });
    await page().click("[data-testid=deck-tabletop]");
    await waitFor(() => existsSync(file), 10000, "the tabletop file");
    assert.ok(JSON.parse(readFileSync(file, "utf8")).ObjectStates);
    rmSync(file);
    await page().click("[data-testid=deck-image]");
    await waitFor(() => existsSync(file) && readFileSync(file).length > 1000, 20000, "the deck picture");
    assert.deepEqual([...readFileSync(file).subarray(0, 2)], [0xff, 0xd8]);
    // Shift+click copies the picture and says so.
    await page().keyboard.down("Shift");
    await page().click("[data-testid=deck-image]");
    await page().keyboard.up("Shift");
    await waitFor(() => page().$$eval(".toast", (t) => t.some((e) => e.textContent === "Декшот в буфере обмена")), 20000, "the clipboard notice");
    await page().$$eval(".toast", (t) => t.forEach((e) => e.click())); // read: out of the way

    const deck = await stored(2);
    const count = (await page().evaluate(() => window.hostApi.getData("decks"))).decks.length;
    await page().click("[data-testid=menu-button]");
    const buttons = await page().$$("[data-testid=main-menu] button");
    for (const button of buttons) if ((await button.evaluate((e) => e.textContent)) === "Загрузить колоду") await button.click();
    await waitFor(async () => (await page().evaluate(() => window.hostApi.getData("decks"))).decks.length === count + 1, 20000, "the read deck");
    const read = (await page().evaluate(() => window.hostApi.getData("decks"))).decks[0];
    assert.deepEqual([...read.cards].sort(), [...deck.cards].sort());
    assert.deepEqual(read.side, deck.side);
  });

  test("the narrow layout: the deck and add tabs, the title field and the way back", async () => {
    await open("Проба");
    const cdp = await page().target().createCDPSession();
    await cdp.send("Emulation.setDeviceMetricsOverride", { width: 420, height: 860, deviceScaleFactor: 1, mobile: false });
    try {
      await waitFor(() => page().$("nav.bottom-bar"), 5000, "the narrow layout");
      await page().waitForSelector("[data-testid=side-lines]"); // the side is always shown here
      await new Promise((r) => setTimeout(r, 500));
      await page().screenshot({ path: path.join(screenshotDir, "deck-builder-narrow-deck.png") });
      // The title field refuses a blank name and takes a real one.
      await page().click("input.title-field", { clickCount: 3 });
      await page().keyboard.type("   ");
      await page().keyboard.press("Tab");
      await new Promise((r) => setTimeout(r, 300));
      assert.equal((await stored(0)).name, "Проба");
      await page().click("input.title-field", { clickCount: 3 });
      await page().keyboard.type("Проба 2");
      await page().keyboard.press("Tab");
      await waitFor(async () => (await stored(0)).name === "Проба 2", 5000, "the new name");

      // "+ в сайд": the add tab in side mode; a tile's plus adds to the side, a click opens the viewer.
      const sideBefore = (await stored(0)).side.length;
      const [toSide] = await page().$$("xpath/.//button[text()='+ в сайд']");
      await toSide.click();
      await page().waitForSelector("[data-testid=card-grid] [data-testid=card-tile]");
      assert.equal(await page().$eval("header .back", (e) => e.textContent), "Назад к колоде");
      // The header search narrows the grid here.
      await page().type("[data-testid=header-search]", "Быстрый Маг");
      await waitFor(
        async () => (await page().$$eval("[data-testid=card-grid] [data-testid=card-tile]", (t) => t.map((e) => e.dataset.id))).join() === "10005",
        10000,
        "the searched card",
      );
      const first = await page().$("[data-testid=card-grid] [data-testid=card-tile]");
      await (await first.$("button[aria-label=Добавить]")).click();
      await waitFor(async () => (await stored(0)).side.length === sideBefore + 1, 5000, "one more in the side");
      await first.click();
      await page().waitForSelector("[data-testid=card-viewer]");
      await page().keyboard.press("Escape");
      await new Promise((r) => setTimeout(r, 500));
      await page().screenshot({ path: path.join(screenshotDir, "deck-builder-narrow-add.png") });
      await page().click("header .back");
      await page().waitForSelector("[data-testid=deck-column]");
      assert.equal(await page().$eval("header .back", (e) => e.textContent), "Назад к списку");
      // Enter keeps the name too.
      await page().click("input.title-field", { clickCount: 3 });
      await page().keyboard.type("Проба 3");
      await page().keyboard.press("Enter");
      await waitFor(async () => (await stored(0)).name === "Проба 3", 5000, "the name on Enter");
      await page().click("input.title-field", { clickCount: 3 });
      await page().keyboard.type("Проба");
      await page().keyboard.press("Tab");
      await waitFor(async () => (await stored(0)).name === "Проба", 5000, "the name back");
    } catch (error) {
      await page().screenshot({ path: path.join(screenshotDir, "deck-builder-narrow-failed.png") });
      throw error;
    } finally {
      await cdp.send("Emulation.clearDeviceMetricsOverride");
    }
    await page().click("[data-testid=side-mode]"); // side mode off again on the wide layout
    // The query typed in the header belonged to the builder: the deck list starts with its own.
    await page().click("nav.tabs a:nth-child(2)");
    await page().waitForSelector("[data-testid=deck-grid]");
    await new Promise((r) => setTimeout(r, 500)); // past the search field's debounce
    assert.equal(await page().$eval("[data-testid=search]", (e) => e.value), "");
    assert.equal(await page().evaluate(() => window.hostApi.getData("settings").deal_options.searchQuery), "");
  });

  test("a finger's swipe on a line: right adds a copy, left removes one, a short one does nothing", async () => {
    await open("Проба");
    const cdp = await page().target().createCDPSession();
    await cdp.send("Emulation.setTouchEmulationEnabled", { enabled: true, maxTouchPoints: 1 });
    const copies = async () => (await stored(0)).cards.filter((id) => id === "10001").length;
    const swipe = async (dx) => {
      const box = await (await line("main", "10001")).boundingBox();
      const x = box.x + box.width / 2;
      const y = box.y + box.height / 2;
      await cdp.send("Input.dispatchTouchEvent", { type: "touchStart", touchPoints: [{ x, y }] });
      for (let step = 1; step <= 6; step++) {
        await cdp.send("Input.dispatchTouchEvent", { type: "touchMove", touchPoints: [{ x: x + (dx * step) / 6, y }] });
      }
      // Where the line stands once the page has taken the last move.
      const shift = () => page().$eval('[data-testid=main-lines] [data-id="10001"]', (e) => [e.style.transform, e.classList.contains("armed")]);
      let last = null;
      await waitFor(async () => {
        const now = JSON.stringify(await shift());
        const settled = now === last;
        last = now;
        return settled;
      }, 3000, "the line at rest");
      await cdp.send("Input.dispatchTouchEvent", { type: "touchEnd", touchPoints: [] });
      return JSON.parse(last);
    };
    try {
      const before = await copies();
      assert.deepEqual(await swipe(120), ["translateX(72px)", true]); // follows at most 72 px, armed
      await waitFor(async () => (await copies()) === before + 1, 5000, "a copy more");
      assert.deepEqual(await swipe(-60), ["translateX(-60px)", true]);
      await waitFor(async () => (await copies()) === before, 5000, "a copy less");
      assert.deepEqual(await swipe(30), ["translateX(30px)", false]);
      await new Promise((r) => setTimeout(r, 400));
      assert.equal(await copies(), before);
    } finally {
      await cdp.send("Emulation.setTouchEmulationEnabled", { enabled: false });
    }
  });

  test("Shift+wheel sizes the grid's tiles and the detailed view's pictures; without a deck the list opens", async () => {
    await open("Тридцать");
    const options = () => page().evaluate(() => window.hostApi.getData("settings").deckbuilding_options);
    const wheel = async (selector, deltaY) => {
      const box = await (await page().$(selector)).boundingBox();
      await page().mouse.move(box.x + box.width / 2, box.y + 100);
      await page().keyboard.down("Shift");
      await page().mouse.wheel({ deltaY });
      await page().keyboard.up("Shift");
    };
    const card = (await options()).cardSize;
    await wheel("[data-testid=card-grid]", -100);
    await waitFor(async () => (await options()).cardSize === card + 10, 5000, "larger tiles");
    // Three more copies of a card of the deck: the detailed view stacks all six.
    await page().click("[data-testid=filter-panel] [data-testid=search]");
    await page().keyboard.press("Escape"); // clears the search
    const first = (await stored(2)).cards[0];
    const copies = (await stored(2)).cards.filter((id) => id === first).length;
    for (let i = 0; i < 3; i++) await (await tile(first)).click();
    await waitFor(async () => (await stored(2)).cards.filter((id) => id === first).length === copies + 3, 5000, "three more copies");
    await page().click("[data-testid=detailed-toggle]");
    await page().waitForSelector("[data-testid=detailed-view]");
    const stacked = () =>
      page().$$eval(`[data-testid=detailed-main] [data-testid=card-tile][data-id="${first}"] .picture`, (p) => p.length).catch(() => 0);
    await waitFor(async () => (await stacked()) === copies + 3, 5000, `${copies + 3} pictures stacked`);
    const deck = (await options()).deckSize;
    await wheel("[data-testid=detailed-view]", 100);
    await waitFor(async () => (await options()).deckSize === deck - 10, 5000, "smaller pictures");
    await page().click("[data-testid=detailed-toggle]");

    // The deck list clears the selection: the builder's address alone leads back to the list.
    await page().evaluate(() => (location.hash = "#/app/decks"));
    await page().waitForSelector("[data-testid=deck-grid]");
    await page().evaluate(() => (location.hash = "#/app/deckbuilder"));
    await waitFor(async () => (await hash()) === "#/app/decks", 5000, "back to the list");
  });
});

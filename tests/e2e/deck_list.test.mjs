// The deck list driven as a person does: the tab, the panel's search and tags, keys and clicks
// over tiles, a drag with the mouse and the wheel.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { chmodSync, existsSync, mkdirSync, readFileSync, renameSync, rmSync, statSync, writeFileSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { buildDir, openSession, restart, waitFor } from "./harness.mjs";
import { dragTile } from "./helpers/drag_tile.mjs";

const screenshotDir = path.join(buildDir, "e2e-screenshots");
const cards = JSON.parse(readFileSync(path.join(buildDir, "resources", "data.json"), "utf8")).map((c) => c.id);
const palette = ["Избранное", "В работе", "Констрактед", "Драфт", "Силед", "Импорт", "Эксперимент", "Фан", "Архив"];
const fill = (n, from = 0) => Array.from({ length: n }, (_, i) => cards[(from + i) % cards.length]);
const decks = [
  { name: "Огненный натиск", tags: ["Констрактед", "Фан"], cards: fill(30), side: fill(5, 40) },
  { name: "Ледяная стена", tags: ["Констрактед", "В работе"], cards: fill(29, 3), side: [] },
  { name: "Болотная орда", tags: ["Фан"], cards: fill(45, 7), side: fill(2) },
  { name: "Старый огонь", tags: ["Архив", "Фан"], cards: fill(30, 9), side: [] },
  { name: "Драфт от 01-12-2026", tags: ["Драфт"], cards: fill(40, 11), side: fill(12, 3) },
  { name: "Силед от 02-12-2026", tags: ["Силед"], cards: fill(30, 13), side: [] },
  { name: "Импорт", tags: ["Импорт"], cards: fill(60, 2), side: [] },
  { name: "Эксперимент с горами", tags: ["Эксперимент", "Избранное"], cards: fill(31, 20), side: fill(1) },
  { name: "<b>Разметка</b>", tags: ["Фан"], cards: fill(12, 30), side: [] },
  { name: "", tags: [], cards: ["99999", ...fill(29, 1)], side: [] },
  { name: "Пустая", tags: ["В работе"], cards: [], side: [] },
  { name: "Турнирная", tags: ["Констрактед", "Избранное", "Фан"], cards: fill(30, 50), side: fill(10, 60) },
].map((d, i) => ({ id: `deck-id-${i}`, date: 1, ...d }));

// The print page goes to the home's temporary folder and the "browser" that opens it only notes
// what it was given.
function programEnv(home) {
  return {
    ZYRK_TEST_CONFIRM: "1",
    ZYRK_TEST_SAVE_FILE: path.join(home.home, "saved.jpg"),
    TMPDIR: path.join(home.home, "tmp"),
    PATH: `${path.join(home.home, "bin")}:${process.env.PATH}`,
  };
}

function writeStores(home, list = decks) {
  mkdirSync(path.join(home.home, "tmp"), { recursive: true });
  mkdirSync(path.join(home.home, "bin"), { recursive: true });
  const opener = path.join(home.home, "bin", "xdg-open");
  writeFileSync(opener, `#!/bin/sh\necho "$1" >> "${path.join(home.home, "opened.txt")}"\n`);
  chmodSync(opener, 0o755);
  const folder = path.join(home.config, "drakvency-next");
  mkdirSync(folder, { recursive: true });
  const internal = { migrations: { version: "8.4.6" } };
  writeFileSync(
    path.join(folder, "user_settings.json"),
    JSON.stringify({
      settings: {
        settings_path: null,
        deal_options: { cardSize: 160, filter_tags: [], searchQuery: "" },
        other_options: { screenshot_size: 2 },
      },
      __internal__: internal,
    }),
  );
  writeFileSync(path.join(folder, "user_decks.json"), JSON.stringify({ decks: { decks: list, tags: palette }, __internal__: internal }));
}

describe("the deck list", () => {
  let session;
  const page = () => session.page;
  const names = () => page().$$eval("[data-testid=deck-grid] [data-testid=card-tile] .text", (t) => t.map((e) => e.textContent));
  const storedDecks = () => page().evaluate(() => window.hostApi.getData("decks"));
  const viewOptions = () => page().evaluate(() => window.hostApi.getData("settings").deal_options);
  const tileNamed = async (name) => {
    const tiles = await page().$$("[data-testid=deck-grid] [data-testid=card-tile]");
    for (const tile of tiles) if ((await tile.$eval(".text", (e) => e.textContent)) === name) return tile;
    throw new Error(`no tile named ${name}`);
  };
  // The "Колоды" tab; while a deck is selected it leads to the deck's screen first, and from
  // there to the list.
  const openList = async () => {
    for (let i = 0; i < 2 && (await page().evaluate(() => location.hash)) !== "#/app/decks"; i++) {
      await page().click("nav.tabs a:nth-child(2)");
      await new Promise((r) => setTimeout(r, 200));
    }
    await page().waitForSelector("[data-testid=deck-grid]");
    await waitFor(async () => (await names()).length > 0, 5000, "the deck tiles");
  };

  before(async () => {
    session = await openSession({
      prepare: (home) => writeStores(home),
      env: programEnv,
      waitForSelector: "[data-testid=card-tile]",
    });
    await openList();
  });
  after(() => session?.close());

  test("shows every deck but the archived one, with its name, tags, colours and a coloured count", async () => {
    assert.equal(await page().$eval("[data-testid=header-title]", (e) => e.textContent), "Колоды");
    await waitFor(async () => !(await page().$(".loader")), 3000, "the loader gone");
    const shown = await names();
    assert.deepEqual(shown, decks.filter((d) => !d.tags.includes("Архив")).map((d) => d.name));
    // The name with markup is text; the nameless deck has an empty caption.
    assert.ok(shown.includes("<b>Разметка</b>"));
    assert.ok(shown.includes(""));
    const corner = async (name) => (await tileNamed(name)).$eval(".corner", (e) => [e.firstChild.textContent, getComputedStyle(e).color]);
    assert.deepEqual(await corner("Огненный натиск"), ["30", "rgb(224, 227, 231)"]);
    assert.deepEqual(await corner("Ледяная стена"), ["29", "rgb(217, 53, 38)"]);
    assert.deepEqual(await corner("Болотная орда"), ["45", "rgb(255, 191, 0)"]);
    assert.equal((await corner(""))[0], "30"); // a card missing from the database still counts
    assert.equal(await (await tileNamed("Огненный натиск")).$eval(".corner small", (e) => e.textContent), "+5");
    assert.deepEqual(await (await tileNamed("Турнирная")).$$eval(".tag", (t) => t.map((e) => e.textContent)), [
      "Избранное",
      "Констрактед",
      "Фан",
    ]);
    assert.ok((await (await tileNamed("Огненный натиск")).$$(".swatches > *")).length > 0);
    mkdirSync(screenshotDir, { recursive: true });
    await page().screenshot({ path: path.join(screenshotDir, "deck-list.png") });
  });

  test("the search finds decks by name in any case; Escape clears it", async () => {
    await page().click("[data-testid=deck-panel] [data-testid=search]");
    await page().keyboard.type("ОГН");
    await waitFor(async () => (await names()).length === 1, 5000, "one deck found");
    assert.deepEqual(await names(), ["Огненный натиск"]);
    await page().keyboard.press("Escape");
    await waitFor(async () => (await viewOptions()).searchQuery === "", 5000, "the cleared query");
    await waitFor(async () => (await names()).length === 11, 5000, "every deck again");
  });

  test("ticked tags narrow the list and the archive shows only when ticked", async () => {
    const tick = (tag) => page().evaluate((t) => {
      const label = [...document.querySelectorAll("[data-testid=tag-filter] label")].find((l) => l.querySelector(".name").textContent === t);
      label.querySelector("input").click();
    }, tag);
    const sup = await page().$$eval("[data-testid=tag-filter] sup", (s) => s.map((e) => e.textContent));
    assert.deepEqual(sup, ["1", "2", "3", "4", "5", "6", "7", "8", "9"]);
    await tick("Фан");
    await waitFor(async () => (await names()).length === 4, 5000, "the decks tagged Фан");
    await tick("Констрактед");
    await waitFor(async () => (await names()).length === 2, 5000, "both tags");
    assert.deepEqual(await names(), ["Огненный натиск", "Турнирная"]);
    await tick("Констрактед");
    await tick("Архив");
    await waitFor(async () => (await names()).join() === "Старый огонь", 5000, "the archived deck");
    assert.deepEqual((await viewOptions()).filter_tags, ["Фан", "Архив"]);
    await tick("Архив");
    await tick("Фан");
    await waitFor(async () => (await names()).length === 11, 5000, "every deck again");
  });

  test("a digit over a tile toggles that palette tag on the deck", async () => {
    // The focus leaves the search field first: there a digit is typed text.
    const grid = await (await page().$("[data-testid=deck-grid]")).boundingBox();
    await page().mouse.click(grid.x + grid.width - 10, grid.y + grid.height - 10);
    const tile = await tileNamed("Пустая");
    await tile.hover();
    await page().keyboard.press("3");
    await waitFor(async () => (await storedDecks()).decks[10].tags.includes("Констрактед"), 5000, "the third tag on");
    await page().keyboard.press("3");
    await waitFor(async () => !(await storedDecks()).decks[10].tags.includes("Констрактед"), 5000, "and off again");
    await page().keyboard.press("0");
    await new Promise((r) => setTimeout(r, 300));
    assert.deepEqual((await storedDecks()).decks[10].tags, ["В работе"]);
  });

  test("Shift+wheel over the grid changes the tile size within its bounds", async () => {
    const grid = await page().$("[data-testid=deck-grid]");
    const box = await grid.boundingBox();
    await page().mouse.move(box.x + box.width - 20, box.y + 40);
    await page().keyboard.down("Shift");
    await page().mouse.wheel({ deltaY: -100 });
    await page().keyboard.up("Shift");
    await waitFor(async () => (await viewOptions()).cardSize === 170, 5000, "a larger size");
    await page().keyboard.down("Shift");
    for (let i = 0; i < 25; i++) await page().mouse.wheel({ deltaY: 100 });
    await page().keyboard.up("Shift");
    await waitFor(async () => (await viewOptions()).cardSize === 80, 5000, "the smallest size");
    await page().keyboard.down("Shift");
    for (let i = 0; i < 8; i++) await page().mouse.wheel({ deltaY: -100 });
    await page().keyboard.up("Shift");
    await waitFor(async () => (await viewOptions()).cardSize === 160, 5000, "back to 160");
  });

  test("the tag editor renames, deletes and appends palette tags", async () => {
    await page().click("[data-testid=deck-panel] button.wide");
    await page().waitForSelector("[data-testid=tag-editor]");
    const fields = () => page().$$eval("[data-testid=tag-editor] input", (f) => f.map((e) => e.value));
    assert.deepEqual(await fields(), palette);
    // "+" appends "Тег 10" to nine tags.
    await page().click("[data-testid=tag-editor] .add");
    await waitFor(async () => (await fields()).length === 10, 5000, "a tenth tag");
    assert.equal((await fields())[9], "Тег 10");
    // Renaming a tag leaves the decks with the old text, which no longer shows.
    const second = (await page().$$("[data-testid=tag-editor] input"))[1];
    await second.click({ clickCount: 3 });
    await page().keyboard.type("Доработать");
    await waitFor(async () => (await storedDecks()).tags[1] === "Доработать", 5000, "the renamed tag");
    assert.deepEqual((await storedDecks()).decks[1].tags, ["Констрактед", "В работе"]);
    await waitFor(
      async () => (await (await tileNamed("Ледяная стена")).$$eval(".tag", (t) => t.map((e) => e.textContent))).join() === "Констрактед",
      5000,
      "the old text hidden",
    );
    await page().screenshot({ path: path.join(screenshotDir, "deck-list-tag-editor.png") });
    // A tag's text stops at 40 characters.
    await second.click({ clickCount: 3 });
    await page().keyboard.type("Очень длинный тег для проверки границы длины");
    await waitFor(async () => (await storedDecks()).tags[1] === "Очень длинный тег для проверки границы д", 5000, "the tag cut");
    assert.equal((await fields())[1], "Очень длинный тег для проверки границы д");
    await second.click({ clickCount: 3 });
    await page().keyboard.type("Доработать");
    await waitFor(async () => (await storedDecks()).tags[1] === "Доработать", 5000, "the tag back");
    // "−" on "Фан" takes it off every deck.
    await page().click('[data-testid=tag-editor] button[aria-label="Удалить тег Фан"]');
    await waitFor(async () => !(await storedDecks()).tags.includes("Фан"), 5000, "the tag deleted");
    assert.ok((await storedDecks()).decks.every((d) => !d.tags.includes("Фан")));
    await page().click("[data-testid=tag-editor] button.wide");
    await page().waitForSelector("[data-testid=tag-filter]");
  });

  test("right click opens the deck in the viewer with its tags ticked", async () => {
    await (await tileNamed("Турнирная")).click({ button: "right" });
    await page().waitForSelector("[data-testid=card-viewer]");
    const ticked = await page().$$eval("[data-testid=card-viewer] input[type=checkbox]", (boxes) =>
      boxes.filter((b) => b.checked).map((b) => b.closest("label").textContent.trim()),
    );
    assert.deepEqual(ticked, ["Избранное", "Констрактед"]);
    await page().keyboard.press("Escape");
    await waitFor(async () => !(await page().$("[data-testid=card-viewer]")), 5000, "the viewer closed");
  });

  test("deleting asks first; Shift on the button and Shift+Delete do not", async () => {
    const count = async () => (await storedDecks()).decks.length;
    const before = await count();
    // The question is answered "Да, удалить" by the test hook.
    await (await (await tileNamed("Импорт")).$("button.delete")).click();
    await waitFor(async () => (await count()) === before - 1, 5000, "a deck deleted after the question");
    assert.ok(!(await names()).includes("Импорт"));
    const button = await (await tileNamed("Пустая")).$("button.delete");
    await page().keyboard.down("Shift");
    await button.click();
    await page().keyboard.up("Shift");
    await waitFor(async () => (await count()) === before - 2, 5000, "Shift+✗ deletes");
    await (await tileNamed("<b>Разметка</b>")).hover();
    await page().keyboard.down("Shift");
    await page().keyboard.press("Delete");
    await page().keyboard.up("Shift");
    await waitFor(async () => (await count()) === before - 3, 5000, "Shift+Delete over a tile deletes");
    await (await tileNamed("Силед от 02-12-2026")).hover();
    await page().keyboard.press("Backspace");
    await waitFor(async () => (await count()) === before - 4, 5000, "Backspace over a tile deletes after the question");
  });

  test("a deck dragged with the mouse moves there and stays there after a restart", async () => {
    const order = (await names()).slice(0, 3);
    await dragTile(page(), await tileNamed(order[0]), await tileNamed(order[2]));
    await waitFor(async () => (await names())[2] === order[0], 5000, "the moved deck");
    assert.deepEqual((await names()).slice(0, 3), [order[1], order[2], order[0]]);
    assert.equal(await page().evaluate(() => location.hash), "#/app/decks"); // the drop was no click

    // Dropping on the "+" cell does nothing.
    const first = await (await tileNamed(order[1])).boundingBox();
    const plus = await (await page().$("[data-testid=new-deck]")).boundingBox();
    await page().mouse.move(first.x + first.width / 2, first.y + first.height / 2);
    await page().mouse.down();
    await new Promise((r) => setTimeout(r, 500));
    for (let step = 1; step <= 5; step++) await page().mouse.move(plus.x + (plus.width * step) / 10, plus.y + plus.height / 2);
    await page().mouse.up();
    await new Promise((r) => setTimeout(r, 300));
    assert.deepEqual((await names()).slice(0, 3), [order[1], order[2], order[0]]);

    await restart(session, programEnv(session.home));
    await openList();
    assert.deepEqual((await names()).slice(0, 3), [order[1], order[2], order[0]]);
  });

  test("a click opens the deck builder; \"+\" makes a new deck there", async () => {
    const name = (await names())[0];
    await (await tileNamed(name)).click();
    await waitFor(async () => (await page().evaluate(() => location.hash)) === "#/app/deckbuilder", 5000, "the deck builder");
    await openList();
    const before = (await storedDecks()).decks.length;
    await page().click("[data-testid=new-deck]");
    await waitFor(async () => (await page().evaluate(() => location.hash)) === "#/app/deckbuilder", 5000, "the deck builder");
    assert.equal((await storedDecks()).decks.length, before + 1);
    assert.equal((await storedDecks()).decks[0].name, "Новая колода");
  });

  test("a deck the program cannot store is not shown, and the user is told", async () => {
    await openList();
    const shown = await names();
    const file = path.join(session.home.config, "drakvency-next", "user_decks.json");
    renameSync(file, `${file}.kept`);
    mkdirSync(file); // a folder in the file's place: no write succeeds, even for the superuser
    try {
      await page().click("[data-testid=new-deck]");
      await waitFor(
        () => page().$$eval(".toast", (t) => t.some((e) => e.textContent.startsWith("Не удалось сохранить колоды: "))),
        5000,
        "the failure toast",
      );
      await openList();
      assert.deepEqual(await names(), shown);
    } finally {
      rmSync(file, { recursive: true });
      renameSync(`${file}.kept`, file);
    }
    await page().$$eval(".toast", (t) => t.forEach((e) => e.click()));
  });

  test("the narrow layout", async () => {
    await openList();
    const cdp = await page().target().createCDPSession();
    await cdp.send("Emulation.setDeviceMetricsOverride", { width: 420, height: 860, deviceScaleFactor: 1, mobile: false });
    await waitFor(() => page().$("nav.bottom-bar"), 5000, "the narrow layout");
    await new Promise((r) => setTimeout(r, 800));
    await page().screenshot({ path: path.join(screenshotDir, "deck-list-narrow.png") });
    assert.ok((await names()).length > 0);
    await cdp.send("Emulation.clearDeviceMetricsOverride");
    await waitFor(async () => !(await page().$("nav.bottom-bar")), 5000, "the wide layout again");
  });

  test("the main menu's deck section: new, load and print always, the deck's own actions on its screen", async () => {
    await openList();
    const entries = async () => {
      await page().click("[data-testid=menu-button]");
      await page().waitForSelector("[data-testid=main-menu]");
      const labels = await page().$$eval("[data-testid=main-menu] section:nth-of-type(2) button", (b) => b.map((e) => e.textContent));
      return labels;
    };
    const choose = async (label) => {
      const buttons = await page().$$("[data-testid=main-menu] button");
      for (const button of buttons) if ((await button.evaluate((e) => e.textContent)) === label) return button.click();
      throw new Error(`no entry ${label}`);
    };
    // "Декшот JPEG" makes the picture at scale 1 whatever the screenshot size; the deck builder's
    // own button follows the setting (2 here).
    const saved = path.join(session.home.home, "saved.jpg");
    const savedWidth = async (save) => {
      rmSync(saved, { force: true });
      await save();
      await waitFor(() => existsSync(saved) && statSync(saved).size > 0, 20000, "the picture saved");
      return Number(execFileSync("identify", ["-format", "%w", saved]).toString());
    };
    await (await tileNamed("Ледяная стена")).click();
    await waitFor(async () => (await page().evaluate(() => location.hash)) === "#/app/deckbuilder", 5000, "the deck builder");
    await entries();
    const fromMenu = await savedWidth(() => choose("Декшот JPEG"));
    const fromBuilder = await savedWidth(() => page().click("[data-testid=deck-image]"));
    assert.equal(fromBuilder, 2 * fromMenu);
    await openList();
    assert.deepEqual(await entries(), ["Новая колода", "Загрузить колоду", "Распечатать деклист"]);
    await page().keyboard.press("Escape");
    await (await tileNamed((await names())[0])).click();
    await waitFor(async () => (await page().evaluate(() => location.hash)) === "#/app/deckbuilder", 5000, "the deck builder");
    assert.deepEqual(await entries(), [
      "Новая колода",
      "Загрузить колоду",
      "Распечатать деклист",
      "Дублировать колоду",
      "Сохранить колоду (txt)",
      "Экспорт в TTS",
      "Скопировать ссылку",
      "Декшот JPEG",
      "Удалить колоду",
    ]);
    // Thin rules after "Дублировать колоду" and after "Декшот JPEG".
    const ruled = await page().$$eval("[data-testid=main-menu] section:nth-of-type(2) hr", (r) => r.map((e) => e.previousElementSibling.textContent));
    assert.deepEqual(ruled, ["Дублировать колоду", "Декшот JPEG"]);
    await page().screenshot({ path: path.join(screenshotDir, "main-menu-deck-section.png") });
    const before = (await storedDecks()).decks.length;
    const doomed = (await storedDecks()).decks[0].id;
    await choose("Удалить колоду");
    await waitFor(async () => (await page().evaluate(() => location.hash)) === "#/app/decks", 5000, "the deck list");
    assert.equal((await storedDecks()).decks.length, before - 1);
    assert.ok(!(await storedDecks()).decks.some((d) => d.id === doomed));
  });

  test("the deck-list form prints the chosen deck through the browser", async () => {
    await page().click("[data-testid=menu-button]");
    await page().waitForSelector("[data-testid=main-menu]");
    const buttons = await page().$$("[data-testid=main-menu] button");
    for (const button of buttons) if ((await button.evaluate((e) => e.textContent)) === "Распечатать деклист") await button.click();
    await page().waitForSelector("[data-testid=print-form]");
    const field = (name) => `[data-testid=print-form] [data-field=${name}]`;
    await page().click(field("title"));
    await page().keyboard.type("Кубок <Зимы>");
    await page().click(field("surname"));
    await page().keyboard.type("Иванова");
    await page().click(field("name"));
    await page().keyboard.type("Анна");
    await page().click(field("city"));
    await page().keyboard.type("Тверь");
    assert.equal((await page().$$("[data-testid=print-form] select")).length, 3);
    const hidden = await page().$$("[data-testid=print-form] input[type=radio]");
    await hidden[2].click(); // "Одна колода (сайд скрыт)"
    assert.equal((await page().$$("[data-testid=print-form] select")).length, 1);
    const deckName = (await storedDecks()).decks[0].name;
    await page().select("[data-testid=print-form] select", "0");
    await page().screenshot({ path: path.join(screenshotDir, "deck-list-print-form.png") });
    await page().click("[data-testid=print-form] button.print");
    // The page is in a folder of the program's own inside the temporary folder; the browser got its address.
    const opened = path.join(session.home.home, "opened.txt");
    await waitFor(() => existsSync(opened), 5000, "the browser opened");
    const printed = fileURLToPath(readFileSync(opened, "utf8").trim());
    assert.equal(path.basename(printed), "zyrk-print-list.html");
    assert.equal(path.dirname(path.dirname(printed)), path.join(session.home.home, "tmp"));
    assert.equal(statSync(printed).mode & 0o777, 0o600);
    const html = readFileSync(printed, "utf8");
    assert.match(html, /Кубок &lt;Зимы&gt;/);
    assert.match(html, /Иванова/);
    assert.match(html, /\[Скрыто\]/);
    assert.ok(!html.includes(deckName) || deckName === "", "deck names are not printed");
    // The form stays open; Escape closes it and it keeps its fields for next time.
    assert.ok(await page().$("[data-testid=print-form]"));
    await page().keyboard.press("Escape");
    await waitFor(async () => !(await page().$("[data-testid=print-form]")), 5000, "the form closed");
  });

  test("with no browser to open it the deck list becomes a PDF offered for saving; one that cannot be written says why", async () => {
    // No "xdg-open" anywhere on the way: the system cannot open the page.
    const bare = path.join(session.home.home, "bare-bin");
    mkdirSync(bare, { recursive: true });
    const pdf = path.join(session.home.home, "деклист.pdf");
    const printWith = async (saveTo, deck = 0) => {
      await restart(session, { ...programEnv(session.home), PATH: bare, ZYRK_TEST_SAVE_FILE: saveTo });
      await page().click("[data-testid=menu-button]");
      await page().waitForSelector("[data-testid=main-menu]");
      for (const button of await page().$$("[data-testid=main-menu] button"))
        if ((await button.evaluate((e) => e.textContent)) === "Распечатать деклист") await button.click();
      await page().waitForSelector("[data-testid=print-form]");
      const types = await page().$$("[data-testid=print-form] input[type=radio]");
      await types[1].click(); // "Одна колода с сайдом"
      await page().select("[data-testid=print-form] select", String(deck));
      await page().click("[data-testid=print-form] button.print");
    };
    const opened = path.join(session.home.home, "opened.txt");
    rmSync(opened, { force: true });
    // A deck with a side, whose names the PDF must hold.
    const stored = (await storedDecks()).decks;
    const chosen = stored.findIndex((d) => d.cards.length > 0 && d.side.length > 0);
    const first = stored[chosen];
    await printWith(pdf, chosen);
    await waitFor(() => existsSync(pdf) && statSync(pdf).size > 1000, 30000, "the PDF");
    assert.ok(session.program.log().includes("Браузер не открылся: деклист сохраняется в PDF"));
    assert.ok(!existsSync(opened), "no browser was started");
    const text = execFileSync("pdftotext", ["-enc", "UTF-8", pdf, "-"]).toString();
    const records = JSON.parse(readFileSync(path.join(buildDir, "resources", "data.json"), "utf8"));
    const nameOf = (id) => records.find((r) => r.id === id).name;
    // Cells may wrap a long name: white space is left out on both sides.
    const squeezed = (t) => t.replace(/\s+/g, "");
    for (const id of [...first.cards, ...first.side]) assert.ok(squeezed(text).includes(squeezed(nameOf(id))), `${nameOf(id)} in the PDF`);
    assert.match(text, /Всего карт в колоде: \d+/);
    assert.match(text, /Сайд/);
    assert.ok(!(await page().$("[data-testid=print-form] .failure")), "no failure shown");

    // A file where the folder should be: the save fails, the form says why and nothing is made.
    const blocker = path.join(session.home.home, "не-папка");
    writeFileSync(blocker, "");
    await printWith(path.join(blocker, "деклист.pdf"));
    const failure = await page().waitForSelector("[data-testid=print-form] .failure", { timeout: 30000 });
    const said = await failure.evaluate((e) => e.textContent);
    assert.equal(said, `Печать не удалась: файл ${path.join(blocker, "деклист.pdf")} не записан: ${blocker} — не папка`);
    assert.equal(readFileSync(blocker, "utf8"), "");
    // The form says it once: no toast repeats it.
    assert.deepEqual(await page().$$eval(".toast", (t) => t.map((e) => e.textContent).filter((text) => text.includes("не папка"))), []);
    await page().screenshot({ path: path.join(screenshotDir, "deck-list-print-pdf-failed.png") });
  });
});

// Thousands of decks: only the rows in view are built, the wheel brings later decks into view,
// a deck dragged there moves and keeps its place after a restart, and the keys over a tile act
// on the deck it shows.
describe("a long deck list", () => {
  const COUNT = 3000;
  const many = Array.from({ length: COUNT }, (_, i) => ({
    id: `long-${i}`,
    name: `Колода ${i + 1}`,
    tags: i % 2 ? ["Констрактед"] : ["Фан"],
    cards: fill(30 + (i % 5), i),
    side: [],
    date: 1,
  }));
  let session;
  const page = () => session.page;
  const built = () => page().$$eval("[data-testid=deck-grid] [data-testid=card-tile]", (tiles) => tiles.length);
  // The names of the tiles on screen, in order.
  const inView = () =>
    page().$$eval("[data-testid=deck-grid] [data-testid=card-tile]", (tiles) =>
      tiles
        .filter((tile) => {
          const box = tile.getBoundingClientRect();
          return box.bottom > 0 && box.top < innerHeight;
        })
        .map((tile) => tile.querySelector(".text").textContent),
    );
  const storedNames = () => page().evaluate(() => window.hostApi.getData("decks").decks.map((d) => d.name));
  const number = (name) => Number(name.replace("Колода ", ""));
  const tileNamed = async (name) => {
    for (const tile of await page().$$("[data-testid=deck-grid] [data-testid=card-tile]"))
      if ((await tile.$eval(".text", (e) => e.textContent)) === name) return tile;
    throw new Error(`no tile named ${name}`);
  };
  // The wheel over the grid until a deck numbered at least `least` is on screen (the order stays
  // that of the numbers but for a few moved decks).
  const wheelTo = async (least) => {
    const grid = await (await page().$("[data-testid=deck-grid]")).boundingBox();
    await page().mouse.move(grid.x + grid.width / 2, 400);
    await waitFor(
      async () => {
        const last = Math.max(...(await inView()).map(number));
        if (last >= least) return true;
        // A long turn while far away (a tile takes some 45 pixels of height per deck), short ones close by.
        await page().mouse.wheel({ deltaY: Math.min(20000, Math.max(600, (least - last) * 30)) });
        return false;
      },
      90000,
      `deck ${least} on screen`,
    );
    await scrolled();
  };
  // The page has stopped scrolling: the wheel scrolls smoothly, for a while after its last turn.
  const scrolled = async () => {
    let last = -1;
    await waitFor(
      async () => {
        const now = await page().evaluate(() => new Promise((r) => requestAnimationFrame(() => setTimeout(() => r(scrollY), 150))));
        return now === last || ((last = now), false);
      },
      10000,
      "the page at rest",
    );
  };
  const openList = async () => {
    await page().click("nav.tabs a:nth-child(2)");
    await waitFor(async () => (await inView()).length > 0, 10000, "the deck tiles");
  };

  before(async () => {
    session = await openSession({ prepare: (home) => writeStores(home, many), env: programEnv, waitForSelector: "[data-testid=card-tile]" });
    await openList();
  });
  after(() => session?.close());

  test("builds only a few screenfuls of tiles, and the page is as long as the whole list", async () => {
    assert.deepEqual((await inView()).slice(0, 3), ["Колода 1", "Колода 2", "Колода 3"]);
    const tiles = await built();
    assert.ok(tiles > 0 && tiles < COUNT / 10, `${tiles} tiles built for ${COUNT} decks`);
    const { columns, height } = await page().$eval("[data-testid=deck-grid]", (grid) => ({
      columns: getComputedStyle(grid).gridTemplateColumns.split(" ").length,
      height: grid.getBoundingClientRect().height,
    }));
    const tile = await (await tileNamed("Колода 1")).boundingBox();
    // Every row of the list, "+" cell included, takes its place.
    assert.ok(height >= (Math.ceil((COUNT + 1) / columns) - 1) * tile.height, `grid ${height} px for ${columns} columns`);
  });

  test("the wheel brings later decks into view in their order, still building a fraction", async () => {
    await wheelTo(1500);
    const names = await inView();
    const numbers = names.map(number);
    assert.ok(numbers.length > 0);
    assert.deepEqual(numbers, numbers.map((_, i) => numbers[0] + i), "consecutive decks on screen");
    assert.ok((await built()) < COUNT / 10);
    assert.ok(!(await page().$("[data-testid=new-deck]")), "the + cell far above is not built");
    await page().screenshot({ path: path.join(screenshotDir, "deck-list-long-scrolled.png") });
    await wheelTo(COUNT);
    assert.ok((await inView()).includes(`Колода ${COUNT}`));
  });

  test("a deck dragged with the mouse far down the list moves there and keeps its place after a restart", async () => {
    await page().mouse.wheel({ deltaY: -30000 });
    await scrolled();
    await wheelTo(2000);
    const names = await inView();
    // Tiles from the middle of the screen, clear of the header and the window's edge.
    const [first, , third] = names.slice(Math.floor(names.length / 2) - 1);
    const fromAt = (await storedNames()).indexOf(first);
    await dragTile(page(), await tileNamed(first), await tileNamed(third));
    await waitFor(async () => (await storedNames())[fromAt + 2] === first, 5000, `${first} moved after ${third}`);
    // The tiles on screen show the new order at once, in their places.
    await waitFor(async () => {
      const now = await inView();
      return now.indexOf(first) === now.indexOf(third) + 1;
    }, 5000, "the moved tile after the one it was dropped on");
    const stored = await storedNames();
    assert.deepEqual(stored.slice(fromAt, fromAt + 3), [names[names.indexOf(first) + 1], third, first]);
    assert.equal(stored.length, COUNT);

    await restart(session, programEnv(session.home));
    await openList();
    assert.deepEqual(await storedNames(), stored);
    await wheelTo(number(third));
    const after = await inView();
    assert.equal(after.indexOf(first), after.indexOf(third) + 1);
  });

  test("digits and Delete over a tile far down the list act on that deck", async () => {
    const names = await inView();
    const name = names[Math.floor(names.length / 2)];
    const tile = await tileNamed(name);
    await tile.hover();
    const deck = async () => (await page().evaluate(() => window.hostApi.getData("decks").decks)).find((d) => d.name === name);
    const tags = (await deck()).tags;
    await page().keyboard.press("1"); // "Избранное"
    await waitFor(async () => (await deck()).tags.includes("Избранное"), 5000, "the first tag on");
    await waitFor(
      async () => (await (await tileNamed(name)).$$eval(".tag", (t) => t.map((e) => e.textContent))).includes("Избранное"),
      5000,
      "the tag on its tile",
    );
    await page().keyboard.press("1");
    await waitFor(async () => JSON.stringify((await deck()).tags) === JSON.stringify(tags), 5000, "and off again");
    await (await tileNamed(name)).hover();
    await page().keyboard.down("Shift");
    await page().keyboard.press("Delete");
    await page().keyboard.up("Shift");
    await waitFor(async () => !(await deck()), 5000, "the deck deleted");
    await waitFor(async () => !(await inView()).includes(name), 5000, "its tile gone");
    assert.equal((await storedNames()).length, COUNT - 1);
  });
});

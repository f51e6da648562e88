import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { existsSync, mkdirSync, readFileSync, rmSync, truncateSync, writeFileSync } from "node:fs";
import path from "node:path";
import { openSession, screenshotDir, waitFor } from "./harness.mjs";

// Questions answered "yes"; the save and open dialogs answer with these two files of the home.
const dialogEnv = (home) => ({
  ZYRK_TEST_CONFIRM: "1",
  ZYRK_TEST_SAVE_FILE: path.join(home.home, "saved.txt"),
  ZYRK_TEST_OPEN_FILE: path.join(home.home, "to-open.vlkc"),
});

describe("collection operations through the bridge", () => {
  let session;

  before(async () => {
    session = await openSession({ env: dialogEnv, waitForSelector: "[data-testid=card-count]" });
  });
  after(() => session?.close());

  // Calls a host method the way the page's HostApi does.
  const call = (method, ...args) =>
    session.page.evaluate((m, a) => window.hostCall(m, ...a), method, args);

  test("filters and collection changes are written and pushed as shown cards", async () => {
    const { page, home } = session;
    await page.evaluate(() => {
      window.shownPushes = [];
      window.addEventListener("zyrk-shown", (e) => window.shownPushes.push(e.detail));
    });
    await call("Filters.Toggle", "collection_options", "sets", "21", true);
    await waitFor(() => page.evaluate(() => window.shownPushes.length > 0), 5000, "a push of shown cards");
    const shown = await call("Filters.Shown", "collection_options");
    assert.equal(shown.ids.length, 19 + shown.ids.filter((id) => /[a-z]/.test(id)).length);
    assert.ok(shown.ids.every((id) => id.startsWith("21")));

    // Pool mode in the deck builder leaves out the current deck's copies.
    await call("Filters.Pool", "deckbuilding_options", true, "Пул", ["21001", "21001", "21003"]);
    await call("Filters.SetCurrentDeck", ["21001"]);
    assert.deepEqual((await call("Filters.Shown", "deckbuilding_options")).ids, ["21001", "21003"]);
    const values = await call("Filters.Values");
    assert.deepEqual(values.sets[0], ["80", "Небесная Кузня"]);
    assert.deepEqual(values.classes[0], ["", "Без класса"]);
    await call("Collection.AddCopy", "21001");
    await call("Collection.AddCopy", "21001");
    await call("Collection.ToggleFavourite", "21001");
    const after = await call("Filters.Shown", "collection_options");
    assert.equal(after.user_count[after.ids.indexOf("21001")], 2);
    // The statistics block: shown cards, their own copies, those without any.
    assert.deepEqual(after.statistics, { selected: after.ids.length, total: 2, absent: after.ids.length - 1 });
    // With alternates summed up the base stands for them, yet the block counts its own copies.
    await call("Collection.AddCopy", "21006alt_2");
    await call("Filters.Set", "collection_options", "onlyBase", true);
    const summed = await call("Filters.Shown", "collection_options");
    assert.ok(!summed.ids.includes("21006alt_2"));
    assert.equal(summed.user_total_count[summed.ids.indexOf("21006")], 1);
    assert.deepEqual(summed.statistics, { selected: summed.ids.length, total: 2, absent: summed.ids.length - 1 });
    await call("Collection.RemoveCopy", "21006alt_2");
    await call("Filters.Set", "collection_options", "onlyBase", false);

    // 200 clicks: from the call to the pushed figure on the page.
    const times = await page.evaluate(async () => {
      const durations = [];
      for (let i = 0; i < 200; i++) {
        const start = performance.now();
        const seen = new Promise((resolve) => {
          const handler = (e) => {
            const { group, shown } = e.detail;
            if (group === "collection_options" && shown.user_count[shown.ids.indexOf("21002")] === i + 1) {
              window.removeEventListener("zyrk-shown", handler);
              resolve();
            }
          };
          window.addEventListener("zyrk-shown", handler);
        });
        await window.hostCall("Collection.AddCopy", "21002");
        await seen;
        durations.push(performance.now() - start);
      }
      return durations.sort((a, b) => a - b);
    });
    // A measurement, reported, not asserted.
    console.log(`collection click round trip: median ${times[100].toFixed(1)} ms, slowest ${times[199].toFixed(1)} ms`);
    assert.equal(times.length, 200);

    await waitFor(() => {
      const cards = JSON.parse(readFileSync(path.join(home.config, "drakvency-next", "user_cards.json"), "utf8"));
      return cards.cards["21002"]?.count[""] === 200;
    }, 10000, "the collection file");
    const featured = JSON.parse(readFileSync(path.join(home.config, "drakvency-next", "featured.json"), "utf8"));
    assert.deepEqual(featured.featured[""], ["21001"]);
    // Saving writes collection text; loading reads it back into an empty collection.
    assert.equal(await call("Collection.Save"), true);
    const saved = readFileSync(path.join(home.home, "saved.txt"), "utf8");
    assert.match(saved, /^21001 2\n21002 200\n21006alt_2 0$/); // entries at 0 are written too
    writeFileSync(path.join(home.home, "to-open.vlkc"), "10001 3 t1:1 = 150 t1:150\n# skipped\n10002 0\n");
    assert.equal(await call("Collection.Load"), true);
    assert.equal(await call("Collection.Save"), true);
    assert.equal(readFileSync(path.join(home.home, "saved.txt"), "utf8"), "10001 3 t1:1 = 150 t1:150");
    assert.equal(await call("Collection.ExportCsv"), true);
    assert.match(readFileSync(path.join(home.home, "saved.txt"), "utf8"), /^set_name;card_num;card_name;rarity;alt;count\n"[^"]+";1;"[^"]+";"[^"]+";"";3$/);
    assert.equal(await call("Collection.ExportFavourites"), true);  // 21001 is a favourite but not in the collection now
    assert.equal(readFileSync(path.join(home.home, "saved.txt"), "utf8"), "");
    assert.equal(await call("Collection.Clear"), true);
    await waitFor(() => readFileSync(path.join(home.config, "drakvency-next", "user_cards.json"), "utf8") === '{"cards":{}}', 10000, "the cleared collection");
  });
});

// The collection section of the main menu and the favourites, driven as a person does: the menu
// button, a click on each entry, a middle click on an encyclopedia tile; the file dialogs and the
// questions are answered by the test hooks, and what the files and the stores then hold is read.
describe("the collection menu", () => {
  let session;
  const page = () => session.page;
  const saved = () => path.join(session.home.home, "saved.txt");
  const opened = () => path.join(session.home.home, "to-open.vlkc");
  const storedCards = () => JSON.parse(readFileSync(path.join(session.home.config, "drakvency-next", "user_cards.json"), "utf8")).cards;
  const favourites = async () => (await page().evaluate(() => window.hostApi.getData("featured")))[""] ?? [];

  before(async () => {
    session = await openSession({ env: dialogEnv, waitForSelector: "[data-testid=card-tile]" });
  });
  after(() => session?.close());

  // Opens the main menu with its button and clicks the entry of that label.
  const choose = async (label) => {
    await page().click("[data-testid=menu-button]");
    await page().waitForSelector("[data-testid=main-menu]");
    const [entry] = await page().$$(`xpath/.//nav[@data-testid='main-menu']//button[normalize-space(text())='${label}']`);
    assert.ok(entry, `the entry ${label}`);
    await entry.click();
    await waitFor(async () => !(await page().$("[data-testid=main-menu]")), 5000, "the menu closed");
  };
  // Runs an entry that writes the save file and returns what it wrote.
  const savedBy = async (label) => {
    rmSync(saved(), { force: true });
    await choose(label);
    await waitFor(() => existsSync(saved()), 10000, `the file of ${label}`);
    return readFileSync(saved(), "utf8");
  };

  test("load, add to and subtract from the collection, then save it and export it as CSV", async () => {
    writeFileSync(opened(), "10001 3\n10002 1\n");
    await choose("Загрузить коллекцию");
    await waitFor(() => storedCards()["10001"]?.count[""] === 3, 10000, "the loaded collection");
    await choose("Добавить в коллекцию");
    await waitFor(() => storedCards()["10001"]?.count[""] === 6 && storedCards()["10002"]?.count[""] === 2, 10000, "the counts added");
    writeFileSync(opened(), "10001 2\n");
    await choose("Убрать из коллекции");
    await waitFor(() => storedCards()["10001"]?.count[""] === 4, 10000, "the counts subtracted");
    assert.equal(await savedBy("Сохранить коллекцию"), "10001 4\n10002 2");
    const csv = (await savedBy("Экспорт в CSV")).split("\n");
    assert.equal(csv[0], "set_name;card_num;card_name;rarity;alt;count");
    assert.deepEqual(
      csv.slice(1).map((line) => line.split(";").slice(-1)[0]),
      ["4", "2"],
    );
  });

  test("a draft log, an empty file or one too large is refused and the collection kept", async () => {
    const before = JSON.stringify(storedCards());
    const toast = (text) =>
      waitFor(() => page().$$eval(".toast", (toasts, t) => toasts.some((e) => e.textContent.includes(t)), text), 10000, `«${text}»`);
    const refused = async (write, message) => {
      write();
      await choose("Загрузить коллекцию");
      await toast(message);
      assert.equal(JSON.stringify(storedCards()), before);
      mkdirSync(screenshotDir, { recursive: true });
      await page().screenshot({ path: path.join(screenshotDir, "collection-refused.png") });
      await page().$$eval(".toast", (toasts) => toasts.forEach((e) => e.click()));
    };
    await refused(
      () => writeFileSync(opened(), JSON.stringify({ version: 1, seat: 0, picks: [] })),
      "Коллекция не загружена: это журнал драфта, а не коллекция.",
    );
    await refused(() => writeFileSync(opened(), "\n\n"), "Коллекция не загружена: в файле нет ни одной строки коллекции.");
    await refused(() => {
      writeFileSync(opened(), "");
      truncateSync(opened(), 9 * 1024 * 1024);
    }, "Коллекция не загружена: файл «to-open.vlkc» больше 8 МБ.");
  });

  test("a middle click marks favourites; their export and «Очистить избранное» after the question", async () => {
    const tile = '[data-testid=card-tile][data-id="10001"]';
    await page().click(tile, { button: "middle" });
    await waitFor(async () => (await favourites()).includes("10001"), 5000, "the favourite");
    assert.ok(await page().$eval(tile, (e) => e.classList.contains("favourite")));
    // The count (all variants summed), a space and the card's name.
    const name = await page().evaluate(() => window.hostApi.getCards().find((c) => c.id === "10001").name);
    assert.equal(await savedBy("Экспорт избранного"), `4 ${name.replaceAll("ё", "е").replaceAll("Ё", "Е")}`);
    await choose("Очистить избранное");
    await waitFor(async () => (await favourites()).length === 0, 5000, "no favourites");
    assert.match(session.program.log(), /Вопрос «Очистить избранное»: Вы уверены, что хотите очистить избранное коллекцию\?/);
    assert.ok(!(await page().$eval(tile, (e) => e.classList.contains("favourite"))));
  });

  test("«Новая коллекция» empties the collection", async () => {
    await choose("Новая коллекция");
    await waitFor(() => Object.keys(storedCards()).length === 0, 10000, "the empty collection");
  });
});

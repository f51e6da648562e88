// The collection section of the main menu and the favourites, driven as a person does: the menu
// button, a click on each entry, a middle click on an encyclopedia tile; the file dialogs and the
// questions are answered by the test hooks, and what the files and the stores then hold is read.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync, rmSync, writeFileSync, existsSync } from "node:fs";
import path from "node:path";
import { openSession, waitFor } from "./harness.mjs";

describe("the collection menu", () => {
  let session;
  const page = () => session.page;
  const saved = () => path.join(session.home.home, "saved.txt");
  const opened = () => path.join(session.home.home, "to-open.vlkc");
  const storedCards = () => JSON.parse(readFileSync(path.join(session.home.config, "drakvency-next", "user_cards.json"), "utf8")).cards;
  const favourites = async () => (await page().evaluate(() => window.hostApi.getData("featured")))[""] ?? [];

  before(async () => {
    session = await openSession({
      env: (home) => ({
        ZYRK_TEST_CONFIRM: "1",
        ZYRK_TEST_SAVE_FILE: path.join(home.home, "saved.txt"),
        ZYRK_TEST_OPEN_FILE: path.join(home.home, "to-open.vlkc"),
      }),
      waitForSelector: "[data-testid=card-tile]",
    });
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

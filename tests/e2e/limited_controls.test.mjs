// The limited screens' remaining controls driven as a person does: the header's "Переиграть",
// "Прервать турнир" and "Новый турнир", the own picks face down in the mode "Турнир", "Всё в
// сайд", the narrow layout's deck selector and "Настройки колоды", and the testing check box.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import path from "node:path";
import { buildDir, openSession, screenshotDir, waitFor } from "./harness.mjs";
import { seatMoves } from "./helpers/online.mjs";

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const cards = JSON.parse(readFileSync(path.join(buildDir, "resources", "data.json"), "utf8"));
const names = new Map(cards.map((c) => [c.id, c.name]));

// A finished local draft of two seats and two rounds of boosters of two cards each: the
// player took the first card of every booster in front of them.
const [a, b, c, d, e, f, g, h] = cards.filter((card) => card.set_id === 40).map((card) => card.id);
const tournament = [[[a, b], [c, d]], [[e, f], [g, h]], null, null];
const finished = {
  variant: "draft",
  step: 5,
  show_score: "",
  players: 2,
  bots: 1,
  draft_key: "",
  draft_id: "finished-draft",
  boosters: [],
  current_booster: -1,
  own_cards: [],
  side: [a, d, e, h],
  their_cards: [[c, b, g, f]],
  their_names: [],
  look_at: null,
  last_boosters: tournament,
  last_full_draft: [a, d, e, h],
  replay: false,
  on_break: false,
};

// A test addon whose set has rarity-4 cards and no rarity-3 card: only the testing composition
// gives every booster of it a rarity-4 card; the ordinary one does so once in six on average.
const ultraSet = 1010;
const addonCard = (number, rarity, color) => ({
  id: String(ultraSet * 1000 + number),
  name: `Ультра ${number}`,
  set_id: ultraSet,
  number,
  cost: 1 + (number % 5),
  color,
  rarity,
  elite: false,
  uniq: false,
  horde: false,
  class: [""],
  type: 2,
  icons: {},
  alts: [],
  tokens: ` ультр ${number}`,
});
const addonCards = [
  ...[1, 2, 3].map((n) => addonCard(n, 4, [1, 2, 4][n - 1])),
  ...[4, 5, 6].map((n) => addonCard(n, 2, [8, 16, 1][n - 4])),
  ...[7, 8, 9, 10, 11, 12, 13, 14].map((n) => addonCard(n, 1, [1, 2, 4, 8, 16, 1, 2, 4][n - 7])),
];
const ultras = new Set(addonCards.filter((card) => card.rarity === 4).map((card) => card.id));
function writeAddon(home) {
  const folder = path.join(home.config, "drakvency-next", "addons");
  mkdirSync(folder, { recursive: true });
  writeFileSync(path.join(folder, "addon-ultra.json"), JSON.stringify({ cards: addonCards, const: { sets: { [ultraSet]: "Ультра-сет" } } }));
}

describe("the limited screens' header, deck-building and setup controls", () => {
  let zyrk;
  const page = () => zyrk.page;
  const ids = (grid) => page().$$eval(`[data-testid=${grid}] > [data-testid=card-tile]`, (t) => t.map((e) => e.dataset.id));
  // What each tile of a grid shows: the card's name, or "Рубашка" for its back.
  const faces = (grid) =>
    page().$$eval(`[data-testid=${grid}] > [data-testid=card-tile] .pictures img`, (i) => i.map((e) => e.alt));
  const options = () => page().evaluate(() => window.hostApi.getData("settings").draft_options);
  const setOptions = async (changes) => {
    const current = await options();
    await page().evaluate((value) => window.hostCall("Settings.SetGroup", "draft_options", value), { ...current, ...changes });
  };
  const entries = () => page().$$eval("header .entry", (e) => e.map((b) => b.textContent.trim()));
  const entry = async (label) => {
    for (const found of await page().$$("header .entry")) {
      if ((await found.evaluate((b) => b.textContent.trim())) === label) return found;
    }
    assert.fail(`the header entry "${label}" among ${JSON.stringify(await entries())}`);
  };
  const questions = () => zyrk.program.log().split("\n").filter((line) => line.includes("Вопрос «"));
  // The online suites' moves, with this program's one page.
  const moves = seatMoves(page);
  const button = (text) => moves.button(null, text);
  const openLimited = () => moves.openLimited(null);
  const allToDeck = async () => {
    await page().click("[data-testid=all-to-deck]");
    await waitFor(async () => (await ids("own-cards")).length === 4, 5000, "the pool in the deck");
    return ids("own-cards");
  };
  const pick = async (at) => {
    const own = (await options()).own_cards.length;
    await page().click(`[data-testid=booster] > [data-testid=card-tile]:nth-child(${at + 1})`);
    await waitFor(
      async () => (await page().$("[data-testid=limited-building]")) || (await options()).own_cards.length === own + 1,
      10000,
      "the pick",
    );
  };

  before(async () => {
    zyrk = await openSession({ prepare: writeAddon, env: { ZYRK_TEST_CONFIRM: "1" }, waitForSelector: "[data-testid=card-tile]" });
    mkdirSync(screenshotDir, { recursive: true });
    await openLimited();
    await setOptions(finished);
    await page().waitForSelector("[data-testid=limited-building]");
  });
  after(() => zyrk?.close());

  test("«Переиграть» replays the tournament from its first booster and «Прервать турнир» leaves for the setup keeping the picks, neither asking", async () => {
    assert.deepEqual(await entries(), ["Переиграть", "Новый турнир"]);
    const asked = questions().length;

    await (await entry("Переиграть")).click();
    await page().waitForSelector("[data-testid=booster] > [data-testid=card-tile]");
    assert.deepEqual(await ids("booster"), [a, b]);
    assert.deepEqual(await ids("own-cards"), []);
    let stored = await options();
    assert.equal(stored.step, 4);
    assert.equal(stored.replay, true);
    assert.equal(stored.players, 2);
    assert.notEqual(stored.draft_id, "finished-draft");
    assert.deepEqual(stored.boosters, tournament[0]);
    assert.deepEqual(stored.side, []);
    await waitFor(async () => (await entries()).join() === "Прервать турнир", 5000, "the drafting menu");

    await pick(1);
    assert.deepEqual((await options()).own_cards, [b]);
    await (await entry("Прервать турнир")).click();
    await page().waitForSelector("[data-testid=limited-setup]");
    stored = await options();
    assert.equal(stored.step, 0);
    assert.equal(stored.on_break, false);
    assert.deepEqual(stored.own_cards, [b]);
    assert.deepEqual(stored.last_boosters, tournament);
    assert.deepEqual(await entries(), []);
    assert.equal(await (await button("Продолжить прошлый")).evaluate((el) => getComputedStyle(el).visibility), "visible");
    assert.equal(questions().length, asked, "no question asked");
  });

  test("in the mode «Турнир» one's own picks are face down while drafting, face up in the break and at deck building", async () => {
    await page().select("[data-testid=setup-mode]", "2");
    await waitFor(async () => (await options()).show_score === "2", 5000, "the mode stored");
    await (await button("Продолжить прошлый")).click();
    await page().waitForSelector("[data-testid=booster] > [data-testid=card-tile]");
    // The one pick of the interrupted replay is face down, the booster face up.
    assert.deepEqual(await ids("own-cards"), [b]);
    assert.deepEqual(await faces("own-cards"), ["Рубашка"]);
    const booster = await ids("booster");
    assert.deepEqual(await faces("booster"), booster.map((id) => names.get(id)));
    // A right click on a hidden pick does not show it; one on the booster, right after, does.
    await page().click("[data-testid=own-cards] > [data-testid=card-tile]", { button: "right" });
    await page().click("[data-testid=booster] > [data-testid=card-tile]", { button: "right" });
    await page().waitForSelector("[data-testid=card-viewer] .look-picture img");
    assert.equal(await page().$eval("[data-testid=card-viewer] .look-picture img", (e) => e.alt), names.get(booster[0]));
    await page().keyboard.press("Escape");
    await waitFor(async () => !(await page().$("[data-testid=card-viewer]")), 5000, "the viewer closed");
    await page().mouse.move(5, 5);
    await page().screenshot({ path: path.join(screenshotDir, "limited-face-down.png") });

    await pick(0); // the last card of the first round: a break follows
    await page().waitForSelector("[data-testid=limited-break]");
    const own = (await options()).own_cards;
    assert.equal(own.length, 2);
    await waitFor(async () => (await faces("own-cards")).join() === own.map((id) => names.get(id)).join(), 5000, "the picks face up in the break");
    await page().screenshot({ path: path.join(screenshotDir, "limited-face-down-break.png") });

    await page().click("[data-testid=break-continue]");
    await page().waitForSelector("[data-testid=booster] > [data-testid=card-tile]");
    await waitFor(async () => (await faces("own-cards")).join() === "Рубашка,Рубашка", 5000, "the picks face down again");
    await pick(0);
    await waitFor(async () => (await faces("own-cards")).join() === "Рубашка,Рубашка,Рубашка", 5000, "three picks face down");
    await pick(0);
    await page().waitForSelector("[data-testid=limited-building]");
    const pool = (await options()).side;
    assert.equal(pool.length, 4);
    assert.deepEqual(await faces("side"), pool.map((id) => names.get(id)));
    // The charts stay empty in this mode.
    await page().click("[data-testid=stats-button]");
    await page().waitForSelector("[data-testid=limited-charts]");
    assert.equal(await page().$("[data-testid=limited-charts] [data-testid=cost-chart]"), null);
    await page().click("[data-testid=stats-button]");
  });

  test("«Всё в сайд» moves the whole deck into the side in its order", async () => {
    const deck = await allToDeck();
    assert.equal(await page().$("[data-testid=all-to-deck]"), null);
    await page().click("[data-testid=all-to-side]");
    await waitFor(async () => (await ids("own-cards")).length === 0, 5000, "the deck emptied");
    assert.deepEqual(await ids("side"), deck);
    const stored = await options();
    assert.deepEqual(stored.own_cards, []);
    assert.deepEqual(stored.side, deck);
    assert.equal(await page().$("[data-testid=all-to-side]"), null);
    await page().waitForSelector("[data-testid=all-to-deck]");
  });

  test("the narrow layout: the deck selector above the grids and «Настройки колоды» showing and hiding the panel", async () => {
    const mine = await allToDeck();
    const cdp = await page().target().createCDPSession();
    await cdp.send("Emulation.setDeviceMetricsOverride", { width: 420, height: 860, deviceScaleFactor: 1, mobile: false });
    try {
      await waitFor(() => page().$("nav.bottom-bar"), 5000, "the narrow layout");
      await page().waitForSelector("[data-testid=mobile-deck-selector]");
      assert.equal(await page().$("[data-testid=deck-selector]"), null);
      assert.equal(await page().$("[data-testid=limited-panel]"), null);
      assert.equal(await page().$eval("header button.back", (el) => el.textContent.trim()), "Назад к турнирам");
      assert.deepEqual(
        await page().$$eval("[data-testid=mobile-deck-selector] option", (o) => o.map((e) => e.textContent)),
        ["Моя колода", "Колода бота #1"],
      );
      await sleep(300);
      await page().screenshot({ path: path.join(screenshotDir, "limited-narrow-selector.png") });

      await page().select("[data-testid=mobile-deck-selector]", "0");
      await waitFor(async () => (await options()).look_at === 0, 5000, "the bot's deck chosen");
      const theirs = (await options()).their_cards[0];
      await waitFor(async () => (await ids("own-cards")).join() === theirs.join(), 5000, "the bot's deck shown");
      assert.equal(await page().$("[data-testid=side]"), null);

      const settings = await button("Настройки колоды");
      await settings.click();
      await page().waitForSelector("[data-testid=limited-panel]");
      assert.equal(await settings.evaluate((el) => el.classList.contains("on")), true);
      const panelButtons = await page().$$eval("[data-testid=limited-panel] button", (b) => b.map((e) => e.textContent.replace("▾", "").trim()));
      assert.deepEqual(panelButtons, ["Отсортировать", "Сохранить турнир", "Переиграть", "Журнал драфта", "Сохранить", "Сохранить в TTS", "Сохранить в JPG"]);
      // The wide layout's own pieces stay away.
      assert.equal(await page().$("[data-testid=limited-panel] [data-testid=limited-deal]"), null);
      assert.equal(await page().$("[data-testid=limited-summary]"), null);
      await page().$eval("[data-testid=limited-panel]", (el) => el.scrollIntoView({ block: "center" }));
      await sleep(300);
      await page().screenshot({ path: path.join(screenshotDir, "limited-narrow-settings.png") });

      await settings.click();
      await waitFor(async () => !(await page().$("[data-testid=limited-panel]")), 5000, "the panel hidden");
      await page().select("[data-testid=mobile-deck-selector]", "");
      await waitFor(async () => (await options()).look_at === null, 5000, "one's own deck chosen");
      await waitFor(async () => (await ids("own-cards")).join() === mine.join(), 5000, "one's own deck shown");
    } finally {
      await cdp.send("Emulation.clearDeviceMetricsOverride");
      await waitFor(async () => !(await page().$("nav.bottom-bar")), 5000, "the wide layout");
    }
  });

  test("«Новый турнир» without a replay asks, and «Да, завершить» clears the tournament", async () => {
    // Fixture: a tournament key only comes with the finish of an online room; with one, there
    // is no replay.
    await setOptions({ draft_key: "ab".repeat(32) });
    await waitFor(async () => (await entries()).join() === "Новый турнир", 5000, "the menu without a replay");
    const asked = questions().length;
    await (await entry("Новый турнир")).click();
    await page().waitForSelector("[data-testid=limited-setup]");
    assert.equal(questions().length, asked + 1);
    assert.match(questions().at(-1), /Уверен, что готов завершить\?$/);
    const stored = await options();
    assert.equal(stored.step, 0);
    assert.equal(stored.draft_key, "");
    assert.deepEqual(stored.boosters, []);
    assert.deepEqual(stored.last_boosters, []);
    assert.equal(await (await button("Продолжить прошлый")).evaluate((el) => getComputedStyle(el).visibility), "hidden");
  });

  test("the testing check box gives every booster of a test set a rarity-4 card, and is off again when the screen opens", async () => {
    const testingBox = "xpath/.//label[contains(normalize-space(.), 'Тестовый режим (повышенный шанс на ультры)')]";
    assert.equal(await page().$(testingBox), null, "not offered outside the testing mode");
    // Fixture: the testing mode on, and the page loaded again with the addon's cards.
    await page().evaluate(() => window.hostCall("CardData.SetTestingMode", true));
    await page().reload();
    await page().waitForSelector("[data-testid=limited-setup]");
    await page().select("[data-testid=setup-mode]", "");
    await page().select("[data-testid=setup-bots]", "7");
    const slots = async () => page().$$eval("[data-testid=setup-slot]", (s) => s.map((e) => e.value));
    await page().select("[data-testid=setup-slot]", String(ultraSet));
    for (const at of [2, 3]) await page().select(`[data-testid=setup-slot]:nth-child(${at})`, "");
    await waitFor(async () => (await slots()).join() === `${ultraSet},,,`, 5000, "one booster of the test set");
    const box = async () => page().$eval("[data-testid=limited-setup] label input[type=checkbox]", (e) => e.checked);
    assert.equal(await box(), false);
    await page().screenshot({ path: path.join(screenshotDir, "limited-testing-box.png") });

    // Each start deals the eight seats one booster of the test set.
    const start = async () => {
      await page().click("[data-testid=setup-start]");
      await page().waitForSelector("[data-testid=booster] > [data-testid=card-tile]");
      const round = (await options()).last_boosters[0];
      assert.equal(round.length, 8);
      assert.ok(round.every((booster) => booster.every((id) => id.startsWith(String(ultraSet)))));
      return round.filter((booster) => booster.some((id) => ultras.has(id))).length;
    };
    await (await page().$(testingBox)).click();
    await waitFor(box, 5000, "the box ticked");
    assert.equal(await start(), 8);
    assert.ok((await ids("booster")).some((id) => ultras.has(id)));

    // Leaving and opening the screen again unticks it; without it most boosters lack one.
    await (await entry("Прервать турнир")).click();
    await page().waitForSelector("[data-testid=limited-setup]");
    const [tab] = await page().$$("xpath/.//nav[contains(@class,'tabs')]/a[text()='Колоды']");
    await tab.click();
    await page().waitForSelector("[data-testid=deck-grid]");
    await openLimited();
    assert.equal(await box(), false);
    assert.ok((await start()) < 8);
  });
});

// The limited screens driven as a person does: the setup form's selects, a whole local draft of
// three boosters picked by clicks with its breaks, a restart in the middle, deck building with
// clicks, drags, the sort menu and the wheel, the files it saves and a sealed event.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { createPrivateKey, createPublicKey, verify } from "node:crypto";
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import path from "node:path";
import { buildDir, openSession, restart, screenshotDir, waitFor } from "./harness.mjs";

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
// The deck order "Стоимость": elite cards first, each kind from the dearest down, then by colour.
const costKeys = new Map(
  JSON.parse(readFileSync(path.join(buildDir, "resources", "data.json"), "utf8")).map((c) => [c.id, (c.elite ? 1000 : 0) + 100 * c.cost + c.color]),
);
// RFC 8032's first test key: the signature must verify with its public key.
const seed = "9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60";
const publicKeyHex = "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a";

// Save dialogs answer with one file, open dialogs with another.
const files = (home) => ({ saved: path.join(home.home, "saved.file"), opened: path.join(home.home, "opened.vlkl") });
// Questions are answered "no" at once; the log holds their texts.
const programEnv = (home) => ({ ZYRK_TEST_SAVE_FILE: files(home).saved, ZYRK_TEST_OPEN_FILE: files(home).opened, ZYRK_TEST_CONFIRM: "0" });

describe("the limited screens", () => {
  let session;
  const page = () => session.page;
  const ids = (grid) => page().$$eval(`[data-testid=${grid}] > [data-testid=card-tile]`, (t) => t.map((e) => e.dataset.id));
  const options = () => page().evaluate(() => window.hostApi.getData("settings").draft_options);
  const decks = () => page().evaluate(() => window.hostApi.getData("decks").decks);
  const selects = () => page().$$eval("[data-testid=setup-slot]", (s) => s.map((e) => e.value));
  const tile = (grid, at) => `[data-testid=${grid}] > [data-testid=card-tile]:nth-child(${at + 1})`;
  const button = async (text) => {
    const [found] = await page().$$(`xpath/.//button[normalize-space(text())='${text}']`);
    assert.ok(found, `the button "${text}"`);
    return found;
  };
  const openLimited = async () => {
    const [tab] = await page().$$("xpath/.//nav[contains(@class,'tabs')]/a[text()='Лимитед']");
    await tab.click();
    await page().waitForSelector("[data-testid=limited-setup], [data-testid=limited-drafting], [data-testid=limited-building]");
  };
  // A click on the booster's first tile, until one more card is one's own or the draft ended.
  const pickFirst = async () => {
    const own = (await options()).own_cards.length;
    await page().click(tile("booster", 0));
    await waitFor(
      async () => (await page().$("[data-testid=limited-building]")) || (await ids("own-cards")).length === own + 1,
      10000,
      "the pick",
    );
  };
  const drag = async (from, to) => {
    const a = await (await page().$(from)).boundingBox();
    const b = await (await page().$(to)).boundingBox();
    await page().mouse.move(a.x + a.width / 2, a.y + a.height / 2);
    await page().mouse.down();
    await sleep(500);
    for (let step = 1; step <= 6; step++) {
      await page().mouse.move(a.x + a.width / 2 + ((b.x - a.x) * step) / 6, a.y + a.height / 2 + ((b.y - a.y) * step) / 6);
    }
    await page().mouse.up();
  };
  const narrow = async (name, action = async () => {}) => {
    const cdp = await page().target().createCDPSession();
    await cdp.send("Emulation.setDeviceMetricsOverride", { width: 420, height: 860, deviceScaleFactor: 1, mobile: false });
    try {
      await waitFor(() => page().$("nav.bottom-bar"), 5000, "the narrow layout");
      await sleep(400);
      await action();
      await page().screenshot({ path: path.join(screenshotDir, `${name}.png`) });
    } finally {
      await cdp.send("Emulation.clearDeviceMetricsOverride");
      await waitFor(async () => !(await page().$("nav.bottom-bar")), 5000, "the wide layout");
    }
  };

  before(async () => {
    session = await openSession({ env: programEnv, waitForSelector: "[data-testid=card-tile]" });
    mkdirSync(screenshotDir, { recursive: true });
  });
  after(() => session?.close());

  test("the setup form: four sets for a draft, six and no bots for sealed, no start without bots", async () => {
    await openLimited();
    assert.ok(await page().$eval("body", (b) => b.classList.contains("ellion")));
    assert.deepEqual(await selects(), ["40", "50", "50", ""]);
    const offered = await page().$$eval("[data-testid=setup-slot]:nth-child(2) option", (o) => o.map((e) => e.value));
    assert.equal(offered[0], "");
    assert.ok(offered.slice(1).every((value) => Number(value) % 10 === 0));
    assert.deepEqual(
      await page().$$eval("[data-testid=setup-method] option", (o) => o.map((e) => e.textContent)),
      ["MotD (хаотичный)", "MotD (фиксированный)", "Модель Халвора"],
    );
    // "Продолжить прошлый" keeps its place while there is nothing to continue.
    assert.equal(await (await button("Продолжить прошлый")).evaluate((b) => getComputedStyle(b).visibility), "hidden");

    await page().select("[data-testid=setup-variant]", "siled");
    await waitFor(async () => (await selects()).length === 6, 5000, "six selects");
    assert.equal(await page().$("[data-testid=setup-bots-row]"), null);
    await page().select("[data-testid=setup-variant]", "draft");
    await waitFor(async () => (await selects()).length === 4, 5000, "four selects");

    await page().select("[data-testid=setup-bots]", "0");
    await page().waitForSelector("xpath/.//p[text()='Без ботов турнир стартует только в онлайн-комнате']");
    assert.ok(await page().$eval("[data-testid=setup-start]", (b) => b.disabled));
    assert.ok(await (await button("Загрузить драфт")).evaluate((b) => b.disabled));
    await page().select("[data-testid=setup-bots]", "7");
    await waitFor(() => page().$eval("[data-testid=setup-start]", (b) => !b.disabled), 5000, "start enabled");
    assert.equal((await options()).bots, 7);
    await page().select("[data-testid=setup-mode]", "1");
    await page().screenshot({ path: path.join(screenshotDir, "limited-setup.png") });
    await narrow("limited-setup-narrow");
  });

  test("a draft in the learning mode: scores on every card, a dragged tile, one card per double click", async () => {
    await page().click("[data-testid=setup-start]");
    await page().waitForSelector("[data-testid=booster].top-text-visible");
    assert.equal(await page().$eval("body", (b) => b.classList.contains("ellion")), false);
    assert.equal((await ids("booster")).length, 12);
    const labels = await page().$$eval("[data-testid=booster] .top", (t) => t.map((e) => e.textContent));
    assert.equal(labels.length, 12);
    for (const label of labels) assert.match(label, /^(\d+(\.\d+)?|—)$/);
    await waitFor(() => page().$eval(".toast", (t) => t.textContent.startsWith("Статистика MotD:")), 5000, "the suggestion");
    await page().screenshot({ path: path.join(screenshotDir, "limited-booster-learning.png") });

    // A right click shows the card in the viewer; Escape then closes the viewer, not the draft.
    await page().click(tile("booster", 1), { button: "right" });
    await page().waitForSelector("[data-testid=card-viewer]");
    await page().keyboard.press("Escape");
    await waitFor(async () => !(await page().$("[data-testid=card-viewer]")), 5000, "the viewer closed");
    assert.ok(await page().$("[data-testid=limited-drafting]"));

    // A drag moves a tile; a click then takes the card it shows.
    const before = await ids("booster");
    await drag(tile("booster", 0), tile("booster", 3));
    await waitFor(async () => (await ids("booster"))[3] === before[0], 5000, "the dragged tile");
    await page().click(tile("booster", 3));
    await waitFor(async () => (await ids("own-cards")).length === 1, 5000, "the first pick");
    assert.deepEqual(await ids("own-cards"), [before[0]]);

    const box = await (await page().$(tile("booster", 0))).boundingBox();
    await page().mouse.click(box.x + box.width / 2, box.y + box.height / 2, { clickCount: 2 });
    await sleep(800);
    assert.equal((await options()).own_cards.length, 2);
    assert.equal((await ids("booster")).length, 10);
  });

  test("a program killed mid-round shows the same booster and picks again", async () => {
    await pickFirst();
    const booster = await ids("booster");
    const own = await ids("own-cards");
    await waitFor(async () => {
      const file = JSON.parse(readFileSync(path.join(session.home.config, "drakvency-next", "user_settings.json"), "utf8"));
      return file.settings.draft_options.own_cards.length === own.length;
    }, 5000, "the stored picks");
    await restart(session, programEnv(session.home));
    await openLimited();
    await page().waitForSelector("[data-testid=booster] > [data-testid=card-tile]");
    assert.deepEqual(await ids("booster"), booster);
    assert.deepEqual(await ids("own-cards"), own);
    // A middle click on a booster's card marks it a favourite with the violet frame, and unmarks it.
    const first = "[data-testid=booster] > [data-testid=card-tile]:first-child";
    const favourites = async () => (await page().evaluate(() => window.hostApi.getData("featured")))[""] ?? [];
    const framed = () => page().$eval(first, (e) => e.classList.contains("favourite"));
    await page().click(first, { button: "middle" });
    await waitFor(async () => (await favourites()).includes(booster[0]) && (await framed()), 5000, "the favourite framed");
    await page().screenshot({ path: path.join(screenshotDir, "draft-favourite.png") });
    await page().click(first, { button: "middle" });
    await waitFor(async () => !(await favourites()).includes(booster[0]) && !(await framed()), 5000, "unmarked");
  });

  test("three boosters picked by clicks with a break after each of the first two", async () => {
    let breaks = 0;
    while (!(await page().$("[data-testid=limited-building]"))) {
      if (await page().$("[data-testid=limited-break]")) {
        breaks++;
        if (breaks === 1) {
          assert.equal(await page().$(".toast"), null); // the suggestion was about the emptied booster
          await page().screenshot({ path: path.join(screenshotDir, "limited-break.png") });
        }
        await page().click("[data-testid=break-continue]");
        await page().waitForSelector("[data-testid=booster] > [data-testid=card-tile]");
      } else {
        await pickFirst();
      }
    }
    assert.equal(breaks, 2);
    const stored = await options();
    assert.equal(stored.step, 5);
    assert.equal(stored.side.length, 36);
    assert.equal(stored.their_cards.length, 7);
    assert.ok(stored.their_cards.every((picks) => picks.length === 36));
    assert.equal((await ids("side")).length, 36);
    assert.equal((await ids("own-cards")).length, 0);
  });

  test("deck building: all into the deck, clicks between deck and side, 31 in red, sorting, a drag and the wheel", async () => {
    await page().click("[data-testid=all-to-deck]");
    await waitFor(async () => (await ids("own-cards")).length === 36, 5000, "the whole pool in the deck");
    assert.equal(await page().$("[data-testid=side]"), null);
    for (let i = 0; i < 5; i++) {
      const count = (await ids("own-cards")).length;
      await page().click(tile("own-cards", 0));
      await waitFor(async () => (await ids("own-cards")).length === count - 1, 5000, "a card to the side");
    }
    const count = () => page().$eval("[data-testid=limited-summary] [data-testid=main-count]", (e) => ({ n: e.textContent, red: getComputedStyle(e).color }));
    assert.deepEqual(await count(), { n: "31", red: "rgb(217, 53, 38)" });
    await page().click(tile("own-cards", 0));
    await waitFor(async () => (await count()).n === "30", 5000, "thirty");
    assert.notEqual((await count()).red, "rgb(217, 53, 38)");
    const side = await ids("side");
    await page().click(tile("side", 0));
    await waitFor(async () => (await ids("own-cards")).at(-1) === side[0], 5000, "a side card back in the deck");
    await page().click(tile("own-cards", 30));
    await waitFor(async () => (await ids("own-cards")).length === 30, 5000, "thirty again");

    await (await button("Отсортировать")).click();
    await (await button("Стоимость")).click();
    await waitFor(async () => {
      const deck = (await ids("own-cards")).map((id) => costKeys.get(id));
      return deck.every((key, i) => i === 0 || deck[i - 1] >= key);
    }, 5000, "the deck by cost");

    const order = await ids("own-cards");
    await page().evaluate(() => scrollTo(0, 0));
    await drag(tile("own-cards", 0), tile("own-cards", 2));
    await waitFor(async () => (await ids("own-cards"))[2] === order[0], 5000, "the dragged deck card");

    await page().$eval("[data-testid=side]", (e) => e.scrollIntoView({ block: "center" }));
    const sideGrid = await (await page().$("[data-testid=side]")).boundingBox();
    await page().mouse.move(sideGrid.x + sideGrid.width / 2, sideGrid.y + 40);
    await page().keyboard.down("Shift");
    await page().mouse.wheel({ deltaY: -100 });
    await page().keyboard.up("Shift");
    await waitFor(async () => (await options()).cardSize.side === 140, 5000, "larger side tiles");
    assert.equal(await page().$eval("[data-testid=side]", (g) => g.dataset.size), "140");

    await page().click("[data-testid=stats-button]");
    await page().waitForSelector("[data-testid=limited-charts] [data-testid=cost-chart]");
    await page().mouse.move(5, 500);
    await page().evaluate(() => scrollTo(0, 0));
    await page().screenshot({ path: path.join(screenshotDir, "limited-building.png") });
    await page().click("[data-testid=stats-button]");
    await narrow("limited-building-narrow");

    // Another seat's deck: its picks, no side and no name field, then one's own again.
    const mine = await ids("own-cards");
    await (await page().$("[data-testid=deck-selector] button")).click();
    await (await button("Колода бота #2")).click();
    await waitFor(async () => (await ids("own-cards")).join() === (await options()).their_cards[1].join(), 5000, "the second bot's deck");
    assert.equal(await page().$eval("[data-testid=deck-selector] button", (b) => b.textContent.trim().replace("▾", "")), "Колода бота #2");
    assert.equal(await page().$("[data-testid=side]"), null);
    assert.equal(await page().$("[data-testid=limited-deck-name]"), null);
    await (await page().$("[data-testid=deck-selector] button")).click();
    await (await button("Моя колода")).click();
    await waitFor(async () => (await ids("own-cards")).join() === mine.join(), 5000, "one's own deck again");
  });

  test("the tournament file, then the deck saved once into the deck list and opened in the deck builder", async () => {
    const saved = files(session.home).saved;
    await page().click("[data-testid=save-tournament]");
    await waitFor(() => {
      try {
        return JSON.parse(readFileSync(saved, "utf8")).length === 4;
      } catch {
        return false;
      }
    }, 5000, "the tournament file");
    const tournament = JSON.parse(readFileSync(saved, "utf8"));
    assert.equal(tournament[3], null);
    for (const round of tournament.slice(0, 3)) {
      assert.equal(round.length, 8);
      assert.ok(round.every((booster) => booster.length === 12));
    }

    const name = await page().$eval("[data-testid=limited-deck-name]", (e) => e.value);
    assert.match(name, /^Драфт от \d\d-\d\d-\d{4}$/);
    const deck = await ids("own-cards");
    await page().click("[data-testid=limited-save]");
    await page().waitForSelector("[data-testid=deck-builder]");
    const list = await decks();
    assert.equal(list.length, 1);
    assert.equal(list[0].name, name);
    assert.deepEqual(list[0].tags, ["Драфт"]);
    assert.deepEqual([...list[0].cards].sort(), [...deck].sort());
    assert.equal(list[0].side.length, 6);
    await waitFor(() => page().$eval("[data-testid=deck-column]", (c) => c.textContent.includes(name)), 5000, "the deck's name");

    // "Раздать колоду" saves again (nothing new while the deck is first) and opens the deal table.
    await openLimited();
    await page().click("[data-testid=limited-deal]");
    await page().waitForSelector("[data-testid=deal-screen]");
    assert.equal((await decks()).length, 1);
    await openLimited();
  });

  test("a signed tabletop file and the deck picture", async () => {
    const saved = files(session.home).saved;
    // Fixture: a tournament key only comes with the finish of an online room, so it is stored here.
    const current = await options();
    await page().evaluate((value) => window.hostCall("Settings.SetGroup", "draft_options", value), { ...current, draft_key: seed });
    await page().waitForSelector("[data-testid=tournament-key]");
    assert.deepEqual(await page().$$eval("[data-testid=tournament-key] code span", (s) => s.map((e) => e.textContent)), [
      seed.slice(0, 32),
      seed.slice(32),
    ]);
    writeFileSync(saved, "");
    await page().click("[data-testid=limited-tabletop]");
    await waitFor(() => readFileSync(saved, "utf8").length > 0, 5000, "the tabletop file");
    const object = JSON.parse(readFileSync(saved, "utf8")).ObjectStates[0];
    assert.equal(object.Description, "Драфт");
    const lines = object.LuaScript.split("\n");
    const sign = lines.indexOf("--#sign");
    assert.ok(sign > 0, "a signature block");
    const scrambled = lines.slice(0, sign).map((l) => l.slice(2)).join("");
    const signature = Buffer.from(lines.slice(sign + 1, sign + 5).map((l) => l.slice(2)).join(""), "hex");
    assert.equal(signature.length, 64);
    const privateKey = createPrivateKey({
      key: Buffer.concat([Buffer.from("302e020100300506032b657004220420", "hex"), Buffer.from(seed, "hex")]),
      format: "der",
      type: "pkcs8",
    });
    const publicKey = createPublicKey(privateKey);
    assert.equal(publicKey.export({ format: "der", type: "spki" }).subarray(-32).toString("hex"), publicKeyHex);
    assert.ok(verify(null, Buffer.from(scrambled, "utf8"), publicKey, signature));

    writeFileSync(saved, "");
    await page().click("[data-testid=limited-picture]");
    await waitFor(() => readFileSync(saved).length > 1000, 10000, "the picture");
    assert.deepEqual([...readFileSync(saved).subarray(0, 3)], [0xff, 0xd8, 0xff]);
  });

  test("a limited file that is not one leaves the event; the saved tournament replays from its first booster", async () => {
    const opened = files(session.home).opened;
    const before = await options();
    for (const [text, message] of [
      ["{не json", "не JSON"],
      ["[null]", "нет бустеров"],
    ]) {
      writeFileSync(opened, text);
      await page().keyboard.press("Escape");
      await page().waitForSelector("[data-testid=limited-setup]");
      await (await button("Загрузить драфт")).click();
      await waitFor(() => page().$$eval(".toast", (t, m) => t.some((e) => e.textContent.includes(m)), message), 5000, message);
      const after = await options();
      assert.deepEqual(after.last_boosters, before.last_boosters);
      assert.deepEqual(after.side, before.side);
      await page().keyboard.press("Escape"); // "Продолжить прошлый"
      await page().waitForSelector("[data-testid=limited-building]");
    }
    for (const toast of await page().$$(".toast")) await toast.click();

    writeFileSync(opened, JSON.stringify(before.last_boosters));
    await page().keyboard.press("Escape");
    await page().waitForSelector("[data-testid=limited-setup]");
    await (await button("Загрузить драфт")).click();
    await page().waitForSelector("[data-testid=booster] > [data-testid=card-tile]");
    // The dialog starts in Downloads, not in the folder the tournament was saved to.
    assert.match(session.program.log(), new RegExp(`Диалог «Загрузить драфт» открылся бы в ${path.join(session.home.home, "Downloads")}\n`));
    assert.doesNotMatch(session.program.log(), new RegExp(`Диалог «Загрузить драфт» открылся бы в ${session.home.home}\n`));
    assert.deepEqual(await ids("booster"), before.last_boosters[0][0]);
    assert.equal((await options()).players, 8);
  });

  test("a sealed event goes straight to deck building with the whole pool", async () => {
    await page().keyboard.press("Escape");
    await page().waitForSelector("[data-testid=limited-setup]");
    await page().select("[data-testid=setup-variant]", "siled");
    await waitFor(async () => (await selects()).length === 6, 5000, "six selects");
    await page().click("[data-testid=setup-start]");
    await page().waitForSelector("[data-testid=limited-building]");
    const stored = await options();
    assert.equal(stored.step, 5);
    assert.equal((await ids("side")).length, stored.side.length);
    assert.ok(stored.side.length >= 36);
    // Sealed offers no other seats' decks and no tournament file; the learning mode scores the pool.
    await (await page().$("[data-testid=deck-selector] button")).click();
    assert.deepEqual(await page().$$eval("[data-testid=deck-selector] li", (l) => l.map((e) => e.textContent)), ["Моя колода"]);
    await (await page().$("[data-testid=deck-selector] button")).click();
    assert.equal(await page().$("[data-testid=save-tournament]"), null);
    assert.ok(await page().$("[data-testid=side].top-text-visible"));
    assert.deepEqual(await page().$$eval("header .entry", (e) => e.map((b) => b.textContent)), ["Новый турнир"]);
    // Without a replay "Новый турнир" asks first, a no-break space after each "не"; "no" keeps the deck.
    await (await page().$("header .entry")).click();
    const question = "Вопрос «»: Если не\u00a0закончил и не\u00a0сохранил колоду, повторить набор не\u00a0получится. Уверен, что готов завершить?";
    await waitFor(() => session.program.log().includes(question), 5000, "the question");
    assert.equal((await options()).step, 5);
  });

  test("Shift+click on the start saves a new tournament of the three chosen sets and plays it", async () => {
    const saved = files(session.home).saved;
    await page().keyboard.press("Escape");
    await page().waitForSelector("[data-testid=limited-setup]");
    await page().select("[data-testid=setup-variant]", "draft");
    await waitFor(async () => (await selects()).length === 4, 5000, "four selects");
    writeFileSync(saved, "");
    await page().keyboard.down("Shift");
    await page().click("[data-testid=setup-start]");
    await page().keyboard.up("Shift");
    await page().waitForSelector("[data-testid=booster] > [data-testid=card-tile]");
    const tournament = JSON.parse(readFileSync(saved, "utf8"));
    assert.equal(tournament.length, 3);
    assert.ok(tournament.every((round) => round.length === 8));
    assert.deepEqual(await ids("booster"), tournament[0][0]);
  });
});

// The deal table driven as a person does: from the deck builder's "Раздать колоду", clicks on the
// hand's lines and the placed cards, keys over a placed card, a drag between slots, a restart.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import path from "node:path";
import { buildDir, openSession, restart, waitFor } from "./harness.mjs";

const screenshotDir = path.join(buildDir, "e2e-screenshots");
const internal = { migrations: { version: "8.4.6" } };
// Fifteen cards: four of a type-1 card of cost 4, two type-5 cards, nine others.
const squad = [
  ..."10014 10014 10014 10014 10012 10029".split(" "),
  ..."10001 10002 10005 10008 10009 10010 10011 10013 10015".split(" "),
];
const twelve = Array.from({ length: 12 }, (_, i) => String(10001 + i));
const decks = [
  { name: "Отряд", cards: squad },
  { name: "Двенадцать", cards: twelve },
].map((d, i) => ({ id: `deck-id-${i}`, date: 1, tags: [], side: [], ...d }));

function writeStores(home) {
  const folder = path.join(home.config, "drakvency-next");
  mkdirSync(folder, { recursive: true });
  writeFileSync(path.join(folder, "user_decks.json"), JSON.stringify({ decks: { decks, tags: [] }, __internal__: internal }));
}

// Save dialogs answer with the squad picture's file.
const programEnv = (home) => ({ ZYRK_TEST_SAVE_FILE: path.join(home.home, "squad.jpg") });

describe("the deal table", () => {
  let session;
  const page = () => session.page;
  const hash = () => page().evaluate(() => location.hash);
  const handCopies = () =>
    page().$$eval("[data-testid=hand-lines] [data-testid=deck-line]", (ls) =>
      ls.reduce((sum, l) => sum + (Number(l.querySelector(".count").textContent.replace("x", "")) || 1), 0),
    );
  const slots = () =>
    page().$$eval("[data-testid=deal-slot]", (s) =>
      s.map((e) => {
        const tile = e.querySelector("[data-testid=card-tile]");
        return tile ? { id: tile.dataset.id, broken: tile.classList.contains("illegal"), tapped: tile.classList.contains("tapped") } : null;
      }),
    );
  const crystals = () => page().$$eval("[data-testid=crystals] .turn b", (b) => b.map((e) => Number(e.textContent)));
  // The deck list's tile, the deck builder, then its "Раздать колоду".
  const deal = async (name) => {
    await page().evaluate(() => (location.hash = "#/app/decks"));
    await page().waitForSelector("[data-testid=deck-grid] [data-testid=card-tile]");
    // The list may be drawn anew while we look: the tile is found and clicked again until the
    // deck's screen opens.
    await waitFor(async () => {
      if ((await hash()) !== "#/app/decks") return true;
      for (const tile of await page().$$("[data-testid=deck-grid] [data-testid=card-tile]")) {
        if ((await tile.$eval(".text", (e) => e.textContent).catch(() => "")) === name) {
          await tile.click().catch(() => {});
          break;
        }
      }
      return false;
    }, 10000, `the deck ${name} opened`);
    if ((await hash()) !== "#/app/deal") {
      await page().waitForSelector("[data-testid=deal-deck]");
      await page().click("[data-testid=deal-deck]");
    }
    await page().waitForSelector("[data-testid=deal-screen]");
    await waitFor(async () => (await page().$eval(".column .name", (e) => e.textContent)) === name, 5000, `the deal of ${name}`);
  };
  const place = async (id) => {
    const before = (await slots()).filter(Boolean).length;
    await page().click(`[data-testid=hand-lines] [data-testid=deck-line][data-id="${id}"]`);
    await waitFor(async () => (await slots()).filter(Boolean).length === before + 1, 5000, `${id} placed`);
  };

  before(async () => {
    session = await openSession({ prepare: writeStores, env: programEnv, waitForSelector: "[data-testid=card-tile]" });
    mkdirSync(screenshotDir, { recursive: true });
  });
  after(() => session?.close());

  test("a deck of twelve deals all twelve and leaves no rest", async () => {
    await deal("Двенадцать");
    assert.equal(await handCopies(), 12);
    await page().click("[data-testid=show-rest]");
    assert.equal((await page().$$("[data-testid=rest-lines] [data-testid=deck-line]")).length, 0);
    assert.equal((await slots()).length, 15);
    assert.deepEqual(await crystals(), [24, 22, 25, 23]);
  });

  test("mulligans: one costs a gold crystal, the twenty-fifth is refused", async () => {
    await deal("Отряд");
    assert.equal(await handCopies(), 15);
    await page().click("[data-testid=mulligan]");
    await waitFor(async () => (await crystals())[0] === 23, 5000, "one gold less");
    assert.deepEqual(await crystals(), [23, 22, 24, 23]);
    for (let i = 1; i < 25; i++) await page().click("[data-testid=mulligan]");
    await waitFor(async () => (await page().$eval(".mulligans", (e) => e.textContent)) === "Муллиганов: 24", 10000, "24 mulligans");
    await new Promise((r) => setTimeout(r, 300));
    assert.equal(await page().$eval(".mulligans", (e) => e.textContent), "Муллиганов: 24");
    await page().click("[data-testid=deal-anew]");
    await waitFor(async () => (await page().$eval(".mulligans", (e) => e.textContent)) === "Муллиганов: 0", 5000, "a new deal");
  });

  test("placing fills the first empty slot; a fourth copy and a second type-5 card break the rules", async () => {
    for (let i = 0; i < 4; i++) await place("10014");
    await place("10012");
    await place("10029");
    const field = await slots();
    assert.deepEqual(
      field.slice(0, 6).map((s) => [s.id, s.broken]),
      [["10014", false], ["10014", false], ["10014", false], ["10014", true], ["10012", false], ["10029", true]],
    );
    assert.equal(field[6], null);
    // Two elements cost a gold crystal; silver pays the ordinary cards until the 7 comes from gold.
    assert.deepEqual(await crystals(), [16, 0, 18, 0]);
    await page().click("[data-testid=stats-button]");
    await page().waitForSelector("[data-testid=squad-statistics] dt");
    assert.deepEqual(await page().$eval("[data-testid=squad-statistics] dl", (e) => [e.children[0].textContent, e.children[1].textContent]), [
      "В отряде карт:",
      "6",
    ]);
    await page().click("[data-testid=stats-button]");
    await page().mouse.move(5, 5);
    await page().screenshot({ path: path.join(screenshotDir, "deal-field.png") });
    // The squad picture, with the fourth card flipped.
    await (await page().$("[data-testid=deal-slot]:nth-child(4) [data-testid=card-tile]")).hover();
    await page().keyboard.press("f");
    await waitFor(() => page().$("[data-testid=deal-slot]:nth-child(4) .tapped, [data-testid=deal-slot]:nth-child(4) img[alt=Рубашка]"), 5000, "the flipped card");
    await page().click("[data-testid=squad-picture]");
    const file = path.join(session.home.home, "squad.jpg");
    await waitFor(() => existsSync(file) && readFileSync(file).length > 1000, 20000, "the squad picture");
    assert.deepEqual([...readFileSync(file).subarray(0, 2)], [0xff, 0xd8]);
    writeFileSync(path.join(screenshotDir, "deal-squad.jpg"), readFileSync(file));
    // Shift+click copies it: a PNG on the X clipboard and a console line, no notice.
    await page().keyboard.down("Shift");
    await page().click("[data-testid=squad-picture]");
    await page().keyboard.up("Shift");
    await waitFor(() => session.program.log().includes("Скриншот сохранён в буфер обмена"), 20000, "the copy logged");
    const targets = execFileSync("xclip", ["-o", "-selection", "clipboard", "-t", "TARGETS"], { env: { ...process.env, DISPLAY: session.display.display } });
    assert.match(targets.toString(), /image\/png/);
    assert.equal(await page().$$eval(".toast", (t) => t.filter((e) => e.textContent.includes("буфере обмена")).length), 0);
    // Ctrl+right click on a placed card marks it a favourite with the violet frame; again unmarks it.
    const placed = "[data-testid=deal-slot]:nth-child(1) [data-testid=card-tile]";
    const id = await page().$eval(placed, (e) => e.dataset.id);
    const favourites = async () => (await page().evaluate(() => window.hostApi.getData("featured")))[""] ?? [];
    const framed = () => page().$eval(placed, (e) => e.classList.contains("favourite"));
    const ctrlRight = async () => {
      await page().keyboard.down("Control");
      await page().click(placed, { button: "right" });
      await page().keyboard.up("Control");
    };
    await ctrlRight();
    await waitFor(async () => (await favourites()).includes(id) && (await framed()), 5000, "the favourite framed");
    await page().mouse.move(5, 5);
    await page().screenshot({ path: path.join(screenshotDir, "deal-favourite.png") });
    await ctrlRight();
    await waitFor(async () => !(await favourites()).includes(id) && !(await framed()), 5000, "unmarked");
    await (await page().$("[data-testid=deal-slot]:nth-child(4) [data-testid=card-tile]")).hover();
    await page().keyboard.press("f");
  });

  test("t over a placed card taps it; a click sends it back to the end of the hand", async () => {
    const tile = await page().$("[data-testid=deal-slot]:nth-child(5) [data-testid=card-tile]");
    await tile.hover();
    await page().keyboard.press("t");
    await waitFor(async () => (await slots())[4].tapped, 5000, "the tapped card");
    await tile.click();
    await waitFor(async () => (await slots())[4] === null, 5000, "the slot emptied");
    const lastLine = async () =>
      (await page().$$eval("[data-testid=hand-lines] [data-testid=deck-line]", (ls) => ls.map((l) => l.dataset.id))).at(-1);
    await waitFor(async () => (await lastLine()) === "10012", 5000, "the returned card last in the hand's own order");
    // The order button walks the five orders.
    const label = () => page().$eval("[data-testid=deal-order]", (e) => e.title);
    await page().click("[data-testid=deal-order]");
    await waitFor(async () => (await label()) === "по стоимости", 5000, "the cost order");
    for (let i = 0; i < 4; i++) await page().click("[data-testid=deal-order]");
    await waitFor(async () => (await label()) === "по порядку", 5000, "round to the deck's own order");
  });

  test("a placed card dragged onto an empty slot moves there, and the table survives a restart", async () => {
    const from = await (await page().$("[data-testid=deal-slot]:nth-child(1)")).boundingBox();
    const to = await (await page().$("[data-testid=deal-slot]:nth-child(10)")).boundingBox();
    await page().mouse.move(from.x + from.width / 2, from.y + from.height / 2);
    await page().mouse.down();
    await new Promise((r) => setTimeout(r, 500));
    for (let step = 1; step <= 6; step++) {
      await page().mouse.move(from.x + from.width / 2 + ((to.x - from.x) * step) / 6, from.y + from.height / 2 + ((to.y - from.y) * step) / 6);
    }
    await page().mouse.up();
    await waitFor(async () => (await slots())[9]?.id === "10014", 5000, "the swapped slots");
    assert.equal((await slots())[0], null);
    const field = await slots();

    await restart(session, programEnv(session.home));
    await deal("Отряд");
    assert.deepEqual(await slots(), field);
    await page().keyboard.press("Escape");
    await waitFor(async () => (await hash()) === "#/app/decks", 5000, "the deck list");
  });

  test("the narrow layout", async () => {
    await deal("Отряд");
    const cdp = await page().target().createCDPSession();
    await cdp.send("Emulation.setDeviceMetricsOverride", { width: 420, height: 860, deviceScaleFactor: 1, mobile: false });
    try {
      await waitFor(() => page().$("nav.bottom-bar"), 5000, "the narrow layout");
      await new Promise((r) => setTimeout(r, 500));
      await page().screenshot({ path: path.join(screenshotDir, "deal-narrow.png"), fullPage: true });
      assert.equal((await slots()).length, 15);
    } finally {
      await cdp.send("Emulation.clearDeviceMetricsOverride");
    }
  });
});

// The deal table driven as a person does: from the deck builder's "Раздать колоду", clicks on the
// hand's lines and the placed cards, keys over a placed card, a drag between slots, a restart, the
// viewer on the placed cards, the deck's tags, the tabletop file and the way to the deck builder.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import path from "node:path";
import { buildDir, openSession, restart, waitFor } from "./harness.mjs";

const names = new Map(JSON.parse(readFileSync(path.join(buildDir, "resources", "data.json"), "utf8")).map((c) => [c.id, c.name]));

const screenshotDir = path.join(buildDir, "e2e-screenshots");
const internal = { migrations: { version: "8.4.6" } };
// Fifteen cards: four of a type-1 card of cost 4, two type-5 cards, nine others.
const squad = [
  ..."10014 10014 10014 10014 10012 10029".split(" "),
  ..."10001 10002 10005 10008 10009 10010 10011 10013 10015".split(" "),
];
const twelve = Array.from({ length: 12 }, (_, i) => String(10001 + i));
const decks = [
  { name: "Отряд", cards: squad, side: ["10020", "10021"], tags: ["Констрактед"] },
  { name: "Двенадцать", cards: twelve },
].map((d, i) => ({ id: `deck-id-${i}`, date: 1, tags: [], side: [], ...d }));

function writeStores(home) {
  const folder = path.join(home.config, "drakvency-next");
  mkdirSync(folder, { recursive: true });
  const palette = ["Избранное", "Констрактед", "Фан"];
  writeFileSync(path.join(folder, "user_decks.json"), JSON.stringify({ decks: { decks, tags: palette }, __internal__: internal }));
}

// Save dialogs answer with one file: the squad picture, then the tabletop file.
const savedFile = (home) => path.join(home.home, "saved.file");
const programEnv = (home) => ({ ZYRK_TEST_SAVE_FILE: savedFile(home) });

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
    const file = savedFile(session.home);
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

  const viewer = "[data-testid=card-viewer]";
  const viewerClosed = () => waitFor(async () => !(await page().$(viewer)), 5000, "the viewer closed");
  const storedDeck = async (name) => (await page().evaluate(() => window.hostApi.getData("decks").decks)).find((d) => d.name === name);

  test("a right click on a placed card shows it in the viewer, which steps through the placed cards and moves nothing", async () => {
    await deal("Отряд");
    // Two more cards from the hand, of ids not yet on the field.
    for (let i = 0; i < 2; i++) {
      const onField = (await slots()).filter(Boolean).map((s) => s.id);
      const hand = await page().$$eval("[data-testid=hand-lines] [data-testid=deck-line]", (ls) => ls.map((l) => l.dataset.id));
      await place(hand.find((id) => !onField.includes(id)));
    }
    const field = await slots();
    const placed = field.filter(Boolean).map((s) => s.id);
    const at = field.findIndex((s) => s?.id === "10029");
    await page().click(`[data-testid=deal-slot]:nth-child(${at + 1}) [data-testid=card-tile]`, { button: "right" });
    await page().waitForSelector(`${viewer} .look-picture img`);
    const shown = () => page().$eval(`${viewer} .look-picture img`, (e) => e.alt);
    assert.equal(await shown(), names.get("10029"));
    // "»" steps on from the card's last place among the placed cards, "«" back from its first,
    // both wrapping round; the hand's cards are not in the list.
    let current = "10029";
    for (const [button, delta] of [["viewer-next", 1], ["viewer-next", 1], ["viewer-prev", -1], ["viewer-prev", -1], ["viewer-prev", -1]]) {
      const from = delta > 0 ? placed.lastIndexOf(current) : placed.indexOf(current);
      current = placed[(from + delta + placed.length) % placed.length];
      await page().click(`[data-testid=${button}]`);
      await waitFor(async () => (await shown()) === names.get(current), 5000, `the placed card ${current}`);
    }
    await page().keyboard.press("Escape");
    await viewerClosed();
    assert.equal(await hash(), "#/app/deal");
    assert.deepEqual(await slots(), field);
    const stored = (await page().evaluate(() => window.hostApi.getData("settings").deal_options.field)).map((id) => id ?? null);
    assert.deepEqual(stored, field.map((s) => s?.id ?? null));
  });

  test("the tag button shows the deck's tags; a tick adds one, Shift with a tick keeps only that one", async () => {
    await page().click("[aria-label='Теги колоды']");
    await page().waitForSelector(`${viewer} [role=dialog][aria-label='Отряд']`);
    const boxes = () =>
      page().$$eval(`${viewer} label.tag`, (ls) => ls.map((l) => [l.textContent.trim(), l.querySelector("input").checked]));
    assert.deepEqual(await boxes(), [["Избранное", false], ["Констрактед", true], ["Фан", false]]);
    await page().mouse.move(5, 5);
    await page().screenshot({ path: path.join(screenshotDir, "deal-tags.png") });

    const label = async (name) => (await page().$$(`xpath/.//*[@data-testid='card-viewer']//label[normalize-space(.)='${name}']`))[0];
    await (await label("Фан")).click();
    await waitFor(async () => (await storedDeck("Отряд")).tags.join() === "Констрактед,Фан", 5000, "the tag added");
    await waitFor(async () => (await boxes()).join() === "Избранное,false,Констрактед,true,Фан,true", 5000, "the box ticked");
    // Shift with a click on the tag's name, as on its box.
    await page().keyboard.down("Shift");
    await (await label("Избранное")).click();
    await page().keyboard.up("Shift");
    await waitFor(async () => (await storedDeck("Отряд")).tags.join() === "Избранное", 5000, "only that tag");
    await waitFor(async () => (await boxes()).join() === "Избранное,true,Констрактед,false,Фан,false", 5000, "one box ticked");
    assert.deepEqual((await storedDeck("Двенадцать")).tags, []);
    await page().keyboard.press("Escape");
    await viewerClosed();
    assert.equal(await hash(), "#/app/deal");
  });

  test("the tabletop button saves the main list as a constructed deck, without the side", async () => {
    const file = savedFile(session.home);
    writeFileSync(file, "");
    await page().click("[data-testid=deal-tabletop]");
    await waitFor(() => readFileSync(file, "utf8").length > 0, 10000, "the tabletop file");
    const object = JSON.parse(readFileSync(file, "utf8")).ObjectStates[0];
    assert.equal(object.Description, "Констрактед");
    assert.equal(object.LuaScript, "");
    const deck = await storedDeck("Отряд");
    assert.equal(deck.side.length, 2);
    assert.deepEqual(object.ContainedObjects.map((c) => c.Nickname).sort(), deck.cards.map((id) => names.get(id)).sort());
    assert.ok(object.ContainedObjects.every((c) => !c.Tags.includes("Side")));
    assert.equal(object.DeckIDs.length, deck.cards.length);
  });

  test("«Редактор колоды» opens the deck builder on the dealt deck", async () => {
    const [button] = await page().$$("xpath/.//button[normalize-space(text())='Редактор колоды']");
    await button.click();
    await page().waitForSelector("[data-testid=deck-builder]");
    assert.equal(await hash(), "#/app/deckbuilder");
    await waitFor(async () => (await page().$eval("[data-testid=deck-name]", (e) => e.value).catch(() => "")) === "Отряд", 5000, "the deck's name");
    const lines = await page().$$eval("[data-testid=main-lines] [data-testid=deck-line]", (ls) => ls.map((l) => l.dataset.id));
    assert.deepEqual([...new Set(lines)].sort(), [...new Set(squad)].sort());
    assert.equal(await page().$eval("[data-testid=main-count]", (e) => e.textContent), "15");
  });
});

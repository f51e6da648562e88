import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync, writeFileSync } from "node:fs";
import path from "node:path";
import { buildDir, openSession, waitFor } from "./harness.mjs";

const cards = JSON.parse(readFileSync(path.join(buildDir, "resources", "data.json"), "utf8"));
const nameOf = (id) => cards.find((card) => card.id === id).name;
const folded = (name) => name.replaceAll("ё", "е").replaceAll("Ё", "Е");

describe("deck files", () => {
  let session;

  before(async () => {
    session = await openSession({
      env: (home) => ({
        ZYRK_TEST_OPEN_FILE: path.join(home.home, "Турнир.txt"),
        ZYRK_TEST_SAVE_FILE: path.join(home.home, "saved.txt"),
      }),
      waitForSelector: "[data-testid=card-count]",
    });
  });
  after(() => session?.close());

  test("a text file becomes an imported deck at the front, and the deck saves back as text", async () => {
    const { page, home } = session;
    const call = (method, ...args) => page.evaluate((m, a) => window.hostCall(m, ...a), method, args);
    writeFileSync(path.join(home.home, "Турнир.txt"), `2 ${nameOf("10001")}\r\n---side---\r\n1 10005\r\n`);
    assert.equal(await call("Decks.LoadFile"), true);
    await waitFor(() => page.evaluate(() => window.hostApi.getData("decks").decks.length === 1), 5000, "the new deck");
    const deck = await page.evaluate(() => window.hostApi.getData("decks").decks[0]);
    assert.equal(deck.name, "Турнир");  // no "#" line: the file name
    assert.deepEqual(deck.cards, ["10001", "10001"]);
    assert.deepEqual(deck.side, ["10005"]);
    assert.deepEqual(deck.tags, ["Импорт"]);
    assert.match(deck.id, /^[0-9a-f-]{36}$/);

    assert.equal(await call("Decks.SaveText", 0), true);
    assert.equal(
      readFileSync(path.join(home.home, "saved.txt"), "utf8"),
      `#Турнир\n2 ${folded(nameOf("10001"))}\n---side---\n1 ${folded(nameOf("10005"))}`,
    );
  });
});

import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync, writeFileSync } from "node:fs";
import path from "node:path";
import { openSession, waitFor } from "./harness.mjs";

describe("collection operations through the bridge", () => {
  let session;

  before(async () => {
    session = await openSession({
      env: (home) => ({
        ZYRK_TEST_CONFIRM: "1",
        ZYRK_TEST_SAVE_FILE: path.join(home.home, "saved.txt"),
        ZYRK_TEST_OPEN_FILE: path.join(home.home, "to-open.vlkc"),
      }),
      waitForSelector: "[data-testid=card-count]",
    });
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

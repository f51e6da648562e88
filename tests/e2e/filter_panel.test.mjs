// The encyclopedia's filter panel driven as a person does: clicks on the check boxes' labels, the
// sort radios (a second click flips the direction), a section's values, "Сбросить фильтры" and
// the size slider by the keyboard; what the options then hold and what the grid shows is read.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { openSession, waitFor } from "./harness.mjs";

describe("the filter panel", () => {
  let session;
  const page = () => session.page;
  const options = () => page().evaluate(() => window.hostApi.getData("settings").collection_options ?? {});
  const label = async (text) => {
    const [found] = await page().$$(`xpath/.//*[@data-testid='filter-panel']//label[normalize-space(.)='${text}']`);
    assert.ok(found, `the label ${text}`);
    return found;
  };

  before(async () => {
    session = await openSession({ waitForSelector: "[data-testid=card-tile]" });
  });
  after(() => session?.close());

  test("each check box turns its option on and off by a click on its label, and the grid shows it", async () => {
    // One card owned, priced and marked a favourite: every option then changes what is shown.
    const [owned] = await page().$$eval("[data-testid=card-tile]", (tiles) => tiles.map((t) => t.dataset.id));
    await page().evaluate(async (id) => {
      await window.hostCall("Collection.SetTotal", id, "2");
      await window.hostCall("Collection.SetPrice", id, "50");
      await window.hostCall("Collection.ToggleFavourite", id);
    }, owned);
    // What a person sees: how many cards the list holds and what the first tiles carry.
    const seen = () =>
      page().evaluate(async () => {
        const tiles = [...document.querySelectorAll("[data-testid=card-tile]")];
        return {
          shown: (await window.hostCall("Filters.Shown", "collection_options")).ids.length,
          counters: tiles.filter((t) => t.querySelector(".counter")).length,
          prices: tiles.filter((t) => /руб/.test(t.querySelector(".top")?.textContent ?? "")).length,
          grey: tiles.filter((t) => t.classList.contains("grey")).length,
        };
      });
    await page().click("[data-testid=section-display] summary");
    const start = await seen();
    assert.ok(start.shown > 1);
    const flags = [
      ["Избранное", "featuredOnly", (now) => now.shown === 1],
      ["В наличии", "showSelected", (now) => now.shown === 1],
      ["Суммарно", "onlyBase", (now) => now.shown !== start.shown],
      ["Только с ценой", "onlyWithCost", (now) => now.shown === 1],
      ["Гасить лишнее", "dimAbsent", (now) => now.grey !== start.grey],
      ["Количество", "showCount", (now) => now.counters !== start.counters],
      ["Цена", "showPrice", (now) => now.prices !== start.prices],
      ["Обратный фильтр", "filterNot", (now) => now.shown === 0],
    ];
    for (const [text, member, shows] of flags) {
      const before = !!(await options())[member];
      await (await label(text)).click();
      await waitFor(async () => !!(await options())[member] === !before && shows(await seen()), 5000, `${text} turned and shown`);
      await (await label(text)).click();
      await waitFor(async () => !!(await options())[member] === before, 5000, `${text} back`);
      await waitFor(async () => JSON.stringify(await seen()) === JSON.stringify(start), 5000, `the grid as before ${text}`);
    }
  });

  test("a sort radio orders by its key; a second click flips the arrow", async () => {
    const text = async () => page().$eval("[data-testid=filter-panel] .order.current", (e) => e.textContent.trim()).catch(() => "");
    await (await label("По стоимости")).click();
    await waitFor(async () => (await text()).startsWith("По стоимости"), 5000, "by cost");
    const chosen = (await options()).sortOrder;
    const ascending = (await options()).sortAsc;
    assert.match(await text(), /^По стоимости\u00a0\u00a0[↓↑]$/);
    await (await page().$("[data-testid=filter-panel] .order.current")).click();
    await waitFor(async () => (await options()).sortAsc !== ascending, 5000, "the direction flipped");
    assert.equal((await options()).sortOrder, chosen);
    assert.notEqual(await text(), `По стоимости\u00a0\u00a0${ascending === 1 ? "↓" : "↑"}`);
  });

  test("a value of a section narrows the grid; «Сбросить фильтры» clears it", async () => {
    await page().click("[data-testid=section-sets] summary");
    const first = await page().waitForSelector("[data-testid=section-sets] .values label");
    const setName = await first.evaluate((e) => e.textContent.trim());
    // The grid draws only the rows in view: the count of shown cards is read from the host.
    const shownCount = async () => (await page().evaluate(() => window.hostCall("Filters.Shown", "collection_options"))).ids.length;
    const all = await shownCount();
    await first.click();
    await page().waitForSelector("[data-testid=section-sets] .chosen");
    assert.equal(await page().$eval("[data-testid=section-sets] .chosen", (e) => e.textContent), "1");
    await waitFor(async () => (await shownCount()) < all, 5000, `only ${setName}`);
    await (await page().$("xpath/.//*[@data-testid='filter-panel']//button[normalize-space(text())='Сбросить фильтры']")).click();
    await waitFor(async () => !(await page().$("[data-testid=section-sets] .chosen")) && (await shownCount()) === all, 5000, "the section cleared");
  });

  test("the size slider moves by the arrow keys", async () => {
    const size = Number((await options()).cardSize ?? 160);
    await page().focus("[data-testid=section-display] input[type=range]");
    await page().keyboard.press("ArrowRight");
    await waitFor(async () => Number((await options()).cardSize) === size + 10, 5000, "ten pixels larger");
  });
});

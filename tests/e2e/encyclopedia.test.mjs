import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { existsSync, mkdirSync, readFileSync } from "node:fs";
import path from "node:path";
import { buildDir, openSession, screenshot, screenshotDir, waitFor } from "./harness.mjs";

const tile = (id) => `[data-testid=card-tile][data-id="${id}"]`;

describe("encyclopedia", () => {
  let session;
  let startedAt;

  before(async () => {
    startedAt = Date.now();
    session = await openSession({
      env: (home) => ({ ZYRK_TEST_SAVE_FILE: path.join(home.home, "коллекция.vlkc") }),
      waitForSelector: "[data-testid=card-tile]",
    });
  });
  after(async () => {
    await session?.close();
  });

  const page = () => session.page;
  const call = (method, ...args) => page().evaluate((m, a) => window.hostCall(m, ...a), method, args);
  const collection = () => page().evaluate(() => window.hostApi.getData("cards"));
  const options = () => page().evaluate(() => window.hostApi.getData("settings").collection_options);
  const firstIds = (n) => page().$$eval("[data-testid=card-tile]", (tiles, n) => tiles.slice(0, n).map((t) => t.dataset.id), n);
  const totalOf = async (id) => (await collection())[id]?.count?.[""] ?? 0;

  test("the first tiles appear soon after start", async () => {
    const mark = await page().evaluate(() => {
      const entry = performance.getEntriesByName("first-tiles")[0];
      return entry ? performance.timeOrigin + entry.startTime : null;
    });
    assert.ok(mark, "the first-tiles mark");
    assert.ok(mark > startedAt);
    // Only the rows in view and a few more are built; the page is as tall as the whole list.
    const records = await page().evaluate(() => window.hostApi.getCards().length);
    const built = await page().$$eval("[data-testid=card-tile]", (t) => t.length);
    assert.ok(built > 0 && built < records / 10, `${built} of ${records} tiles built`);
    const grid = await page().$eval("[data-testid=card-grid]", (g) => {
      const columns = getComputedStyle(g).gridTemplateColumns.split(" ").length;
      const [first, below] = [g.children[0], g.children[columns]].map((e) => e.getBoundingClientRect());
      return { columns, pitch: below.top - first.top, height: g.getBoundingClientRect().height };
    });
    const rows = Math.ceil(records / grid.columns);
    assert.ok(Math.abs(grid.height - rows * grid.pitch) < grid.pitch, JSON.stringify({ ...grid, rows }));
    screenshot(session.display.display, "encyclopedia");
  });

  test("tiles are built as the wheel reaches them, keep their places, and show pictures scaled to the column", async () => {
    // A tile's picture: the address asked for, and the width of the pixels it holds once drawn.
    const pictures = () =>
      page().$$eval("[data-testid=card-grid] [data-testid=card-tile]", (tiles) =>
        tiles.map((t) => {
          const canvas = t.querySelector("canvas");
          const width = canvas?.hasAttribute("data-drawn") ? canvas.width : 0;
          return { id: t.dataset.id, src: canvas?.dataset.src ?? null, width, drawn: canvas?.clientWidth ?? 0 };
        }),
      );
    const ids = await page().evaluate(() => window.hostApi.getCards().map((c) => c.id));
    let shown = await pictures();
    await waitFor(async () => (shown = await pictures())[0].width > 0, 10000, "the first picture");
    // The scaled width is about the drawn one: the column's, rounded up to a step of 40 pixels;
    // the picture is decoded at the drawn width itself.
    const asked = Number(shown[0].src.match(/\?w=(\d+)$/)?.[1]);
    assert.ok(asked >= shown[0].drawn && asked < shown[0].drawn + 80 && asked < 496, JSON.stringify(shown[0]));
    assert.ok(Math.abs(shown[0].width - shown[0].drawn) <= 1, JSON.stringify(shown[0]));
    const drawnWidth = shown[0].width;
    assert.equal(await page().$(tile(ids.at(-1))), null, "the last tile is not built yet");

    // The wheel down to the end, a notch at a time: every tile built on the way stands where it
    // stood in the page when first seen, and the last tiles get their pictures.
    const places = () =>
      page().$$eval("[data-testid=card-tile]", (tiles) => tiles.map((t) => [t.dataset.id, t.getBoundingClientRect().top + scrollY]));
    const seen = new Map();
    const moved = [];
    const grid = await (await page().$("[data-testid=card-grid]")).boundingBox();
    await page().mouse.move(grid.x + grid.width / 2, 400);
    for (let notch = 0; notch < 40; notch++) {
      await page().mouse.wheel({ deltaY: 240 });
      await new Promise((r) => setTimeout(r, 60));
      for (const [id, top] of await places()) {
        if (seen.has(id) && Math.abs(seen.get(id) - top) > 0.01) moved.push([id, seen.get(id), top]);
        seen.set(id, top);
      }
    }
    assert.deepEqual(moved.slice(0, 5), [], "tiles moved while the page scrolled");
    assert.equal(await page().$(tile(ids[0])), null, "the first tile is taken down far from the view");
    await waitFor(
      async () => {
        await page().mouse.wheel({ deltaY: 20000 });
        return page().evaluate(() => innerHeight + scrollY >= document.documentElement.scrollHeight - 2);
      },
      30000,
      "the end of the grid",
    );
    await waitFor(async () => (shown = await pictures()).at(-1)?.id === ids.at(-1) && shown.at(-1).width === drawnWidth, 10000, "the last picture");
    // The last tile sits in the last row, at the bottom of the grid.
    const [lastTile, gridBox] = await Promise.all([
      page().$eval(tile(ids.at(-1)), (t) => t.getBoundingClientRect().bottom),
      page().$eval("[data-testid=card-grid]", (g) => g.getBoundingClientRect().bottom - parseFloat(getComputedStyle(g).paddingBottom)),
    ]);
    assert.ok(Math.abs(lastTile - gridBox) < 1, `${lastTile} against ${gridBox}`);
    await page().keyboard.press("Home");
    await waitFor(async () => (await pictures())[0]?.id === ids[0] && (await pictures())[0].width === drawnWidth, 10000, "the first picture again");

    // The viewer shows the whole picture.
    await page().click("[data-testid=card-grid] [data-testid=card-tile]", { button: "right" });
    await page().waitForSelector("[data-testid=card-viewer] img");
    await waitFor(() => page().$eval("[data-testid=card-viewer] img", (i) => i.naturalWidth === 496), 10000, "the whole picture");
    await page().keyboard.press("Escape");
    await waitFor(async () => !(await page().$("[data-testid=card-viewer]")), 5000, "the viewer closed");
  });

  test("tiles made taller by a display option stand where the whole list would put them", async () => {
    // Each built tile's top against its row in the shown list, from the grid's top and the row pitch.
    const misplaced = async () => {
      const ids = (await call("Filters.Shown", "collection_options")).ids;
      return page().$eval(
        "[data-testid=card-grid]",
        (g, ids) => {
          const style = getComputedStyle(g);
          const columns = style.gridTemplateColumns.split(" ").length;
          const tiles = [...g.querySelectorAll("[data-testid=card-tile]")];
          const pitch = tiles[columns].getBoundingClientRect().top - tiles[0].getBoundingClientRect().top;
          const top = g.getBoundingClientRect().top + parseFloat(style.paddingTop);
          return tiles
            .map((t) => [t.dataset.id, t.getBoundingClientRect().top - top - Math.floor(ids.indexOf(t.dataset.id) / columns) * pitch])
            .filter(([, off]) => Math.abs(off) > 0.5);
        },
        ids,
      );
    };
    const grid = await (await page().$("[data-testid=card-grid]")).boundingBox();
    await page().mouse.move(grid.x + grid.width / 2, 400);
    for (let notch = 0; notch < 20; notch++) await page().mouse.wheel({ deltaY: 480 });
    await new Promise((r) => setTimeout(r, 500));
    assert.deepEqual((await misplaced()).slice(0, 3), []);

    await page().click("[data-testid=section-display] summary");
    const price = await page().waitForSelector("xpath/.//*[@data-testid='section-display']//label[contains(., 'Цена')]");
    const before = await page().$eval("[data-testid=card-tile]", (t) => t.getBoundingClientRect().height);
    await price.click();
    await waitFor(async () => (await page().$eval("[data-testid=card-tile]", (t) => t.getBoundingClientRect().height)) > before, 5000, "taller tiles");
    await new Promise((r) => setTimeout(r, 500));
    assert.deepEqual((await misplaced()).slice(0, 3), []);
    await price.click();
    await page().click("[data-testid=section-display] summary");
    await page().keyboard.press("Home");
    const [first] = (await call("Filters.Shown", "collection_options")).ids;
    await waitFor(() => page().$eval("[data-testid=card-tile]", (t, id) => t.dataset.id === id && scrollY === 0, first), 5000, "the top again");
  });

  test("a click adds a copy in simple mode and opens the viewer in detailed mode", async () => {
    const [id] = await firstIds(1);
    await page().click(tile(id));
    await waitFor(async () => (await totalOf(id)) === 1, 5000, "one copy");
    await waitFor(() => page().$eval(`${tile(id)} .count`, (e) => e.textContent === "1"), 5000, "the counter");

    await call("Filters.Set", "collection_options", "proMode", true);
    await waitFor(async () => (await options()).proMode === true, 5000, "detailed mode");
    await page().click(tile(id));
    await page().waitForSelector("[data-testid=card-viewer]");
    assert.equal(await totalOf(id), 1);
    await new Promise((r) => setTimeout(r, 500));
    screenshot(session.display.display, "viewer-detailed");
    await page().keyboard.press("Escape");
    await waitFor(async () => !(await page().$("[data-testid=card-viewer]")), 5000, "the viewer closed");
    await call("Filters.Set", "collection_options", "proMode", false);
  });

  test("a digit over a tile sets the total; Shift+wheel stops at 300", async () => {
    const [, id] = await firstIds(2);
    const box = await (await page().$(tile(id))).boundingBox();
    await page().mouse.move(box.x + box.width / 2, box.y + box.height / 3);
    await page().keyboard.press("3");
    await waitFor(async () => (await totalOf(id)) === 3, 5000, "total 3");

    await call("Filters.Set", "collection_options", "cardSize", 300);
    await waitFor(async () => (await options()).cardSize === 300, 5000, "size 300");
    await page().keyboard.down("Shift");
    await page().mouse.wheel({ deltaY: -120 });
    await page().keyboard.up("Shift");
    await new Promise((r) => setTimeout(r, 300));
    assert.equal((await options()).cardSize, 300);
    await page().keyboard.down("Shift");
    await page().mouse.wheel({ deltaY: 120 });
    await page().keyboard.up("Shift");
    await waitFor(async () => (await options()).cardSize === 290, 5000, "size 290");
    await call("Filters.Set", "collection_options", "cardSize", 160);
  });

  test("the viewer steps round the list and its editor changes the collection", async () => {
    const ids = await page().evaluate(() => window.hostApi.getCards().map((c) => c.id));
    const last = ids[ids.length - 1];
    await page().keyboard.press("End");
    await page().waitForSelector(tile(last));
    await page().click(tile(last), { button: "right" });
    await page().waitForSelector("[data-testid=viewer-next]");
    await page().click("[data-testid=viewer-next]");
    const firstName = await page().evaluate((id) => window.hostApi.getCards().find((c) => c.id === id).name, ids[0]);
    await waitFor(() => page().$eval("[data-testid=viewer-name]", (e, n) => e.textContent === n, firstName), 5000, "wrapped to the first");

    const field = await page().$("[data-testid=total]");
    await field.click({ clickCount: 3 });
    await field.type("5");
    await waitFor(async () => (await totalOf(ids[0])) === 5, 5000, "total 5");
    await new Promise((r) => setTimeout(r, 500));
    screenshot(session.display.display, "viewer-simple");
    await page().keyboard.press("Escape");
    await waitFor(async () => !(await page().$("[data-testid=card-viewer]")), 5000, "the viewer closed");
    await page().keyboard.press("Home");
    await page().waitForSelector(tile(ids[0]));
    await waitFor(() => page().$eval(`${tile(ids[0])} .count`, (e) => e.textContent === "5"), 5000, "the tile shows 5");
  });

  test("the viewer's editor: print-run and own-variant boxes, the price, «Подробный режим» and its table, and «✓»", async () => {
    const id = "10012"; // two print runs
    const constants = JSON.parse(readFileSync(path.join(buildDir, "resources", "const.json"), "utf8"));
    const own = constants.user_alternatives[0];
    const entry = async () => (await collection())[id] ?? {};
    const stored = () => JSON.parse(readFileSync(path.join(session.home.config, "drakvency-next", "user_cards.json"), "utf8")).cards[id] ?? {};
    const viewerLabel = async (text) => {
      const [found] = await page().$$(`xpath/.//*[@data-testid='collection-editor']//label[normalize-space(.)='${text}']`);
      assert.ok(found, `the label ${text}`);
      return found;
    };
    const typeInto = async (selector, text) => {
      await page().click(selector, { clickCount: 3 });
      await page().keyboard.type(text);
    };
    await page().click("[data-testid=search]", { clickCount: 3 });
    await page().keyboard.type("Сторож");
    await waitFor(async () => (await options()).searchQuery === "Сторож", 5000, "the stored query");
    // The grid is redrawn once the narrowed list arrives: the click is tried again until the
    // viewer shows the card.
    const viewerName = () => page().$eval("[data-testid=viewer-name]", (e) => e.textContent).catch(() => "");
    await waitFor(async () => {
      if (await page().$("[data-testid=card-viewer]")) {
        if ((await viewerName()) === "Сторож") return true;
        await page().keyboard.press("Escape");
        return false;
      }
      const target = await page().$(tile(id));
      if (target) await target.click({ button: "right" }).catch(() => {});
      return false;
    }, 10000, "the viewer on the card");
    await page().waitForSelector("[data-testid=collection-editor]");

    // Simple mode: a ticked box adds one copy of its variant, an unticked one takes its copies off.
    const second = await viewerLabel("1 тираж");
    assert.equal(await second.evaluate((e) => e.title), "Второй тираж: светлая рамка");
    await second.click();
    await waitFor(async () => (await entry()).count?.t1 === 1 && (await entry()).count[""] === 1, 5000, "the second print run ticked");
    await (await viewerLabel(constants.alternatives[own])).click();
    await waitFor(async () => (await entry()).count?.[own] === 1 && (await entry()).count[""] === 2, 5000, "an own variant ticked");
    await (await viewerLabel("1 тираж")).click();
    await waitFor(async () => !("t1" in (await entry()).count) && (await entry()).count[""] === 1, 5000, "the print run unticked");
    await typeInto("[data-testid=price]", "150");
    await waitFor(async () => (await entry()).costs?.[""] === 150, 5000, "the price");
    assert.ok(await page().$("[data-testid=card-viewer]"), "clicks on the editor's labels keep the viewer open");

    // Detailed mode: one row per variant and the read-only total, the total follows the variants.
    const [detailed] = await page().$$("xpath/.//*[@data-testid='collection-editor']//button[normalize-space(.)='Подробный режим']");
    await detailed.click();
    await waitFor(async () => (await options()).proMode === true, 5000, "detailed mode stored");
    const table = await page().waitForSelector("[data-testid=collection-editor] table");
    assert.deepEqual(await table.$$eval("th", (h) => h.map((e) => e.textContent)), ["Тип", "Кол-во", "Цена"]);
    const rows = await table.$$eval("tbody tr", (r) => r.map((e) => [e.cells[0].textContent, e.querySelectorAll("input[readonly]").length]));
    const labels = ["t0", "t1", ...constants.user_alternatives, ""].map((key) => [constants.alternatives[key], key === "" ? 2 : 0]);
    assert.deepEqual(rows, labels);
    await typeInto("[data-testid=count-t0]", "3");
    await waitFor(async () => (await entry()).count?.t0 === 3 && (await entry()).count[""] === 4, 5000, "the total is the sum of the variants");
    const priceOf = (key) => `xpath/.//*[@data-testid='count-${key}']/ancestor::tr/td[3]/input`;
    for (const [key, price] of [["t0", "80"], ["t1", "60"]]) {
      const [field] = await page().$$(priceOf(key));
      await field.click({ clickCount: 3 });
      await page().keyboard.type(price);
    }
    await waitFor(async () => (await entry()).costs?.t1 === 60 && (await entry()).costs[""] === 60, 5000, "the lowest variant price");
    assert.equal(await page().$eval("[data-testid=collection-editor] tr.total td:nth-child(2) input", (e) => e.value), "4");
    await page().screenshot({ path: path.join(screenshotDir, "viewer-detailed-table.png") });
    const [simple] = await page().$$("xpath/.//*[@data-testid='collection-editor']//button[normalize-space(.)='Простой режим']");
    await simple.click();
    await waitFor(async () => (await options()).proMode === false, 5000, "simple mode stored");
    assert.equal(await page().$eval("[data-testid=total]", (e) => e.value), "4");
    await waitFor(() => stored().count?.[""] === 4 && stored().costs?.[""] === 60, 5000, "the collection file");

    // «✓» marks the shown card a favourite with the violet frame and unmarks it again.
    const isFavourite = () => page().evaluate((id) => window.hostApi.getData("featured")?.[""]?.includes(id) ?? false, id);
    await page().click("[data-testid=card-viewer] .favourite-toggle");
    await waitFor(isFavourite, 5000, "a favourite");
    await page().waitForSelector("[data-testid=card-viewer] .card.favourite .favourite-toggle.on");
    await page().click("[data-testid=card-viewer] .favourite-toggle");
    await waitFor(async () => !(await isFavourite()), 5000, "no favourite");
    assert.equal(await page().$("[data-testid=card-viewer] .card.favourite"), null);
    await page().keyboard.press("Escape");
    await waitFor(async () => !(await page().$("[data-testid=card-viewer]")), 5000, "the viewer closed");
    await page().click("[data-testid=search]", { clickCount: 3 });
    await page().keyboard.press("Backspace");
    await waitFor(async () => (await options()).searchQuery === "", 5000, "the emptied query");
  });

  test("a typed search narrows the grid after the debounce, Escape clears it", async () => {
    const records = await page().evaluate(() => window.hostApi.getCards().length);
    const built = () => page().$$eval("[data-testid=card-tile]", (t) => t.map((e) => e.dataset.id));
    const first = await built();
    const name = await page().evaluate(() => window.hostApi.getCards()[0].name);
    const word = name.split(" ")[0];
    await page().click("[data-testid=search]");
    await page().keyboard.type(word);
    await waitFor(async () => (await options()).searchQuery === word, 5000, "the stored query");
    const shownIds = await waitFor(async () => {
      const shown = (await call("Filters.Shown", "collection_options")).ids;
      return shown.length < records && shown;
    }, 5000, "a narrower list");
    // The grid shows the narrowed list from its start, all of it when it fits.
    assert.ok(shownIds.length > 0);
    await waitFor(async () => (await built())[0] === shownIds[0], 5000, "the narrowed grid");
    const narrowed = await built();
    assert.deepEqual(narrowed, shownIds.slice(0, narrowed.length));
    if (shownIds.length <= first.length) assert.equal(narrowed.length, shownIds.length);
    assert.equal(await page().$eval("[data-testid=header-search]", (e) => e.value), word);
    // The count of the narrowed list stands above the grid.
    const found = () => page().$eval("[data-testid=found]", (e) => e.textContent).catch(() => null);
    await waitFor(async () => (await found()) === `Найдено: ${shownIds.length}`, 5000, "the found count");

    await page().$eval("[data-testid=search]", (e) => e.select());
    await page().keyboard.press("Backspace");
    await waitFor(async () => (await options()).searchQuery === "", 5000, "the emptied query");
    await page().keyboard.type(word);
    await waitFor(async () => (await options()).searchQuery === word, 5000, "the query again");

    // Escape closes an open viewer and leaves the search alone; the next one clears it.
    await page().click(tile(shownIds[0]), { button: "right" });
    await page().waitForSelector("[data-testid=card-viewer]");
    await page().keyboard.press("Escape");
    await waitFor(async () => !(await page().$("[data-testid=card-viewer]")), 5000, "the viewer closed");
    await new Promise((r) => setTimeout(r, 400));
    assert.equal((await options()).searchQuery, word);
    await page().keyboard.press("Escape");
    await waitFor(async () => (await options()).searchQuery === "", 5000, "the cleared query");
    await waitFor(async () => JSON.stringify(await built()) === JSON.stringify(first), 5000, "the whole list again");
    assert.equal(await found(), null, "no count over the whole list");
  });

  test("the filter panel with every section unfolded, and the narrow layout", async () => {
    await page().evaluate(() => scrollTo(0, 0));
    for (const section of ["collection", "alts", "sets", "rarities", "colors", "creature_types"])
      await call("Filters.Fold", "collection_options", section, true);
    await page().$eval("[data-testid=section-display]", (e) => (e.open = true));
    await new Promise((r) => setTimeout(r, 500));
    mkdirSync(screenshotDir, { recursive: true });
    // The panel scrolls on its own: one picture per screenful of it.
    const box = await (await page().$(".left")).boundingBox();
    const height = await page().$eval(".left", (e) => e.scrollHeight);
    for (let part = 0; part * box.height < height; part++) {
      await page().$eval(".left", (e, top) => (e.scrollTop = top), part * box.height);
      await new Promise((r) => setTimeout(r, 200));
      await page().screenshot({ path: path.join(screenshotDir, `filter-panel-${part + 1}.png`), clip: box, captureBeyondViewport: false });
    }
    await page().$eval(".left", (e) => (e.scrollTop = 0));
    const cdp = await page().target().createCDPSession();
    await cdp.send("Emulation.setDeviceMetricsOverride", { width: 420, height: 860, deviceScaleFactor: 1, mobile: false });
    await waitFor(() => page().$("nav.bottom-bar"), 5000, "the narrow layout");
    await new Promise((r) => setTimeout(r, 1000));
    await page().screenshot({ path: path.join(screenshotDir, "encyclopedia-narrow.png") });
    const rendered = await page().$$eval("[data-testid=card-tile]", (t) => t.length);
    const total = await page().evaluate(() => window.hostApi.getCards().length);
    assert.ok(rendered < total, `only the rows in view are rendered: ${rendered}`);
    await cdp.send("Emulation.clearDeviceMetricsOverride");
    await waitFor(async () => !(await page().$("nav.bottom-bar")), 5000, "the wide layout again");
    if (!(await page().$("[data-testid=filter-panel]"))) await page().click("[data-testid=filter-button]");
    await page().waitForSelector("[data-testid=filter-panel]");
  });

  test("routes, popups and back", async () => {
    await page().evaluate(() => (location.hash = "#/app/decks/"));
    await waitFor(() => page().$eval("[data-testid=header-title]", (e) => e.textContent === "Колоды"), 5000, "deck list");
    await page().evaluate(() => (location.hash = "#/"));
    await waitFor(() => page().$("[data-testid=card-tile]"), 5000, "the grid again");

    // Back with a popup open closes it and keeps the screen.
    await page().click("[data-testid=menu-button]");
    await page().waitForSelector("[data-testid=main-menu]");
    await page().evaluate(() => history.back());
    await waitFor(async () => !(await page().$("[data-testid=main-menu]")), 5000, "the menu closed");
    assert.equal(await page().evaluate(() => location.hash), "#/");

    // A route change closes the viewer.
    const [id] = await firstIds(1);
    await page().click(tile(id), { button: "right" });
    await page().waitForSelector("[data-testid=card-viewer]");
    await page().evaluate(() => (location.hash = "#/app/draft"));
    await waitFor(async () => !(await page().$("[data-testid=card-viewer]")), 5000, "the viewer closed");
    await page().evaluate(() => (location.hash = "#/"));
  });

  test("the menu's collection save writes the file", async () => {
    await page().waitForSelector("[data-testid=menu-button]");
    await page().click("[data-testid=menu-button]");
    const [button] = await page().$$("xpath/.//button[contains(., 'Сохранить коллекцию')]");
    await button.click();
    const file = path.join(session.home.home, "коллекция.vlkc");
    await waitFor(() => existsSync(file), 5000, "the saved file");
    assert.match(readFileSync(file, "utf8"), /\S/);
  });
});

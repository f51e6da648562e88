import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, readFileSync } from "node:fs";
import path from "node:path";
import { expectedRecordCount, launch, openSession, programWindows, screenshot, waitFor, waitForExit } from "./harness.mjs";

describe("start-up and main window", () => {
  let session, display, home, page;

  before(async () => {
    session = await openSession({
      args: ["--flag", "drakvelzyrk://deck?first", "drakvelzyrk://deck?second"],
      waitForSelector: "[data-testid=card-count]",
    });
    ({ display, home, page } = session);
  });

  after(() => session?.close());

  test("the window has its title and size, and the page shows every expanded card record", async () => {
    const windows = programWindows(display.display);
    assert.equal(windows.length, 1);
    assert.equal(windows[0].width, 1400);
    assert.equal(windows[0].height, 1000);
    assert.equal(await page.title(), "ККИ Drakvel Zyrk");

    const records = await page.$eval("[data-testid=card-count] strong", (e) => Number(e.textContent));
    assert.equal(records, expectedRecordCount());
    assert.ok(records > 1769, "alternate arts are records of their own");
    const sets = await page.$eval("[data-testid=set-count] strong", (e) => Number(e.textContent));
    assert.equal(sets, 11);

    const background = await page.evaluate(() => getComputedStyle(document.body).backgroundColor);
    assert.equal(background, "rgb(42, 49, 64)");
    screenshot(display.display, "startup");
  });

  test("only the first deep link of the command line reaches the page, once", async () => {
    const links = await page.evaluate(() => window.zyrkDeepLinks);
    assert.deepEqual(links, ["drakvelzyrk://deck?first"]);
  });

  test("a card picture is served from the installed pictures, scaled for grids, and a path escape is refused", async () => {
    const result = await page.evaluate(async () => {
      const load = (url) =>
        new Promise((resolve) => {
          const xhr = new XMLHttpRequest();
          xhr.open("GET", url);
          xhr.onload = () => resolve({ status: xhr.status, type: xhr.getResponseHeader("content-type"), size: xhr.response?.length ?? 0 });
          xhr.onerror = () => resolve({ status: "error" });
          xhr.send();
        });
      const width = (url) =>
        new Promise((resolve) => {
          const image = new Image();
          image.onload = () => resolve(image.naturalWidth);
          image.onerror = () => resolve(0);
          image.src = url;
        });
      return {
        // Grid widths come scaled; any other width, the picture itself.
        widths: [
          await width("/assets/cards/10/2.jpg"),
          await width("/assets/cards/10/2.jpg?w=240"),
          await width("/assets/cards/10/2.jpg?w=80"),
          await width("/assets/cards/10/2.jpg?w=100"),
          await width("/assets/cards/10/2.jpg?w=4000"),
          await width("/assets/cards/10/..%2F..%2Fdata.json?w=240"),
        ],
        picture: await load("/assets/cards/10/1.jpg"),
        escape: await load("/assets/cards/10/..%2F..%2Fdata.json"),
        pageEscape: await load("/..%2Fresources%2Fdata.json"),
      };
    });
    assert.deepEqual(result.widths, [496, 240, 80, 496, 496, 0]);
    assert.equal(result.picture.type, "image/jpeg");
    assert.ok(result.picture.size > 1000);
    assert.equal(result.escape.status, "error");
    assert.equal(result.pageEscape.status, "error");
  });

  test("a second start hands its link to the running program and exits without a window", async () => {
    const second = await launch({ display: display.display, home, args: ["drakvelzyrk://deck?x"], debug: false });
    assert.equal(await waitForExit(second.child, 20000), 0, second.log());
    await waitFor(
      () => page.evaluate(() => window.zyrkDeepLinks.includes("drakvelzyrk://deck?x")),
      10000,
      "the link in the first instance",
    );
    assert.equal(programWindows(display.display).length, 1);
  });

  test("Ctrl+wheel does not zoom the page while Shift+wheel still reaches it", async () => {
    await page.evaluate(() => {
      window.seenWheels = [];
      window.addEventListener("wheel", (e) => window.seenWheels.push({ ctrl: e.ctrlKey, shift: e.shiftKey }));
    });
    const xdotool = (...args) => execFileSync("xdotool", args, { env: { ...process.env, DISPLAY: display.display } });
    xdotool("mousemove", "700", "500");
    xdotool("keydown", "ctrl", "click", "4", "click", "4", "click", "4", "keyup", "ctrl");
    xdotool("keydown", "shift", "click", "5", "keyup", "shift");
    await waitFor(() => page.evaluate(() => window.seenWheels.some((w) => w.shift)), 5000, "the shift+wheel event");
    assert.equal(await page.evaluate(() => window.devicePixelRatio), 1);
    assert.equal(await page.evaluate(() => window.seenWheels.some((w) => w.ctrl)), false);
  });

  test("an installed start registers the link handler for the user", async () => {
    const desktop = readFileSync(path.join(home.data, "applications", "drakvelzyrk.desktop"), "utf8");
    assert.match(desktop, /^Exec=".*drakvel-zyrk" %u$/m);
    assert.match(readFileSync(path.join(home.config, "mimeapps.list"), "utf8"), /x-scheme-handler\/drakvelzyrk=drakvelzyrk\.desktop/);
  });

  test("a first start writes every store with its defaults and migrations", async () => {
    const folder = path.join(home.config, "drakvency-next");
    const settings = JSON.parse(readFileSync(path.join(folder, "user_settings.json"), "utf8"));
    assert.equal(settings.__internal__.migrations.version, "8.4.6");
    assert.match(settings.settings.draft_options.user_uuid, /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    assert.deepEqual(settings.settings.draft_options.last_draft_key, []);
    assert.equal(settings.settings.other_options.screenshot_quality, 98);
    const decks = readFileSync(path.join(folder, "user_decks.json"), "utf8");
    assert.equal(decks, JSON.stringify({
      decks: { decks: [], tags: ["Избранное", "В работе", "Констрактед", "Драфт", "Силед", "Импорт", "Эксперимент", "Фан", "Архив"] },
      __internal__: { migrations: { version: "8.4.6" } },
    }));
    assert.equal(readFileSync(path.join(folder, "user_cards.json"), "utf8"), '{"cards":{}}');
    assert.equal(readFileSync(path.join(folder, "featured.json"), "utf8"), '{"featured":{"":[]}}');
    assert.ok(!existsSync(path.join(folder, "backups")), "an empty stores folder gets no backup");
  });
});

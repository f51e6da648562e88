import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { existsSync, mkdirSync, readFileSync, readdirSync, renameSync, writeFileSync } from "node:fs";
import path from "node:path";
import { attach, launch, openSession, programWindows, programsOf, screenshot, waitFor, waitForExit } from "./harness.mjs";

const settingsDocument = JSON.stringify({
  settings: { settings_path: null, other_options: { screenshot_size: 1 } },
  __internal__: { migrations: { version: "8.4.6" } },
});
const decksDocument = (names) =>
  JSON.stringify({
    decks: { decks: names.map((name, i) => ({ id: `id-${i}`, name, cards: [], side: [], date: 1, tags: [] })), tags: [] },
    __internal__: { migrations: { version: "8.4.6" } },
  });

function storesFolder(home) {
  return path.join(home.config, "drakvency-next");
}

function writeStores(home, files) {
  mkdirSync(storesFolder(home), { recursive: true });
  for (const [name, text] of Object.entries(files)) writeFileSync(path.join(storesFolder(home), name), text);
}

describe("a decks store that does not parse", () => {
  let session;
  const files = {
    "user_settings.json": settingsDocument,
    "user_cards.json": '{"cards":{"10001":{}}}',
    "user_decks.json": '{"decks":{"decks":[}',
    "featured.json": '{ "featured": {"": []} }',
  };

  before(async () => {
    session = await openSession({ prepare: (home) => writeStores(home, files), waitForSelector: "h1" });
  });
  after(() => session?.close());

  test("shows the failure page naming the parse error and leaves every store file as it was", async () => {
    const heading = await session.page.$eval("h1", (e) => e.innerText);
    assert.match(heading, /^Не удалось запустить приложение:\nuser_decks\.json: невалидный JSON/);
    screenshot(session.display.display, "stores-invalid-decks");
    for (const [name, text] of Object.entries(files)) {
      assert.equal(readFileSync(path.join(storesFolder(session.home), name), "utf8"), text, name);
    }
    // The backup of the start took all four.
    assert.equal(readdirSync(path.join(storesFolder(session.home), "backups")).length, 1);
  });
});

describe("stores changed by someone else", () => {
  let session;

  before(async () => {
    session = await openSession({
      prepare: (home) =>
        writeStores(home, { "user_settings.json": settingsDocument, "user_decks.json": decksDocument(["Огонь"]) }),
      waitForSelector: "[data-testid=deck-count]",
    });
  });
  after(() => session?.close());

  test("a decks file replaced by hand reaches the page once, after a quiet period", async () => {
    const { page, home } = session;
    assert.equal(await page.$eval("[data-testid=deck-count] strong", (e) => e.textContent), "1");
    await new Promise((r) => setTimeout(r, 1200)); // past the echo of the start's own writes
    await page.evaluate(() => {
      window.refreshes = [];
      window.hostApi.onRefresh((collection, featured, decks) => window.refreshes.push({ at: Date.now(), collection, featured, decks }));
    });
    const file = path.join(storesFolder(home), "user_decks.json");
    writeFileSync(file + ".new", decksDocument(["Лёд", "Камень", "Ветер"]));
    const replacedAt = await page.evaluate(() => Date.now());
    renameSync(file + ".new", file);
    await waitFor(() => page.evaluate(() => window.refreshes.length > 0), 5000, "the refresh");
    await new Promise((r) => setTimeout(r, 800));
    const refreshes = await page.evaluate(() => window.refreshes);
    assert.equal(refreshes.length, 1);
    assert.ok(refreshes[0].at - replacedAt >= 250, `refreshed after ${refreshes[0].at - replacedAt} ms`);
    assert.equal(refreshes[0].collection, null);
    assert.equal(refreshes[0].featured, null);
    assert.deepEqual(refreshes[0].decks.decks.map((d) => d.name), ["Лёд", "Камень", "Ветер"]);
    assert.equal(await page.$eval("[data-testid=deck-count] strong", (e) => e.textContent), "3");
    assert.deepEqual(await page.evaluate(() => window.hostApi.getData("decks").decks.length), 3);
  });
});

describe("relocating the stores", () => {
  let session;
  let target;

  before(async () => {
    session = await openSession({
      prepare: (home) => {
        target = path.join(home.home, "synced");
        mkdirSync(target);
        writeFileSync(path.join(target, "user_decks.json"), decksDocument(["С другого компьютера", "Вторая"]));
        writeStores(home, { "user_settings.json": settingsDocument, "user_decks.json": decksDocument(["Местная"]) });
      },
      env: { ZYRK_TEST_FOLDER: "" },
      waitForSelector: "[data-testid=deck-count]",
    });
  });
  after(() => session?.close());

  test("copies what the folder lacks, records it in the settings and restarts on it", async () => {
    const { page, home, program } = session;
    // The chooser is answered by the test hook set at start ("" = cancelled): a cancelled
    // relocation changes nothing.
    assert.equal(await page.evaluate(() => window.hostApi.system.relocateStores()), false);
    assert.ok(!existsSync(path.join(target, "user_cards.json")));
    assert.equal(await page.$eval("[data-testid=deck-count] strong", (e) => e.textContent), "1");
    await session.browser.disconnect();
    await program.stop();

    // Start again with the folder as the chooser's answer.
    const second = await launch({ display: session.display.display, home, env: { ZYRK_TEST_FOLDER: target } });
    session.program = second;
    const { browser, page: secondPage } = await attach(second.port);
    await secondPage.waitForSelector("[data-testid=deck-count]", { timeout: 30000 });
    await secondPage.evaluate(() => {
      window.hostApi.system.relocateStores();
    });
    const exitCode = await waitForExit(second.child, 10000).catch((e) => `${e.message}\n${second.log()}`);
    await browser.disconnect();
    assert.equal(exitCode, 0);

    // The local decks did not overwrite the folder's own; the others were copied.
    assert.equal(JSON.parse(readFileSync(path.join(target, "user_decks.json"), "utf8")).decks.decks.length, 2);
    assert.ok(existsSync(path.join(target, "user_cards.json")));
    assert.ok(existsSync(path.join(target, "featured.json")));
    const settingsText = readFileSync(path.join(storesFolder(home), "user_settings.json"), "utf8");
    assert.ok(settingsText.startsWith('{"__internal__":{"migrations":{"version":"8.4.6"}},"settings":{'), settingsText);
    assert.equal(JSON.parse(settingsText).settings.settings_path, target);
    assert.ok(existsSync(path.join(storesFolder(home), "user_decks.json")), "the old files stay");

    // The relaunched program runs on the new folder: its start-up backup lands there.
    await waitFor(() => programsOf(home).length === 1, 15000, "the relaunched program");
    await waitFor(() => existsSync(path.join(target, "backups")), 15000, "a backup in the new folder");
    await waitFor(() => programWindows(session.display.display).length === 1, 15000, "its window");
    screenshot(session.display.display, "stores-relocated");
  });
});

describe("resetting the settings", () => {
  let session;
  const settings = {
    settings: {
      settings_path: null,
      collection_options: { cardSize: 250 },
      draft_options: { user_uuid: "keep-me", new_draft_key: "k", last_draft_key: [] },
      other_options: { screenshot_quality: 100 },
    },
    __internal__: { migrations: { version: "8.4.6" } },
  };

  before(async () => {
    session = await openSession({
      prepare: (home) => writeStores(home, { "user_settings.json": JSON.stringify(settings) }),
      env: { ZYRK_TEST_CONFIRM: "1" },
      waitForSelector: "[data-testid=deck-count]",
    });
  });
  after(() => session?.close());

  test("writes the defaults keeping the player's id, then restarts", async () => {
    const { page, home, program } = session;
    const oldPid = program.child.pid;
    await page.evaluate(() => {
      window.hostApi.resetSettings();
    });
    assert.equal(await waitForExit(program.child, 10000), 0);
    await waitFor(() => programsOf(home).some((pid) => pid !== oldPid), 15000, "the relaunched program");
    const written = JSON.parse(readFileSync(path.join(storesFolder(home), "user_settings.json"), "utf8"));
    assert.equal(written.settings.draft_options.user_uuid, "keep-me");
    assert.ok(!("new_draft_key" in written.settings.draft_options));
    assert.equal(written.settings.collection_options.cardSize, 180);
    assert.equal(written.settings.other_options.screenshot_quality, 98);
    assert.deepEqual(written.__internal__, settings.__internal__);
  });
});

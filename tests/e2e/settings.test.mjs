// The settings popup driven by mouse and keys: opened by the host menu's shortcut and the main
// menu, its options written to the settings (the encyclopedia's extra filters follow), a test
// addon installed, shown in testing mode and removed, the backups folder handed to the file
// manager, the stores moved to another folder and the settings reset, each of the last two
// restarting the program.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { chmodSync, existsSync, mkdirSync, readFileSync, readdirSync, writeFileSync } from "node:fs";
import path from "node:path";
import { attach, buildDir, expectedRecordCount, openSession, programsOf, screenshotDir, waitFor, waitForExit } from "./harness.mjs";

// A deck store from another computer, waiting in the folder the stores are moved to.
const otherComputer = {
  decks: { decks: [{ id: "deck-from-afar", date: 1, name: "Колода с другого компьютера", tags: [], cards: ["21002"], side: [] }], tags: [] },
  __internal__: { migrations: { version: "8.4.6" } },
};

// The file manager is a stand-in that notes the folder it is given; the folder chooser answers
// with "synced", which holds the other computer's decks; a favourite lies in the stores folder
// so that the start makes a backup.
function prepare(home) {
  mkdirSync(path.join(home.home, "bin"));
  const opener = path.join(home.home, "bin", "xdg-open");
  writeFileSync(opener, `#!/bin/sh\necho "$1" >> "${path.join(home.home, "opened.txt")}"\n`);
  chmodSync(opener, 0o755);
  mkdirSync(path.join(home.home, "synced"));
  writeFileSync(path.join(home.home, "synced", "user_decks.json"), JSON.stringify(otherComputer));
  mkdirSync(path.join(home.config, "drakvency-next"), { recursive: true });
  writeFileSync(path.join(home.config, "drakvency-next", "featured.json"), JSON.stringify({ featured: { "": ["21002"] } }));
}

describe("the settings popup", () => {
  let session;
  const page = () => session.page;
  const other = () => page().evaluate(() => window.hostApi.getData("settings").other_options); // reads the store
  const popup = () => page().$("[data-testid=settings]");
  const sections = () => page().$$eval("[data-testid=filter-panel] details summary", (s) => s.map((e) => e.textContent.trim()));
  const openFromMenu = async () => {
    await page().click("[data-testid=menu-button]");
    for (const entry of await page().$$("[data-testid=main-menu] button")) {
      if ((await entry.evaluate((e) => e.textContent)) === "Настройки") await entry.click();
    }
    await page().waitForSelector("[data-testid=settings]", { timeout: 15000 });
  };
  const closed = () => waitFor(async () => !(await popup()), 5000, "the popup closed");

  before(async () => {
    session = await openSession({
      prepare,
      env: (home) => ({
        ZYRK_TEST_OPEN_FILE: path.join(buildDir, "addons", "addon-sample.zip"),
        ZYRK_TEST_CONFIRM: "1",
        ZYRK_TEST_FOLDER: path.join(home.home, "synced"),
        PATH: `${path.join(home.home, "bin")}:${process.env.PATH}`,
      }),
      waitForSelector: "[data-testid=card-count]",
    });
    mkdirSync(screenshotDir, { recursive: true });
  });
  after(() => session?.close());

  test("the shortcut and the menu open it; each box writes its option and the extra filters follow", async () => {
    // The host menu's shortcut, pressed on the window.
    const xdotool = (...args) => execFileSync("xdotool", args, { env: { ...process.env, DISPLAY: session.display.display } });
    xdotool("mousemove", "900", "22", "click", "1"); // the header: focuses the window, opens nothing
    xdotool("key", "ctrl+comma");
    await page().waitForSelector("[data-testid=settings]", { timeout: 15000 });
    await page().screenshot({ path: path.join(screenshotDir, "settings.png") });
    await page().keyboard.press("Escape");
    await closed();

    const before = await sections();
    assert.ok(!before.includes("Стоимость"));
    await openFromMenu();
    assert.match(await page().$eval("[data-testid=stores-dir]", (e) => e.textContent), /drakvency-next/);
    await page().click("input[data-option=collection_all_filters]");
    await waitFor(async () => (await other()).collection_all_filters === true, 5000, "the option written");
    // Quality 98 shows unchecked; checked 100, unchecked 95.
    assert.equal(await page().$eval("input[data-option=screenshot_quality]", (e) => e.checked), false);
    await page().click("input[data-option=screenshot_quality]");
    await waitFor(async () => (await other()).screenshot_quality === 100, 5000, "quality 100");
    await page().click("input[data-option=screenshot_quality]");
    await waitFor(async () => (await other()).screenshot_quality === 95, 5000, "quality 95");
    // The keyboard: Space on the focused box.
    await page().focus("input[data-option=screenshot_size]");
    await page().keyboard.press("Space");
    await waitFor(async () => (await other()).screenshot_size === 2, 5000, "scale 2");

    await page().click("[data-testid=settings] .close");
    await closed();
    await waitFor(async () => (await sections()).includes("Стоимость"), 5000, "the extra filters");
    assert.ok((await sections()).length > before.length);
  });

  test("the mouse's back button closes the popup and keeps the screen", async () => {
    await page().evaluate(() => (location.hash = "#/app/decks"));
    await page().waitForSelector("[data-testid=deck-grid]", { timeout: 15000 });
    await openFromMenu();
    // Over the popup itself: a click on the backdrop would close it on its own.
    const box = await (await popup()).boundingBox();
    const xdotool = (...args) => execFileSync("xdotool", args, { env: { ...process.env, DISPLAY: session.display.display } });
    xdotool("mousemove", String(Math.round(box.x + box.width / 2)), String(Math.round(box.y + 40)), "click", "8");
    await closed();
    assert.equal(await page().evaluate(() => location.hash), "#/app/decks");
    assert.ok(await page().$("[data-testid=deck-grid]"), "the deck list stays");
    await page().evaluate(() => (location.hash = "#/"));
    await page().waitForSelector("[data-testid=card-tile]", { timeout: 15000 });
  });

  test("a test addon is installed, shown in testing mode and removed after the question", async () => {
    const marker = () => page().evaluate(() => (window.beforeReload = true));
    const reloaded = () =>
      waitFor(
        () => page().evaluate(() => !window.beforeReload && !!document.querySelector("[data-testid=card-count]")).catch(() => false),
        20000,
        "the page to reload",
      );
    const addons = () => page().$$eval("[data-testid=addons] li span", (s) => s.map((e) => e.textContent)).catch(() => []);
    const count = () => page().$eval("[data-testid=card-count] strong", (e) => Number(e.textContent));

    await openFromMenu();
    await marker();
    await page().click("[data-testid=install-addon]"); // the open dialog answers with the sample archive
    await waitFor(async () => (await addons()).join() === "sample", 10000, "the addon listed");
    assert.equal(await page().evaluate(() => window.beforeReload), true, "testing mode is off: no reload");

    await page().click("[data-testid=testing-mode]");
    await reloaded();
    assert.equal(await count(), expectedRecordCount() + 5);
    await openFromMenu();
    assert.match(await page().$eval("[data-testid=settings]", (e) => e.innerText), /Режим тестирования\s*\(включён\)/);

    await marker();
    const remove = await page().$("[data-testid=addons] .remove");
    await remove.click(); // "Да, удалить", answered by the test
    await reloaded(); // testing mode is on: the page reloads without the addon's cards
    assert.equal(await count(), expectedRecordCount());
    await openFromMenu();
    assert.deepEqual(await addons(), []);
    // Testing mode off reloads the page too: the next test starts on the new page.
    await marker();
    await page().click("[data-testid=testing-mode]");
    await reloaded();
  });

  const userFolder = () => path.join(session.home.config, "drakvency-next");
  const synced = () => path.join(session.home.home, "synced");
  const settingsFile = () => JSON.parse(readFileSync(path.join(userFolder(), "user_settings.json"), "utf8"));
  const storesDir = () => page().$eval("[data-testid=stores-dir]", (e) => e.textContent);
  const systemButton = async (label) => {
    const [found] = await page().$$(`xpath/.//*[@data-testid='settings']//button[text()='${label}']`);
    assert.ok(found, `the button "${label}"`);
    return found;
  };
  const deckNames = () => page().evaluate(() => window.hostApi.getData("decks").decks.map((d) => d.name));
  // The program restarts itself: the old one ends cleanly, the new one (started with the same
  // environment, so on the same DevTools port) is attached to once its page shows.
  // before: the programs of the home when the relaunch was asked for. The first relaunch ends
  // the program the test started (its exit code is checked); a later one ends a program started
  // by a relaunch, which is not our child: it is waited for by its process.
  const relaunched = async (before) => {
    if (session.program.child.exitCode === null && session.program.child.signalCode === null) {
      const code = await waitForExit(session.program.child, 20000).catch((e) => e.message);
      assert.equal(code, 0, `the program ended with ${code}\n${session.program.log().slice(-3000)}`);
    }
    await waitFor(
      () => ((now) => now.length > 0 && before.every((pid) => !now.includes(pid)))(programsOf(session.home)),
      20000,
      "the old program gone and the new one running",
    );
    await Promise.resolve(session.browser.disconnect()).catch(() => {});
    Object.assign(session, await attach(session.program.port));
    await page().waitForSelector("[data-testid=card-count]", { timeout: 30000 });
  };

  test("«Резервные копии» hands the backups folder, with the start's backup in it, to the file manager", async () => {
    await openFromMenu();
    await (await systemButton("Резервные копии")).click();
    const opened = path.join(session.home.home, "opened.txt");
    await waitFor(() => existsSync(opened), 10000, "the file manager started");
    const folder = path.join(userFolder(), "backups");
    assert.deepEqual(readFileSync(opened, "utf8").trim().split("\n"), [`file://${folder}`]);
    const backups = readdirSync(folder).filter((name) => /^backup-\d{14}\.tgz$/.test(name));
    assert.equal(backups.length, 1);
    const entries = execFileSync("tar", ["-tzf", path.join(folder, backups[0])]).toString().trim().split("\n");
    assert.ok(entries.includes("featured.json"), `the backup holds ${entries.join()}`);
    assert.ok(await popup(), "the popup stays open");
    await page().screenshot({ path: path.join(screenshotDir, "settings-backups.png") });
    await page().keyboard.press("Escape");
    await closed();
  });

  test("«Указать путь к настройкам» copies the stores into the chosen folder, keeps its own decks and starts again on it", async () => {
    const copied = ["user_cards.json", "featured.json"].filter((name) => existsSync(path.join(userFolder(), name)));
    assert.ok(copied.includes("featured.json"));
    const before = Object.fromEntries(copied.map((name) => [name, readFileSync(path.join(userFolder(), name), "utf8")]));
    const theirs = readFileSync(path.join(synced(), "user_decks.json"), "utf8");
    assert.notDeepEqual(await deckNames(), ["Колода с другого компьютера"]);
    await openFromMenu();
    const running = programsOf(session.home);
    await (await systemButton("Указать путь к настройкам")).click(); // the folder chooser answers "synced"
    await relaunched(running);

    // The folder's decks are kept, the others copied; the settings name the folder, sorted.
    assert.equal(readFileSync(path.join(synced(), "user_decks.json"), "utf8"), theirs);
    for (const [name, text] of Object.entries(before)) assert.equal(readFileSync(path.join(synced(), name), "utf8"), text, name);
    const settings = settingsFile();
    assert.deepEqual(Object.keys(settings), ["__internal__", "settings"]);
    assert.equal(settings.settings.settings_path, synced());
    // The new program works on the folder: its decks and the favourite.
    assert.deepEqual(await deckNames(), ["Колода с другого компьютера"]);
    assert.deepEqual(await page().evaluate(() => window.hostApi.getData("featured")[""]), ["21002"]);
    await openFromMenu();
    assert.equal(await storesDir(), synced());
    await page().screenshot({ path: path.join(screenshotDir, "settings-relocated.png") });
  });

  test("«Сбросить настройки» after the question puts the options back, keeps the stores folder and starts again", async () => {
    const before = settingsFile();
    assert.equal(before.settings.other_options.collection_all_filters, true, "an option changed earlier");
    const decks = readFileSync(path.join(synced(), "user_decks.json"), "utf8");
    if (!(await popup())) await openFromMenu();
    const running = programsOf(session.home);
    await (await systemButton("Сбросить настройки")).click(); // "Да, сбросить", answered by the test
    await relaunched(running);
    assert.match(session.program.log(), /Вопрос «Подтверди сброс настроек»: Уверен, что нужно сбросить настройки\? \(Колоды и коллекция не пострадает\)/);

    const after = settingsFile();
    assert.deepEqual(after.settings.other_options, { screenshot_size: 1, screenshot_quality: 98, collection_all_filters: false });
    assert.deepEqual(after.__internal__, before.__internal__);
    // The collection and decks stay where the user moved them, untouched.
    assert.equal(after.settings.settings_path, synced());
    assert.equal(readFileSync(path.join(synced(), "user_decks.json"), "utf8"), decks);
    assert.deepEqual(await deckNames(), ["Колода с другого компьютера"]);
    await openFromMenu();
    assert.equal(await storesDir(), synced());
    const boxes = await page().$$eval("[data-testid=settings] input[data-option]", (b) => b.map((e) => e.checked));
    assert.deepEqual(boxes, [false, false, false]);
    await page().keyboard.press("Escape");
    await closed();
    // The extra filters of the encyclopedia are gone with their option.
    await waitFor(async () => !(await sections()).includes("Стоимость"), 5000, "the extra filters gone");
  });
});

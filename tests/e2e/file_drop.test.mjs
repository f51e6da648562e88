import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import { readFileSync, writeFileSync } from "node:fs";
import path from "node:path";
import { buildDir, openSession, screenshot, waitFor } from "./harness.mjs";

describe("dropping files onto the window", () => {
  let session;
  let source;
  // Files dragged from another program onto the window: the drag source sits right of the
  // program's window and real pointer events carry the drag.
  const dragIn = async (files) => {
    const { display } = session;
    if (source && source.exitCode === null) source.kill("SIGKILL");
    source = spawn(path.join(buildDir, "tests", "drag_source"), ["1450", "20", ...files], {
      env: { ...process.env, DISPLAY: display.display },
      stdio: "ignore",
    });
    await new Promise((r) => setTimeout(r, 1500));
    const xdotool = (...args) => execFileSync("xdotool", args, { env: { ...process.env, DISPLAY: display.display } });
    xdotool("mousemove", "1500", "50", "mousedown", "1");
    for (const x of [1480, 1440, 1300, 1000, 700]) {
      xdotool("mousemove", String(x), "400");
      await new Promise((r) => setTimeout(r, 150));
    }
    return () => xdotool("mouseup", "1");
  };

  before(async () => {
    session = await openSession({ waitForSelector: "[data-testid=card-count]" });
  });
  after(async () => {
    if (source && source.exitCode === null) source.kill("SIGKILL");
    await session?.close();
  });

  test("three files dragged from another program reach the page one by one, in order", async () => {
    const { page, home, display } = session;
    const files = ["первый.txt", "second.vlkd", "third.json"].map((name, i) => {
      const file = path.join(home.home, name);
      writeFileSync(file, `файл ${i + 1}`);
      return file;
    });
    await page.evaluate(() => {
      window.dropped = [];
      window.hostApi.onFileDrop((file) => window.dropped.push({ name: file.name, text: new TextDecoder().decode(file.data) }));
    });
    const release = await dragIn(files);
    await waitFor(() => page.evaluate(() => !!document.querySelector("[data-testid=drop-zone]")), 5000, "the drop zone");
    assert.equal(
      await page.$eval("[data-testid=drop-zone]", (e) => e.innerText),
      "Перетащи файлы сюда,\nпопробуем их импортировать...",
    );
    screenshot(display.display, "file-drop-zone");
    release();
    await waitFor(() => page.evaluate(() => window.dropped.length === 3), 10000, "three dropped files");
    assert.deepEqual(await page.evaluate(() => window.dropped), [
      { name: "первый.txt", text: "файл 1" },
      { name: "second.vlkd", text: "файл 2" },
      { name: "third.json", text: "файл 3" },
    ]);
    assert.equal(await page.$("[data-testid=drop-zone]"), null);
    screenshot(display.display, "file-drop");
  });

  test("a dropped deck list becomes a deck named after the file and opens in the deck builder", async () => {
    const { page, home } = session;
    const [first, second] = JSON.parse(readFileSync(path.join(buildDir, "resources", "data.json"), "utf8"));
    const files = [
      ["Мой список.txt", `2 ${first.id}\n1 ${second.id}`],
      ["deck.TXT", `3 ${first.id}`], // capitals: not a deck file
    ].map(([name, text]) => {
      const file = path.join(home.home, name);
      writeFileSync(file, text);
      return file;
    });
    const release = await dragIn(files);
    release();
    await waitFor(() => page.evaluate(() => location.hash === "#/app/deckbuilder"), 10000, "the deck builder");
    await page.waitForSelector("[data-testid=deck-column]");
    const decks = await page.evaluate(() => window.hostApi.getData("decks").decks);
    assert.equal(decks.length, 1);
    assert.equal(decks[0].name, "Мой список");
    assert.deepEqual(decks[0].tags, ["Импорт"]);
    assert.deepEqual(decks[0].cards, [first.id, first.id, second.id]);
    await waitFor(() => page.$eval("[data-testid=deck-column] input", (e) => e.value === "Мой список"), 5000, "the deck's name");
  });
});

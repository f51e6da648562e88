import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import { writeFileSync } from "node:fs";
import path from "node:path";
import { buildDir, openSession, screenshot, waitFor } from "./harness.mjs";

describe("dropping files onto the window", () => {
  let session;
  let source;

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
    // The drag source sits right of the program's window; real pointer events carry the drag.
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
    await waitFor(() => page.evaluate(() => !!document.querySelector("[data-testid=drop-zone]")), 5000, "the drop zone");
    assert.equal(
      await page.$eval("[data-testid=drop-zone]", (e) => e.innerText),
      "Перетащи файлы сюда,\nпопробуем их импортировать...",
    );
    screenshot(display.display, "file-drop-zone");
    xdotool("mouseup", "1");
    await waitFor(() => page.evaluate(() => window.dropped.length === 3), 10000, "three dropped files");
    assert.deepEqual(await page.evaluate(() => window.dropped), [
      { name: "первый.txt", text: "файл 1" },
      { name: "second.vlkd", text: "файл 2" },
      { name: "third.json", text: "файл 3" },
    ]);
    assert.equal(await page.$("[data-testid=drop-zone]"), null);
    screenshot(display.display, "file-drop");
  });
});

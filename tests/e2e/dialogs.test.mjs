import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, readFileSync, writeFileSync, mkdirSync } from "node:fs";
import path from "node:path";
import { buildDir, openSession, programWindows, screenshot, waitFor } from "./harness.mjs";

// The dialogs are answered by the test hooks; reading, writing and the bridge are real.
describe("dialogs", () => {
  let session;
  let folder;

  before(async () => {
    session = await openSession({
      env: (home) => {
        folder = path.join(home.home, "files");
        mkdirSync(folder);
        writeFileSync(path.join(folder, "deck.bin"), Buffer.from([1, 2, 3]));
        return {
          ZYRK_TEST_OPEN_FILE: path.join(folder, "deck.bin"),
          ZYRK_TEST_SAVE_FILE: path.join(folder, "deck.json"),
          ZYRK_TEST_CONFIRM: "1",
        };
      },
      waitForSelector: "[data-testid=card-count]",
    });
  });
  after(() => session?.close());

  test("open yields the chosen file's bytes, save writes content and the tabletop thumbnail, confirm answers", async () => {
    const { page } = session;
    const opened = await page.evaluate(async () => {
      const file = await window.hostApi.openFile({ title: "Открыть", binary: true, filters: [{ name: "Все", extensions: ["bin"] }] });
      return { name: file.name, bytes: Array.from(file.data) };
    });
    assert.deepEqual(opened, { name: "deck.bin", bytes: [1, 2, 3] });

    const saved = await page.evaluate(() =>
      window.hostApi.saveFile({ title: "Сохранить колоду", suggestedName: "deck.json", content: '{"ObjectStates":[]}', pathHint: "tts" }),
    );
    assert.equal(saved, true);
    assert.equal(readFileSync(path.join(folder, "deck.json"), "utf8"), '{"ObjectStates":[]}');
    assert.deepEqual(readFileSync(path.join(folder, "deck.png")), readFileSync(path.join(buildDir, "resources", "back.png")));

    const bytesSaved = await page.evaluate(() =>
      window.hostApi.saveFile({ suggestedName: "deck.json", content: new Uint8Array([255, 0, 7]) }),
    );
    assert.equal(bytesSaved, true);
    assert.deepEqual([...readFileSync(path.join(folder, "deck.json"))], [255, 0, 7]);
    assert.equal(await page.evaluate(() => window.hostApi.confirm("Вопрос", "Точно?", ["Нет", "Да"])), 1);
    assert.ok(existsSync(path.join(folder, "deck.png")));
  });
});

// The system's own dialogs shown for real, opened from the main menu with the mouse: their
// buttons and labels read in Russian (the program logs what the dialog shows).
describe("the system's dialogs in Russian", () => {
  let session;
  before(async () => {
    session = await openSession({ env: { ZYRK_TEST_DIALOG_TEXTS: "1" }, waitForSelector: "[data-testid=card-count]" });
  });
  after(() => session?.close());

  const x = () => ({ ...process.env, DISPLAY: session.display.display });
  const choose = async (label) => {
    await session.page.click("[data-testid=menu-button]");
    await session.page.waitForSelector("[data-testid=main-menu]");
    for (const button of await session.page.$$("[data-testid=main-menu] button"))
      if ((await button.evaluate((e) => e.textContent.trim())) === label) return button.click();
    throw new Error(`no menu entry ${label}`);
  };
  // The dialog's window, what it showed, and Escape pressed on it.
  const shown = async (title, picture) => {
    const [window] = await waitFor(() => ((found) => found.length > 0 && found)(programWindows(x().DISPLAY, title)), 15000, `the window «${title}»`);
    const line = await waitFor(
      () => session.program.log().split("\n").find((l) => l.includes(` Окно «${title}»: `)),
      10000,
      "the dialog's texts",
    );
    screenshot(x().DISPLAY, picture);
    execFileSync("xdotool", ["mousemove", String(window.x + 40), String(window.y + 10), "click", "1", "key", "Escape"], { env: x() });
    await waitFor(() => programWindows(x().DISPLAY, title).length === 0, 10000, `«${title}» closed`);
    return line.slice(line.indexOf(`Окно «${title}»: `) + `Окно «${title}»: `.length).split(" | ");
  };

  test("the open dialog and a question box", async () => {
    const open = await shown((await choose("Загрузить колоду"), "Загрузить колоду"), "dialog-open-russian");
    for (const text of ["&Открыть", "Отмена"]) assert.ok(open.includes(text), `${text} in ${open.join(", ")}`);
    for (const label of ["Перейти к:", "Имя файла:", "Типы файлов:"])
      assert.ok(open.some((t) => t.replace("&", "") === label), `${label} in ${open.join(", ")}`);
    for (const english of ["&Open", "Cancel", "Look in:", "File name:"]) assert.ok(!open.includes(english), english);

    const question = await shown((await choose("Очистить избранное"), "Очистить избранное"), "dialog-question-russian");
    for (const text of ["&Да", "&Нет"]) assert.ok(question.includes(text), `${text} in ${question.join(", ")}`);
    assert.ok(!question.includes("&Yes") && !question.includes("&No"));
  });
});

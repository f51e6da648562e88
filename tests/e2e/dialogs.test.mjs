import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { existsSync, readFileSync, writeFileSync, mkdirSync } from "node:fs";
import path from "node:path";
import { buildDir, openSession } from "./harness.mjs";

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

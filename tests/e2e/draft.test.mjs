import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import path from "node:path";
import { attach, launch, openSession, waitFor } from "./harness.mjs";

const settingsFile = (home) => path.join(home.config, "drakvency-next", "user_settings.json");
const storedDraft = (home) => JSON.parse(readFileSync(settingsFile(home), "utf8")).settings.draft_options;

describe("local draft", () => {
  let session;

  before(async () => {
    session = await openSession({ waitForSelector: "[data-testid=card-count]" });
  });
  after(() => session?.close());

  test("a draft killed mid-round resumes with the same booster, picks and round", async () => {
    const call = (page, method, ...args) => page.evaluate((m, a) => window.hostCall(m, ...a), method, args);
    const begun = await call(session.page, "Draft.Begin");
    assert.deepEqual(begun.menu.desktop, ["Прервать турнир"]);
    for (let i = 0; i < 3; i++) await call(session.page, "Draft.Pick", 0);
    const expected = await session.page.evaluate(() => window.hostApi.getData("settings").draft_options);
    assert.equal(expected.step, 4);
    assert.equal(expected.players, 8);
    assert.equal(expected.own_cards.length, 3);
    assert.equal(expected.boosters[0].length, 9);
    // The last change has reached the disk: now the program dies without warning.
    await waitFor(() => storedDraft(session.home).own_cards.length === 3, 5000, "the stored picks");
    await session.browser.disconnect();
    session.browser = undefined;
    await session.program.stop();

    session.program = await launch({ display: session.display.display, home: session.home });
    Object.assign(session, await attach(session.program.port));
    await session.page.waitForSelector("[data-testid=card-count]", { timeout: 30000 });
    const opened = await call(session.page, "Draft.Open");
    assert.deepEqual(opened.menu.desktop, ["Прервать турнир"]);
    const resumed = await session.page.evaluate(() => window.hostApi.getData("settings").draft_options);
    for (const key of ["step", "boosters", "own_cards", "their_cards", "current_booster", "last_boosters", "draft_id"]) {
      assert.deepEqual(resumed[key], expected[key], key);
    }
    await call(session.page, "Draft.Pick", 0);
    const after = await session.page.evaluate(() => window.hostApi.getData("settings").draft_options);
    assert.equal(after.own_cards.length, 4);
    assert.equal(after.boosters[0].length, 8);
  });
});

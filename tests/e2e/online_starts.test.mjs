// One host and one guest through the relay start a room again and again: the guest sees its
// draft each time, whether it waited on another screen, had its page reloaded from the menu as
// the host started, or watched the lobby; and no page error is seen in either program.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync, writeFileSync } from "node:fs";
import path from "node:path";
import { openSession, waitFor } from "./harness.mjs";
import { seatMoves, startRelay } from "./helpers/online.mjs";

describe("a room started again and again", () => {
  let relay;
  const people = {};
  const errors = [];
  const page = (who) => people[who].page;
  const tab = async (who, label) => {
    const [link] = await page(who).$$(`xpath/.//nav[contains(@class,'tabs')]/a[text()='${label}']`);
    assert.ok(link, `the tab "${label}"`);
    await link.click();
  };
  const { openLimited, typeInto } = seatMoves(page);
  // "Приложение" → "Перезагрузить приложение" with the mouse and the keyboard.
  const reloadFromMenu = (who) => {
    const xdotool = (...args) => execFileSync("xdotool", args, { env: { ...process.env, DISPLAY: people[who].display.display } });
    xdotool("mousemove", "40", "12", "click", "1");
    xdotool("sleep", "0.4", "key", "Down", "key", "Down", "key", "Return");
  };
  const watch = (who) => {
    page(who).on("pageerror", (error) => errors.push(`${who}: ${error.message}`));
    page(who).on("console", (message) => {
      if (message.type() === "error" && /Uncaught|execCallbacks/.test(message.text())) errors.push(`${who}: ${message.text()}`);
    });
  };

  before(async () => {
    relay = await startRelay();
    const prepare = (home) => {
      const folder = path.join(home.config, "drakvency-next");
      mkdirSync(folder, { recursive: true });
      writeFileSync(path.join(folder, "local_storage.json"), JSON.stringify({ dzyrk_relay_url: relay.url }));
    };
    for (const who of ["host", "guest"]) {
      people[who] = await openSession({ prepare, waitForSelector: "[data-testid=card-tile]" });
      watch(who);
      await openLimited(who);
    }
    await page("host").select("[data-testid=setup-bots]", "1");
  });
  after(async () => {
    for (const session of Object.values(people)) await session?.close();
    relay?.child.kill("SIGTERM");
  });

  for (const [round, how] of [
    [0, "waiting on another screen"],
    [1, "reloaded from the menu as the host starts"],
    [2, "watching the lobby"],
    [3, "reloaded from the menu as the host starts"],
  ]) {
    test(`round ${round + 1}: the guest, ${how}, sees its draft`, async () => {
      const key = `комната ${round + 1}`;
      await page("host").select("[data-testid=online-role]", "create");
      await typeInto("host", "[data-testid=room-key]", key);
      await page("host").click("[data-testid=room-connect]");
      await page("host").waitForSelector("[data-testid=lobby]");
      await page("guest").select("[data-testid=online-role]", "join");
      await typeInto("guest", "[data-testid=room-key]", key);
      await page("guest").click("[data-testid=room-connect]");
      await page("guest").waitForSelector("[data-testid=lobby]");
      await waitFor(() => page("host").$eval("[data-testid=room-start]", (b) => !b.disabled), 10000, "start enabled");

      if (how === "waiting on another screen") await tab("guest", "Коллекция");
      await page("host").click("[data-testid=room-start]");
      if (how.startsWith("reloaded")) {
        await page("guest").evaluate(() => (window.oldPage = true));
        reloadFromMenu("guest");
        await waitFor(() => page("guest").evaluate(() => !window.oldPage && !!document.querySelector("nav.tabs")).catch(() => false), 20000, "the reload");
      }
      if (how !== "watching the lobby") await openLimited("guest");
      await page("guest").waitForSelector("[data-testid=booster] > [data-testid=card-tile]", { timeout: 20000 });
      await page("host").waitForSelector("[data-testid=booster] > [data-testid=card-tile]", { timeout: 20000 });

      // Both stop: the host ends the tournament, the guest leaves the room.
      for (const who of ["host", "guest"]) {
        await page(who).keyboard.press("Escape");
        const leave = await page(who).waitForSelector("[data-testid=room-leave], [data-testid=online-block]", { timeout: 10000 });
        if (await leave.evaluate((e) => e.dataset.testid === "room-leave")) await leave.click();
        await page(who).waitForSelector("[data-testid=online-block]", { timeout: 10000 });
      }
      assert.deepEqual(errors, []);
    });
  }
});

// A room on this computer asks the home router to forward its port. With no router answering (as
// on this machine), the online block says which port to forward by hand or to choose "Интернет",
// and the room works on the home network all the same. The mapping itself is tested against a
// router daemon in network namespaces (tests/services/port_mapping_netns.sh).
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import path from "node:path";
import { openSession, screenshotDir, waitFor } from "./harness.mjs";
import { seatMoves } from "./helpers/online.mjs";

describe("a room on this computer and the home router", () => {
  let session;
  const page = () => session.page;
  const { button, openLimited, typeInto } = seatMoves(page);
  const text = (selector) => page().$eval(selector, (e) => e.textContent.trim()).catch(() => "");

  before(async () => {
    mkdirSync(screenshotDir, { recursive: true });
    session = await openSession({ waitForSelector: "[data-testid=card-tile]" });
  });
  after(() => session?.close());

  test("with no router answering, the block names the port to forward and the room stays open", async () => {
    await openLimited();
    await page().waitForSelector("[data-testid=online-block]");
    await typeInto(undefined, "[data-testid=player-name]", "Хозяин");
    await page().keyboard.press("Tab");
    await typeInto(undefined, "[data-testid=room-key]", "комната за роутером");
    await page().select("[data-testid=room-server]", "local");
    await (await button(undefined, "Создать комнату")).click();
    await page().waitForSelector("[data-testid=lobby]");
    const address = await text("[data-testid=invite-address]");
    const port = /^ws:\/\/[^/]+:(\d+)\/zyrk-relay\/[A-Za-z0-9_-]{22}$/.exec(address)?.[1];
    assert.ok(port, address);
    // First the question to the router, then its outcome: the port and the two ways out.
    const answered = await waitFor(
      async () => {
        const note = await text("[data-testid=invite-note]");
        return note.includes("(TCP)") ? note : null;
      },
      30000,
      "the router's answer",
    );
    assert.ok(answered.includes(`порт ${port}`), answered);
    assert.ok(answered.includes("«Интернет»"), answered);
    await waitFor(async () => (await page().$$("[data-testid=lobby-seat] .dot.lit")).length === 1, 10000, "the room open");
    await page().screenshot({ path: path.join(screenshotDir, "online-router-unanswered.png") });
    const cdp = await page().target().createCDPSession();
    await cdp.send("Emulation.setDeviceMetricsOverride", { width: 420, height: 860, deviceScaleFactor: 1, mobile: false });
    await waitFor(() => page().$("nav.bottom-bar"), 5000, "the narrow layout");
    await page().screenshot({ path: path.join(screenshotDir, "online-router-unanswered-narrow.png") });
    await cdp.send("Emulation.clearDeviceMetricsOverride");
    await (await button(undefined, "Покинуть комнату")).click();
    await page().waitForSelector("[data-testid=room-connect]");
  });
});

// One host and one guest through the relay start a room again and again: the guest sees its
// draft each time, whether it waited on another screen, had its page reloaded from the menu as
// the host started, or watched the lobby. Then the host referees: it pauses and resumes the clock
// for everyone, its program dies and takes the tournament up again from the banner and from the
// "Прерванный турнир" question (or starts anew), and both programs forget their stored rooms.
// No page error is seen in either program.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import path from "node:path";
import { openSession, programWindows, restart, screenshot, screenshotDir, waitFor } from "./harness.mjs";
import { seatMoves, startRelay } from "./helpers/online.mjs";

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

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
  const { button, openLimited, typeInto } = seatMoves(page);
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

  // The host, its role chosen, opens the room under key; the guest joins it.
  const bothInRoom = async (key) => {
    await typeInto("host", "[data-testid=room-key]", key);
    await page("host").click("[data-testid=room-connect]");
    await page("host").waitForSelector("[data-testid=lobby]");
    await page("guest").select("[data-testid=online-role]", "join");
    await typeInto("guest", "[data-testid=room-key]", key);
    await page("guest").click("[data-testid=room-connect]");
    await page("guest").waitForSelector("[data-testid=lobby]");
  };

  before(async () => {
    relay = await startRelay();
    mkdirSync(screenshotDir, { recursive: true });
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
      await bothInRoom(key);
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

  // The referee's room of the tests below; the host's program is killed and started again.
  const refereeKey = "комната судьи";
  const view = (who) => page(who).evaluate(() => window.hostCall("Room.View"));
  const draftOptions = (who) => page(who).evaluate(() => window.hostApi.getData("settings").draft_options);
  // The program's local storage as it lies on disk.
  const stored = (who) => {
    const file = path.join(people[who].home.config, "drakvency-next", "local_storage.json");
    return existsSync(file) ? JSON.parse(readFileSync(file, "utf8")) : {};
  };
  const clockOf = (who) =>
    page(who)
      .$eval("[data-testid=room-clock]", (e) => ({ text: e.textContent.trim(), paused: e.classList.contains("paused") }))
      .catch(() => null);
  const bannerText = (who) => page(who).$eval("[data-testid=room-banner] span", (e) => e.textContent.trim()).catch(() => "");
  const refereeing = (who) => page(who).waitForSelector("xpath/.//h2[text()='Ты — судья!']", { timeout: 20000 });
  // The host back from a killed program, on the limited screen.
  const hostDiesAndStarts = async () => {
    await restart(people.host);
    watch("host");
    await openLimited("host");
  };
  // The guest is in the tournament again: its organizer is back and a booster is there to pick.
  const guestDrafting = async () => {
    await waitFor(async () => !(await view("guest")).hostGone, 30000, "the organizer back on the guest");
    await page("guest").waitForSelector("[data-testid=booster]:not(.waiting) > [data-testid=card-tile]", { timeout: 20000 });
  };

  test("the referee conducts without playing and pauses the clock for everyone until it resumes", async () => {
    // "Хост-Судья" by the keyboard: one step down from "Хост-Игрок" on the focused select.
    await page("host").focus("[data-testid=online-role]");
    await page("host").keyboard.press("ArrowDown");
    await waitFor(async () => (await draftOptions("host")).online_mode === "referee", 5000, "the role written");
    assert.equal(await page("host").$eval("[data-testid=online-role]", (s) => s.selectedOptions[0].textContent), "Хост-Судья");
    await bothInRoom(refereeKey);
    const mark = (who) => page(who).$eval("[data-testid=lobby-seat] .mark", (e) => `${e.textContent} ${e.title}`).catch(() => "");
    for (const who of ["host", "guest"]) await waitFor(async () => (await mark(who)) === "⚖ Судья: проводит, но не играет", 10000, `the referee's mark on ${who}`);
    await waitFor(() => page("host").$eval("[data-testid=room-start]", (b) => !b.disabled), 10000, "start enabled");
    await page("host").click("[data-testid=room-start]");

    // The referee has no booster and no chip; the guest picks; the stored room says who referees.
    await page("guest").waitForSelector("[data-testid=booster] > [data-testid=card-tile]", { timeout: 20000 });
    await refereeing("host");
    assert.equal(await page("host").$("[data-testid=booster]"), null);
    const room = await view("host");
    assert.ok(room.referee && room.roster[0].referee);
    const chips = await page("host").$$eval("[data-testid=player-chip] .name", (c) => c.map((e) => e.textContent));
    assert.deepEqual(chips, room.roster.filter((seat) => !seat.referee).map((seat) => seat.name));
    const snapshot = JSON.parse(stored("host").dzyrk_online_session);
    assert.equal(snapshot.roomKey, refereeKey);
    const state = JSON.parse(snapshot.state);
    assert.equal(state.phase, "drafting");
    assert.equal(state.referee, true);
    assert.deepEqual(state.all_boosters[0][0], [], "the referee's seat is dealt nothing");

    // The clock runs on the guest's screen; "⏸" freezes it on both screens at the same time left.
    const first = await waitFor(() => clockOf("guest"), 10000, "the guest's clock");
    await waitFor(async () => (await clockOf("guest"))?.text !== first.text, 5000, "the guest's clock running");
    await page("host").click("[data-testid=clock-pause][title='Пауза таймера']");
    await page("host").waitForSelector("[data-testid=clock-resume][title='Продолжить таймер']");
    const paused = await waitFor(async () => ((room) => room.paused && room)(await view("host")), 5000, "the host's room paused");
    assert.equal(paused.deadline, 0);
    assert.ok(paused.pausedRemainMs > 0);
    const guestPaused = await waitFor(async () => ((room) => room.paused && room)(await view("guest")), 5000, "the guest's room paused");
    assert.equal(guestPaused.pausedRemainMs, paused.pausedRemainMs);
    const seconds = Math.ceil(paused.pausedRemainMs / 1000);
    const frozen = `⏸ ${Math.floor(seconds / 60)}:${String(seconds % 60).padStart(2, "0")}`;
    for (const who of ["host", "guest"]) {
      await waitFor(async () => ((clock) => clock?.paused && clock.text === frozen)(await clockOf(who)), 5000, `the frozen clock on ${who}`);
    }
    await page("host").screenshot({ path: path.join(screenshotDir, "online-referee-paused-host.png") });
    await page("guest").screenshot({ path: path.join(screenshotDir, "online-referee-paused-guest.png") });
    // Every look at both screens for 2.5 s finds the same time left.
    for (const until = Date.now() + 2500; Date.now() < until; await sleep(250)) {
      for (const who of ["host", "guest"]) assert.equal((await clockOf(who))?.text, frozen, `the clock on ${who} stays`);
    }

    // "▶" gives back the time that was left, not less the pause, and the clocks run again.
    const resumedAt = Date.now();
    await page("host").click("[data-testid=clock-resume]");
    await page("host").waitForSelector("[data-testid=clock-pause]");
    const resumed = await waitFor(async () => ((room) => !room.paused && room.deadline > 0 && room)(await view("host")), 5000, "the host's room running");
    assert.ok(Math.abs(resumed.deadline - resumedAt - paused.pausedRemainMs) < 1500, `${resumed.deadline - resumedAt} ms left, ${paused.pausedRemainMs} frozen`);
    for (const who of ["host", "guest"]) {
      const again = await waitFor(async () => ((clock) => clock && !clock.paused && clock)(await clockOf(who)), 5000, `the clock running on ${who}`);
      await waitFor(async () => (await clockOf(who))?.text !== again.text, 5000, `the clock counting on ${who}`);
    }
    assert.equal((await view("guest")).paused, false);
    assert.deepEqual(errors, []);
  });

  test("a host whose program died finds «Прерванный турнир» on its banner, and «Восстановить» takes the tournament up", async () => {
    await hostDiesAndStarts();
    await page("host").waitForSelector("[data-testid=room-banner]");
    assert.equal(await bannerText("host"), `Прерванный турнир: ${refereeKey}`);
    await page("host").screenshot({ path: path.join(screenshotDir, "online-banner-interrupted.png") });
    await page("guest").waitForSelector("xpath/.//span[text()='Организатор недоступен']", { timeout: 30000 });

    await (await button("host", "Восстановить")).click();
    await refereeing("host");
    const room = await waitFor(async () => ((room) => room.connection === "connected" && room)(await view("host")), 20000, "the restored room open");
    assert.deepEqual([room.role, room.roomKey, room.phase, room.referee], ["host", refereeKey, "drafting", true]);
    assert.equal((await draftOptions("host")).online_mode, "create");
    assert.equal(await page("host").$("[data-testid=room-banner]"), null);
    await guestDrafting();
    assert.deepEqual(errors, []);
  });

  for (const [answer, key, outcome] of [
    // «&Да» is the Russian Yes: its mnemonic letter presses it.
    ["«Восстановить» takes it up", "Cyrillic_de", "drafting"],
    ["«Начать заново» opens an empty lobby", "Return", "lobby"],
  ]) {
    test(`the key of an unfinished tournament typed again asks «Прерванный турнир»: ${answer}`, async () => {
      await hostDiesAndStarts();
      await page("host").waitForSelector("[data-testid=room-banner]");
      await typeInto("host", "[data-testid=room-key]", refereeKey);
      await page("host").click("[data-testid=room-connect]");
      // The question is the system's: answered by a key pressed on it.
      const { display } = people.host.display;
      const [box] = await waitFor(() => ((found) => found.length > 0 && found)(programWindows(display, "Прерванный турнир")), 10000, "the question");
      if (outcome === "drafting") screenshot(display, "online-question-interrupted");
      const xdotool = (...args) => execFileSync("xdotool", args, { env: { ...process.env, DISPLAY: display } });
      xdotool("mousemove", String(box.x + Math.round(box.width / 2)), String(box.y + 20), "click", "1");
      xdotool("key", key);
      await waitFor(() => programWindows(display, "Прерванный турнир").length === 0, 10000, "the question answered");

      const room = await waitFor(async () => ((room) => room.active && room.connection === "connected" && room)(await view("host")), 20000, "the room open");
      assert.deepEqual([room.roomKey, room.phase], [refereeKey, outcome]);
      if (outcome === "drafting") {
        await refereeing("host");
        await guestDrafting();
      } else {
        await page("host").waitForSelector("[data-testid=lobby]");
        assert.equal(room.roster[0].isHost, true);
        // A new room does not drop the stored tournament: that happens when it starts.
        assert.equal(JSON.parse(stored("host").dzyrk_online_session).roomKey, refereeKey);
      }
      assert.deepEqual(errors, []);
    });
  }

  for (const [who, label, leaveTheRoom] of [
    ["host", "Прерванный турнир: ", async () => (await button("host", "Покинуть комнату")).click()],
    [
      "guest",
      "Онлайн-драфт: ",
      async () => {
        await restart(people.guest);
        watch("guest");
        await openLimited("guest");
      },
    ],
  ]) {
    test(`«Забыть» on the ${who}'s banner "${label}…" forgets the stored room on screen and on disk`, async () => {
      await leaveTheRoom();
      await page(who).waitForSelector("[data-testid=room-banner]", { timeout: 10000 });
      assert.equal(await bannerText(who), label + refereeKey);
      const keys = ["dzyrk_online_session", "dzyrk_online_guest"];
      assert.ok(keys.some((key) => key in stored(who)));
      await (await button(who, "Забыть")).click();
      await page(who).waitForSelector("[data-testid=room-banner]", { hidden: true });
      await waitFor(() => keys.every((key) => !(key in stored(who))), 5000, "both keys gone from the file");
      assert.deepEqual(await page(who).evaluate(() => window.hostCall("Room.Banners")), { snapshotKey: null, guestKey: null });
      await page(who).waitForSelector("[data-testid=online-block]");
      assert.deepEqual(errors, []);
    });
  }
});

// The draft log driven as a person does: a local draft of eight seats picked by clicks, its
// review stepped through all 36 picks by keys and the mouse, the log saved and opened again by a
// second start of the program, two replays of one limited file compared side by side, and the
// files the review refuses; then an online room whose guest drops out in round 2 and still has
// its whole log, as the host kept it.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { copyFileSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import path from "node:path";
import { launch, openSession, restart, screenshotDir, waitFor, waitForExit } from "./harness.mjs";
import { seatMoves, startRelay } from "./helpers/online.mjs";

// Save dialogs answer with one file, open dialogs with another; questions are answered "no".
const files = (home) => ({ saved: path.join(home.home, "saved.file"), opened: path.join(home.home, "журнал.vlkd") });
const programEnv = (home) => ({ ZYRK_TEST_SAVE_FILE: files(home).saved, ZYRK_TEST_OPEN_FILE: files(home).opened, ZYRK_TEST_CONFIRM: "0" });

describe("the draft log", () => {
  let session;
  const page = () => session.page;
  const ids = (grid) => page().$$eval(`[data-testid=${grid}] > [data-testid=card-tile]`, (t) => t.map((e) => e.dataset.id));
  const options = () => page().evaluate(() => window.hostApi.getData("settings").draft_options);
  const tile = (grid, at) => `[data-testid=${grid}] > [data-testid=card-tile]:nth-child(${at + 1})`;
  const home = (name) => path.join(session.home.home, name);
  const openLimited = async () => {
    const [tab] = await page().$$("xpath/.//nav[contains(@class,'tabs')]/a[text()='Лимитед']");
    await tab.click();
    await page().waitForSelector("[data-testid=limited-setup], [data-testid=limited-drafting], [data-testid=limited-building], [data-testid=draft-review]");
  };
  // What the review shows at the current pick: per log, the booster, the framed and marked
  // cards, the pool and the taken card named in the text.
  const shown = () =>
    page().$eval("[data-testid=draft-review]", (review) => ({
      label: review.querySelector("[data-testid=review-label]")?.textContent,
      current: [...review.querySelectorAll("[data-testid=review-pick]")].findIndex((b) => b.getAttribute("aria-current") === "true"),
      logs: [...review.querySelectorAll("[data-testid=review-log]")].map((log) => ({
        booster: [...log.querySelectorAll("[data-testid=review-booster] > [data-testid=review-card]")].map((c) => c.dataset.id),
        framed: [...log.querySelectorAll("[data-testid=review-booster] > .taken")].map((c) => c.dataset.id),
        best: [...log.querySelectorAll("[data-testid=review-booster] > .best")].map((c) => c.dataset.id),
        pool: [...log.querySelectorAll("[data-testid=review-pool] > [data-testid=review-card]")].map((c) => c.dataset.id),
        taken: log.querySelector("[data-testid=review-taken]")?.dataset.id,
      })),
    }));
  // A file a save dialog wrote: read once it is there and parses, then kept under another name.
  const savedFile = async (keep) => {
    const saved = files(session.home).saved;
    const text = await waitFor(() => {
      try {
        const value = readFileSync(saved, "utf8");
        JSON.parse(value);
        return value;
      } catch {
        return null;
      }
    }, 5000, "the saved file");
    copyFileSync(saved, home(keep));
    writeFileSync(saved, "");
    return text;
  };
  // A whole local draft picked by clicks, continuing after each break; choose(n, booster) gives
  // the tile of the n-th pick. Returns each pick's booster as shown and the card taken.
  const draftByClicks = async (choose) => {
    const picks = [];
    while (!(await page().$("[data-testid=limited-building]"))) {
      if (await page().$("[data-testid=break-continue]")) {
        await page().click("[data-testid=break-continue]");
        await page().waitForSelector("[data-testid=booster] > [data-testid=card-tile]");
        continue;
      }
      const booster = await ids("booster");
      const at = choose(picks.length, booster);
      picks.push({ booster, taken: booster[at] });
      await page().click(tile("booster", at));
      await waitFor(
        async () =>
          (await page().$("[data-testid=limited-building]")) ||
          (await page().$("[data-testid=break-continue]")) ||
          ((await options()).own_cards.length === picks.length && (await ids("booster")).length === booster.length - 1),
        10000,
        "the pick",
      );
    }
    return picks;
  };
  const narrow = async (name) => {
    const cdp = await page().target().createCDPSession();
    await cdp.send("Emulation.setDeviceMetricsOverride", { width: 420, height: 860, deviceScaleFactor: 1, mobile: false });
    try {
      await waitFor(() => page().$("nav.bottom-bar"), 5000, "the narrow layout");
      await waitFor(() => page().$eval("[data-testid=draft-review] .picks", (l) => getComputedStyle(l).display === "flex"), 5000, "the narrow review");
      await pictures();
      await page().screenshot({ path: path.join(screenshotDir, `${name}.png`) });
    } finally {
      await cdp.send("Emulation.clearDeviceMetricsOverride");
      await waitFor(async () => !(await page().$("nav.bottom-bar")), 5000, "the wide layout");
    }
  };
  // Every picture of the review in view drawn, for a screenshot.
  const pictures = () =>
    waitFor(
      () =>
        page().$$eval("[data-testid=draft-review] img", (images) =>
          images.filter((i) => i.getBoundingClientRect().top < innerHeight).every((i) => i.complete && i.naturalWidth > 0),
        ),
      10000,
      "the pictures",
    );
  const toast = (text) =>
    waitFor(() => page().$$eval(".toast", (t, wanted) => t.some((e) => e.textContent.includes(wanted)), text), 5000, `the toast «${text}»`);

  let firstDraft;
  let replays;

  before(async () => {
    session = await openSession({ env: programEnv, waitForSelector: "[data-testid=card-tile]" });
    mkdirSync(screenshotDir, { recursive: true });
  });
  after(() => session?.close());

  test("a local draft of eight seats picked by clicks; its review steps through all 36 picks", async () => {
    await openLimited();
    assert.equal((await options()).bots, 7);
    await page().click("[data-testid=setup-start]");
    await page().waitForSelector("[data-testid=booster] > [data-testid=card-tile]");
    firstDraft = await draftByClicks((n, booster) => (n * 5) % booster.length);
    assert.equal(firstDraft.length, 36);

    await page().click("[data-testid=draft-log]");
    await page().waitForSelector("[data-testid=draft-review]");
    assert.equal((await page().$$("[data-testid=review-pick]")).length, 36);
    for (let n = 0; n < 36; n++) {
      const expected = `Бустер ${Math.floor(n / 12) + 1}, пик ${(n % 12) + 1}`;
      const now = await waitFor(async () => {
        const s = await shown();
        return s.label === expected && s.current === n && s.logs[0].pool.length === n ? s : null;
      }, 5000, expected);
      const [log] = now.logs;
      assert.deepEqual(log.booster, firstDraft[n].booster, expected);
      assert.deepEqual(log.framed, [firstDraft[n].taken], expected);
      assert.equal(log.taken, firstDraft[n].taken);
      assert.equal(log.best.length, 1, "the model's best card is marked once");
      assert.ok(log.booster.includes(log.best[0]));
      assert.deepEqual(log.pool, firstDraft.slice(0, n).map((p) => p.taken));
      if (n === 14) {
        await pictures();
        await page().screenshot({ path: path.join(screenshotDir, "draft-review.png") });
      }
      await page().keyboard.press("ArrowRight");
    }
    assert.equal((await shown()).current, 35, "→ stops at the last pick");

    // The mouse: a pick in the list, then the arrow button back.
    await page().click("[data-testid=review-pick][data-at='13']");
    await waitFor(async () => (await shown()).label === "Бустер 2, пик 2", 5000, "the pick clicked");
    await page().click("[aria-label='Предыдущий пик']");
    await waitFor(async () => (await shown()).label === "Бустер 2, пик 1", 5000, "one pick back");
    await page().keyboard.press("Home");
    await waitFor(async () => (await shown()).label === "Бустер 1, пик 1", 5000, "the first pick");

    // A right click shows the card in the viewer; Escape closes the viewer, not the review.
    await page().click("[data-testid=review-booster] > [data-testid=review-card]:nth-child(2) [data-testid=card-tile]", { button: "right" });
    await page().waitForSelector("[data-testid=card-viewer]");
    await page().keyboard.press("Escape");
    await waitFor(async () => !(await page().$("[data-testid=card-viewer]")), 5000, "the viewer closed");
    assert.ok(await page().$("[data-testid=draft-review]"));
    await narrow("draft-review-narrow");

    // The log saved as a file: the tournament's boosters, seat 0 and every pick.
    await page().click("[data-testid=review-save]");
    const log = JSON.parse(await savedFile("первый.vlkd"));
    const stored = await options();
    assert.deepEqual(log.boosters, stored.last_boosters);
    assert.equal(log.seat, 0);
    assert.deepEqual(log.picks.map((p) => p.taken), firstDraft.map((p) => p.taken));
    assert.deepEqual(log.picks[12].booster, firstDraft[12].booster);
    assert.deepEqual([log.picks[12].round, log.picks[12].pick], [2, 1]);

    await page().keyboard.press("Escape");
    await page().waitForSelector("[data-testid=limited-building]");
    // The limited file stays the boosters alone, byte for byte as before.
    await page().click("[data-testid=save-tournament]");
    const tournament = await savedFile("турнир.vlkl");
    assert.equal(tournament, JSON.stringify(stored.last_boosters));
  });

  test("a saved log opened by a second start of the program shows its review", async () => {
    await restart(session, programEnv(session.home));
    const second = await launch({ display: session.display.display, home: session.home, args: ["первый.vlkd"], cwd: session.home.home, debug: false });
    assert.equal(await waitForExit(second.child, 20000), 0);
    await page().waitForSelector("[data-testid=draft-review]", { timeout: 15000 });
    assert.equal((await page().$$("[data-testid=review-pick]")).length, 36);
    const now = await shown();
    assert.equal(now.label, "Бустер 1, пик 1");
    assert.deepEqual(now.logs[0].booster, firstDraft[0].booster);
    assert.deepEqual(now.logs[0].framed, [firstDraft[0].taken]);
    assert.equal(await page().$("[data-testid=review-save]"), null, "only the event's own log is saved from here");
    await page().click("[data-testid=review-close]");
    await page().waitForSelector("[data-testid=limited-building]");
  });

  test("two replays of one limited file with different picks, compared side by side", async () => {
    const replay = async (choose) => {
      await page().keyboard.press("Escape"); // back to the setup
      await page().waitForSelector("[data-testid=limited-setup]");
      copyFileSync(home("турнир.vlkl"), files(session.home).opened);
      const [load] = await page().$$("xpath/.//button[normalize-space(text())='Загрузить драфт']");
      await load.click();
      await page().waitForSelector("[data-testid=booster] > [data-testid=card-tile]");
      return draftByClicks(choose);
    };
    const first = await replay(() => 0);
    await page().click("[data-testid=draft-log]");
    await page().waitForSelector("[data-testid=draft-review]");
    // A replay shows the file's boosters: its first booster is the original draft's.
    assert.deepEqual((await shown()).logs[0].booster, firstDraft[0].booster);
    await page().click("[data-testid=review-save]");
    await savedFile("повтор.vlkd");
    await page().click("[data-testid=review-close]");

    const second = await replay((n, booster) => booster.length - 1);
    await page().click("[data-testid=draft-log]");
    await page().waitForSelector("[data-testid=draft-review]");
    copyFileSync(home("повтор.vlkd"), files(session.home).opened);
    await page().click("[data-testid=review-add]");
    await waitFor(async () => (await shown()).logs.length === 2, 5000, "two logs side by side");

    const agreed = first.filter((p, n) => p.taken === second[n].taken).length;
    assert.ok(agreed < 36, "the replays took different cards");
    assert.equal(await page().$eval("[data-testid=review-agreement]", (e) => e.textContent), `Совпало ${agreed} из 36`);
    const marks = await page().$$eval("[data-testid=review-pick] .agree", (m) => m.map((e) => e.textContent));
    assert.deepEqual(marks, first.map((p, n) => (p.taken === second[n].taken ? "=" : "≠")));
    assert.deepEqual(await page().$$eval("[data-testid=review-log] .name", (n) => n.map((e) => e.textContent)), ["Мой драфт", "журнал"]);
    for (const n of [0, 20]) {
      await page().click(`[data-testid=review-pick][data-at='${n}']`);
      const now = await waitFor(async () => {
        const s = await shown();
        return s.current === n ? s : null;
      }, 5000, `pick ${n}`);
      assert.deepEqual(now.logs.map((l) => l.taken), [second[n].taken, first[n].taken]);
      assert.deepEqual(now.logs.map((l) => l.booster), [second[n].booster, first[n].booster]);
    }
    await page().mouse.move(5, 5);
    await pictures();
    await page().screenshot({ path: path.join(screenshotDir, "draft-review-compared.png") });
    await narrow("draft-review-compared-narrow");

    // Logs the review refuses, each with its reason; the comparison stays as it was.
    const log = JSON.parse(readFileSync(home("повтор.vlkd"), "utf8"));
    const bad = [
      ["{не JSON", "Журнал драфта не прочитан: в нём не JSON."],
      [JSON.stringify({ ...log, boosters: [log.boosters[1], log.boosters[0]] }), "Журналы от разных бустеров"],
      [JSON.stringify({ ...log, picks: [{ ...log.picks[0], booster: ["99999"], taken: "99999" }] }), "Журнал драфта не прочитан: карты \"99999\" нет в базе карт."],
      // A card of the second round's set, taken from a booster of the first.
      [JSON.stringify({ ...log, picks: [{ ...log.picks[0], taken: log.picks[20].taken }] }), "которой в нём нет."],
    ];
    for (const [text, message] of bad) {
      writeFileSync(files(session.home).opened, text);
      await page().click("[data-testid=review-add]");
      await toast(message);
      assert.equal((await shown()).logs.length, 2);
    }
    await page().click("[data-testid=review-close]");
    await page().waitForSelector("[data-testid=limited-building]");
    replays = { first, second };
  });

  test("two logs named by one start of the program open together, compared", async () => {
    const second = await launch({
      display: session.display.display,
      home: session.home,
      args: ["первый.vlkd", "повтор.vlkd"],
      cwd: session.home.home,
      debug: false,
    });
    assert.equal(await waitForExit(second.child, 20000), 0);
    await waitFor(async () => (await page().$("[data-testid=draft-review]")) && (await shown()).logs.length === 2, 15000, "both logs");
    assert.deepEqual(await page().$$eval("[data-testid=review-log] .name", (n) => n.map((e) => e.textContent)), ["первый", "повтор"]);
    const agreed = firstDraft.filter((p, n) => p.taken === replays.first[n].taken).length;
    assert.equal(await page().$eval("[data-testid=review-agreement]", (e) => e.textContent), `Совпало ${agreed} из 36`);
    assert.deepEqual((await shown()).logs.map((l) => l.taken), [firstDraft[0].taken, replays.first[0].taken]);
  });
});

describe("a guest's draft log in an online room", () => {
  let relay;
  const people = {};
  const page = (who) => people[who].page;
  const options = (who) => page(who).evaluate(() => window.hostApi.getData("settings").draft_options);
  const { button, openLimited, typeInto } = seatMoves(page);
  const pause = (ms) => new Promise((r) => setTimeout(r, ms));

  before(async () => {
    relay = await startRelay();
    const prepare = (home) => {
      const folder = path.join(home.config, "drakvency-next");
      mkdirSync(folder, { recursive: true });
      writeFileSync(path.join(folder, "local_storage.json"), JSON.stringify({ dzyrk_relay_url: relay.url }));
    };
    for (const who of ["host", "guest"]) {
      people[who] = await openSession({ prepare, waitForSelector: "[data-testid=card-tile]" });
      await openLimited(who);
    }
  });
  after(async () => {
    for (const session of Object.values(people)) await session?.close();
    relay?.child.kill("SIGTERM");
  });

  test("a guest whose program dies in round 2 gets its whole log back and reviews all 36 picks", async () => {
    // Eight seats: the host, six computer seats and the guest.
    await page("host").select("[data-testid=setup-bots]", "6");
    await typeInto("host", "[data-testid=room-key]", "журнал драфта");
    await page("host").click("[data-testid=room-connect]");
    await page("host").waitForSelector("[data-testid=lobby]");
    await page("guest").select("[data-testid=online-role]", "join");
    await typeInto("guest", "[data-testid=room-key]", "журнал драфта");
    await page("guest").click("[data-testid=room-connect]");
    await page("guest").waitForSelector("[data-testid=lobby]");
    await waitFor(() => page("host").$eval("[data-testid=room-start]", (b) => !b.disabled), 10000, "start enabled");
    await page("host").click("[data-testid=room-start]");

    // Both click the first card of every booster and "Готов" in the breaks; the guest's program
    // is killed after its second pick of round 2 and comes back through its banner.
    let killed = false;
    const building = async (who) => !!(await page(who).$("[data-testid=limited-building]"));
    const deadline = Date.now() + 240000;
    while (!((await building("host")) && (await building("guest")))) {
      if (Date.now() > deadline) {
        for (const who of ["host", "guest"]) await page(who).screenshot({ path: path.join(screenshotDir, `draft-log-stuck-${who}.png`) });
        const state = async (who) => {
          const o = await options(who);
          return { step: o.step, round: o.current_booster, own: o.own_cards?.length, booster: o.boosters?.[0]?.length };
        };
        assert.fail(`the draft did not end: ${JSON.stringify({ host: await state("host"), guest: await state("guest"), killed })}`);
      }
      for (const who of ["host", "guest"]) {
        const ready = await page(who).$("[data-testid=break-ready]:not([disabled])");
        if (ready) {
          await ready.click().catch(() => {});
          continue;
        }
        const tile = await page(who).$("[data-testid=booster]:not(.waiting) > [data-testid=card-tile]");
        if (tile) await tile.click().catch(() => {});
      }
      const guest = await options("guest");
      if (!killed && guest.current_booster === 1 && guest.own_cards.length >= 14) {
        killed = true;
        await restart(people.guest);
        await openLimited("guest");
        await page("guest").waitForSelector("[data-testid=room-banner]");
        await (await button("guest", "Переподключиться")).click();
        await page("guest").waitForSelector("[data-testid=limited-drafting], [data-testid=limited-building]", { timeout: 20000 });
        // Back in its seat, the guest holds a log of every pick it has made.
        await waitFor(async () => {
          const o = await options("guest");
          return o.draft_log?.picks.length === o.own_cards.length && o.own_cards.length >= 14;
        }, 10000, "the log back whole");
      }
      await pause(150);
    }
    assert.ok(killed, "the guest's program was killed in round 2");

    const host = await options("host");
    const guest = await options("guest");
    const seat = host.their_names.findIndex((name) => !name.startsWith("Бот "));
    assert.ok(seat >= 0, `the guest's seat among ${host.their_names}`);
    const theirs = host.their_cards[seat];
    assert.equal(guest.side.length, 36);

    await page("guest").click("[data-testid=draft-log]");
    await page("guest").waitForSelector("[data-testid=draft-review]");
    const rows = await page("guest").$$eval("[data-testid=review-pick]", (b) => b.map((e) => e.textContent.trim()));
    assert.deepEqual(rows, Array.from({ length: 36 }, (_, n) => `Бустер ${Math.floor(n / 12) + 1}, пик ${(n % 12) + 1}`));
    const taken = [];
    for (let n = 0; n < 36; n++) {
      const now = await waitFor(
        () =>
          page("guest").$eval(
            "[data-testid=draft-review]",
            (review, n) => {
              const current = [...review.querySelectorAll("[data-testid=review-pick]")].findIndex((b) => b.getAttribute("aria-current") === "true");
              if (current !== n) return null;
              return {
                booster: [...review.querySelectorAll("[data-testid=review-booster] > [data-testid=review-card]")].map((c) => c.dataset.id),
                framed: [...review.querySelectorAll("[data-testid=review-booster] > .taken")].map((c) => c.dataset.id),
              };
            },
            n,
          ),
        5000,
        `pick ${n + 1}`,
      );
      assert.equal(now.framed.length, 1);
      assert.ok(now.booster.includes(now.framed[0]));
      assert.equal(now.booster.length, 12 - (n % 12), "the booster as it was offered");
      taken.push(now.framed[0]);
      await page("guest").keyboard.press("ArrowRight");
    }
    // The log is the host's record of the guest's seat, pick by pick.
    assert.deepEqual(taken, theirs);
    assert.deepEqual(taken, guest.side);
  });
});

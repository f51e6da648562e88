// An online draft between three real programs through the relay on loopback, driven through
// their screens: the host opens a room with a generated key and one bot, two guests type the
// key, the host shuffles the seats with "⚄", moves and removes a guest who comes back, everyone
// picks by clicks through three boosters and the breaks, one guest's program dies mid-round and
// comes back through its banner, and the picks of all seats are exactly the boosters dealt.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, writeFileSync } from "node:fs";
import path from "node:path";
import { openSession, restart, screenshotDir, waitFor } from "./harness.mjs";
import { assertWholeDraft, seatMoves, startRelay } from "./helpers/online.mjs";

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

describe("an online draft between three programs", () => {
  let relay;
  const people = {};
  const prepare = (home) => {
    const folder = path.join(home.config, "drakvency-next");
    mkdirSync(folder, { recursive: true });
    writeFileSync(path.join(folder, "local_storage.json"), JSON.stringify({ dzyrk_relay_url: relay.url }));
  };
  const page = (who) => people[who].page;
  const options = (who) => page(who).evaluate(() => window.hostApi.getData("settings").draft_options);
  const seats = (who) => page(who).$$eval("[data-testid=lobby-seat] .name", (s) => s.map((e) => e.textContent));
  const ids = (who, grid) => page(who).$$eval(`[data-testid=${grid}] > [data-testid=card-tile]`, (t) => t.map((e) => e.dataset.id));
  const { button, openLimited, typeInto } = seatMoves(page);
  const join = async (who, name, key) => {
    await page(who).select("[data-testid=online-role]", "join");
    await page(who).waitForSelector("xpath/.//button[text()='Подключиться']");
    await typeInto(who, "[data-testid=player-name]", name);
    await page(who).keyboard.press("Tab");
    await typeInto(who, "[data-testid=room-key]", key);
    await (await button(who, "Подключиться")).click();
    await page(who).waitForSelector("[data-testid=lobby]");
  };
  const dismissToasts = async (who) => {
    for (const toast of await page(who).$$(".toast")) await toast.click().catch(() => {});
  };

  before(async () => {
    relay = await startRelay();
    mkdirSync(screenshotDir, { recursive: true });
    for (const who of ["host", "first", "second"]) {
      people[who] = await openSession({ prepare, waitForSelector: "[data-testid=card-tile]" });
    }
  });
  after(async () => {
    for (const session of Object.values(people)) await session?.close();
    relay?.child.kill("SIGTERM");
  });

  test("the host opens a room with a generated key; the guests join by typing it", async () => {
    await openLimited("host");
    await page("host").waitForSelector("[data-testid=online-block]");
    await page("host").select("[data-testid=setup-bots]", "1");
    await typeInto("host", "[data-testid=player-name]", "Хозяин <b>");
    await page("host").keyboard.press("Tab");
    await page("host").click("[data-testid=key-button]"); // the dice
    await waitFor(() => page("host").$eval("[data-testid=room-key]", (e) => e.value.split("-").length === 3), 5000, "a key");
    const key = await page("host").$eval("[data-testid=room-key]", (e) => e.value);
    await page("host").screenshot({ path: path.join(screenshotDir, "online-block.png") });
    await (await button("host", "Создать комнату")).click();
    await page("host").waitForSelector("[data-testid=lobby]");
    await waitFor(async () => (await seats("host")).join() === "Хозяин b,Бот 1", 10000, "the host and a bot");
    assert.equal(await page("host").$eval("[data-testid=lobby-key]", (e) => e.textContent), key);

    for (const [who, name] of [
      ["first", "Гость Один"],
      ["second", "Гость Два"],
    ]) {
      await openLimited(who);
      await join(who, name, key);
    }
    const expected = "Хозяин b,Бот 1,Гость Один,Гость Два";
    for (const who of ["host", "first", "second"]) await waitFor(async () => (await seats(who)).join() === expected, 10000, `the seats on ${who}`);
    await waitFor(() => page("host").$$eval(".toast", (t) => t.some((e) => e.textContent === "Гость Два вошёл в комнату")), 5000, "the join toast");
    assert.ok(await page("first").$("xpath/.//p[text()='Параметры турнира задаёт хост']"));
    assert.ok(await page("first").$("xpath/.//p[text()='Ожидаем старта от организатора…']"));
    assert.equal(await page("first").$("[data-testid=setup-bots-row]"), null);
    assert.ok(await page("first").$eval("[data-testid=setup-mode]", (s) => s.disabled));
    await dismissToasts("host");
    await page("host").screenshot({ path: path.join(screenshotDir, "online-lobby-host.png") });
    await page("first").screenshot({ path: path.join(screenshotDir, "online-lobby-guest.png") });
  });

  test("the shuffle «⚄» deals the seats after the organizer anew, and every program shows the new order", async () => {
    const first = await seats("host");
    const roster = () => page("host").evaluate(() => window.hostCall("Room.View").then((v) => v.roster.map((s) => s.name)));
    for (const who of ["first", "second"]) assert.equal(await page(who).$("[data-testid=lobby-shuffle]"), null, `no shuffle for ${who}`);
    // A draw gives one of the six orders of the three seats: shuffle until another order has
    // come up and the first one is back, which the next test starts from.
    const orders = new Set([first.join()]);
    for (let clicks = 1; orders.size < 2 || (await seats("host")).join() !== first.join(); clicks++) {
      assert.ok(clicks <= 60, `the first order back after 60 shuffles; seen ${[...orders].join(" | ")}`);
      await page("host").click("[data-testid=lobby-shuffle]");
      // The room's roster, read after the click's call, is what the host's screen shows next.
      const shown = await waitFor(
        async () => {
          const [onScreen, held] = await Promise.all([seats("host"), roster()]);
          return onScreen.join() === held.join() && onScreen;
        },
        5000,
        "the shuffled seats on the host",
      );
      assert.equal(shown[0], first[0], "the organizer keeps seat 1");
      assert.deepEqual([...shown].sort(), [...first].sort());
      orders.add(shown.join());
      for (const who of ["first", "second"]) await waitFor(async () => (await seats(who)).join() === shown.join(), 10000, `the new order on ${who}`);
    }
    assert.ok(orders.size >= 2);
  });

  test("the host moves a guest, removes one who then comes back, and starts", async () => {
    const rows = await page("host").$$("[data-testid=lobby-seat]");
    const from = await rows[3].boundingBox();
    const to = await rows[1].boundingBox();
    await page("host").mouse.move(from.x + from.width / 2, from.y + from.height / 2);
    await page("host").mouse.down();
    await sleep(500);
    for (let step = 1; step <= 5; step++) await page("host").mouse.move(from.x + from.width / 2, from.y + from.height / 2 + ((to.y - from.y) * step) / 5);
    await page("host").mouse.up();
    await waitFor(async () => (await seats("first")).join() === "Хозяин b,Гость Два,Бот 1,Гость Один", 10000, "the moved seat on a guest");

    const kick = await (await page("host").$$("[data-testid=lobby-seat]"))[1].$("[data-testid=lobby-kick]");
    await kick.click();
    await waitFor(
      async () => (await page("second").$eval("[data-testid=room-error]", (e) => e.textContent).catch(() => "")) === "Организатор исключил вас из комнаты",
      10000,
      "the kicked guest's message",
    );
    await waitFor(async () => !(await seats("host")).includes("Гость Два"), 10000, "the guest removed");
    await (await button("second", "Покинуть комнату")).click();
    await page("second").waitForSelector("[data-testid=online-block]");
    const key = await page("host").$eval("[data-testid=lobby-key]", (e) => e.textContent);
    await (await button("second", "Подключиться")).click();
    await page("second").waitForSelector("[data-testid=lobby]");
    await waitFor(async () => (await seats("host")).length === 4, 10000, `the guest back in ${key}`);

    await waitFor(() => page("host").$eval("[data-testid=room-start]", (b) => !b.disabled), 10000, "start enabled");
    await page("host").click("[data-testid=room-start]");
    for (const who of ["host", "first", "second"]) await page(who).waitForSelector("[data-testid=booster] > [data-testid=card-tile]", { timeout: 20000 });
    await page("first").waitForSelector("[data-testid=players-bar] [data-testid=room-clock]");
    await page("first").screenshot({ path: path.join(screenshotDir, "online-players-bar.png") });
  });

  // Each program clicks the first card of every booster it is shown and "Готов" in the breaks.
  async function playUntil(done, { killAt } = {}) {
    let clicks = 0;
    let killed = false;
    while (!(await done())) {
      for (const who of ["host", "first", "second"]) {
        const p = page(who);
        const ready = await p.$("[data-testid=break-ready]:not([disabled])");
        if (ready) {
          if (who === "first" && !(await p.$(".shot-taken"))) {
            await p.screenshot({ path: path.join(screenshotDir, "online-players-bar-break.png") });
            await p.evaluate(() => document.body.classList.add("shot-taken"));
          }
          await ready.click();
          continue;
        }
        const tile = await p.$("[data-testid=booster]:not(.waiting) > [data-testid=card-tile]");
        if (!tile) continue;
        await tile.click().catch(() => {});
        clicks++;
        if (killAt && !killed && who === "second" && clicks >= killAt) {
          killed = true;
          await killAndReconnect();
        }
      }
      await sleep(150);
    }
  }

  let reconnected = false;
  async function killAndReconnect() {
    const before = (await options("second")).own_cards.length;
    await sleep(500);
    await restart(people.second);
    await openLimited("second");
    // The stored guest key brings the setup with its banner back.
    await page("second").waitForSelector("[data-testid=room-banner]");
    await (await button("second", "Переподключиться")).click();
    await page("second").waitForSelector("[data-testid=limited-drafting]", { timeout: 20000 });
    assert.ok((await options("second")).own_cards.length >= before);
    reconnected = true;
  }

  test("everyone picks through three boosters; a guest killed mid-round comes back through its banner", async () => {
    const finished = async () => {
      for (const who of ["host", "first", "second"]) if (!(await page(who).$("[data-testid=limited-building]"))) return false;
      return true;
    };
    await playUntil(finished, { killAt: 20 });
    assert.ok(reconnected, "the guest was killed and came back");
    const { host, picks } = await assertWholeDraft(options);
    // Each guest's own picks are the host's record of that seat.
    const theirs = host.their_cards.map((list) => [...list].sort().join());
    for (const list of picks.slice(1)) assert.ok(theirs.includes([...list].sort().join()));
  });

  test("a key nobody opened, a key in use, a draft already started and a relay that is down are told on screen", async () => {
    const error = (who) => page(who).$eval("[data-testid=room-error]", (e) => e.textContent).catch(() => "");
    const shows = (who, text, what) => waitFor(async () => (await error(who)) === text, 30000, what);
    const leave = async (who) => {
      await (await button(who, "Покинуть комнату")).click();
      await page(who).waitForSelector("[data-testid=room-connect]");
    };
    const open = async (who, role, key) => {
      if (!(await page(who).$("[data-testid=online-block]"))) {
        await page(who).keyboard.press("Escape");
        await page(who).waitForSelector("[data-testid=online-block]");
      }
      await page(who).select("[data-testid=online-role]", role);
      await typeInto(who, "[data-testid=room-key]", key);
      await page(who).click("[data-testid=room-connect]");
    };

    await open("first", "join", "нет-такой-комнаты");
    await shows("first", "Комната не найдена. Проверьте ключ — или организатор ещё не открыл комнату.", "no such room");
    await leave("first");

    await open("host", "create", "занятый ключ");
    await page("host").waitForSelector("[data-testid=lobby]");
    await open("second", "create", "занятый ключ");
    await shows("second", "Ключ занят: комната с таким ключом уже открыта", "the key in use");
    await leave("second");

    await waitFor(() => page("host").$eval("[data-testid=room-start]", (b) => !b.disabled), 10000, "start with the bot");
    await page("host").click("[data-testid=room-start]");
    await page("host").waitForSelector("[data-testid=limited-drafting]");
    await open("first", "join", "занятый ключ");
    await shows("first", "Драфт уже начался", "the draft started");
    await leave("first");

    relay.child.kill("SIGTERM");
    await sleep(500);
    await open("second", "create", "новая комната");
    await shows(
      "second",
      `Не удалось подключиться к серверу онлайн-драфта. Адрес: ${new URL(relay.url).origin}. Его можно сменить в «Настройки» → «Адрес сервера комнат».`,
      "the relay down",
    );
    await leave("second");
    await page("second").select("[data-testid=online-role]", "create");
    assert.ok(await page("second").$eval("[data-testid=setup-start]", (b) => !b.disabled));
  });
});

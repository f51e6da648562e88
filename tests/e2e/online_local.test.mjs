// A room on this computer: the host's program runs the relay itself, the two guests join by the
// invitation the host copied, handed to them through a second start. Everyone drafts with the
// mouse; a guest killed in round 2 comes back with its picks. The online block's states, the
// relay address in the settings and hostile invitations are checked on screen, and no page error
// is seen in any program.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, writeFileSync } from "node:fs";
import { createServer } from "node:net";
import path from "node:path";
import { clipboardText, launch, openSession, restart, screenshotDir, waitFor, waitForExit } from "./harness.mjs";
import { assertWholeDraft, seatMoves } from "./helpers/online.mjs";

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
// Rooms on this computer are reached at loopback only in tests.
const env = { ZYRK_TEST_ROOM_ADDRESS: "127.0.0.1" };

describe("a room on this computer", () => {
  const people = {};
  const pageErrors = [];
  const page = (who) => people[who].page;
  const options = (who) => page(who).evaluate(() => window.hostApi.getData("settings").draft_options);
  const seats = (who) => page(who).$$eval("[data-testid=lobby-seat] .name", (s) => s.map((e) => e.textContent));
  const text = (who, selector) => page(who).$eval(selector, (e) => e.textContent.trim()).catch(() => "");
  const { button, openLimited, typeInto } = seatMoves(page);
  const watch = (who) => {
    page(who).on("pageerror", (error) => pageErrors.push(`${who}: ${error.message}`));
    page(who).on("console", (message) => {
      if (message.type() === "error" && /Uncaught|TypeError|execCallbacks/.test(message.text())) pageErrors.push(`${who}: ${message.text()}`);
    });
  };
  const logErrors = () =>
    Object.entries(people).flatMap(([who, session]) =>
      session.program
        .log()
        .split("\n")
        .filter((line) => /Uncaught|execCallbacks/.test(line))
        .map((line) => `${who}: ${line}`),
    );
  const clipboard = (who) => clipboardText(people[who].display.display);
  // A second start of the guest's program with a link: handed to the running one, it ends.
  const secondStart = async (who, link) => {
    const second = await launch({ display: people[who].display.display, home: people[who].home, args: [link], env, debug: false });
    assert.equal(await waitForExit(second.child, 20000), 0);
  };
  const toastSays = (who, message) =>
    waitFor(() => page(who).$$eval(".toast", (t, m) => t.some((e) => e.textContent.includes(m)), message), 10000, `the toast "${message}"`);

  // A port on loopback that takes connections and never answers: a relay that does not reply.
  const silent = { sockets: [] };
  before(async () => {
    mkdirSync(screenshotDir, { recursive: true });
    silent.server = createServer((socket) => silent.sockets.push(socket));
    await new Promise((resolve) => silent.server.listen(0, "127.0.0.1", resolve));
    silent.address = `ws://127.0.0.1:${silent.server.address().port}/zyrk-relay`;
    for (const who of ["host", "first", "second"]) {
      // The host's questions ("Новый турнир") are answered "yes".
      people[who] = await openSession({ env: who === "host" ? { ...env, ZYRK_TEST_CONFIRM: "1" } : env, waitForSelector: "[data-testid=card-tile]" });
      watch(who);
    }
  });
  after(async () => {
    for (const session of Object.values(people)) await session?.close();
    for (const socket of silent.sockets) socket.destroy();
    silent.server?.close();
  });

  test("the relay address is checked as it is typed in the settings", async () => {
    await page("host").click("[data-testid=menu-button]");
    for (const entry of await page("host").$$("[data-testid=main-menu] button")) {
      if ((await entry.evaluate((e) => e.textContent)) === "Настройки") await entry.click();
    }
    await page("host").waitForSelector("[data-testid=relay-address]", { timeout: 15000 });
    await typeInto("host", "[data-testid=relay-address]", "http://relay.example");
    await waitFor(async () => (await text("host", "[data-testid=relay-address-error]")) === "Адрес сервера должен начинаться с ws:// или wss://", 5000, "the refusal");
    await page("host").screenshot({ path: path.join(screenshotDir, "settings-relay-address-refused.png") });
    // A good address is kept: it is what the next room connects to.
    await typeInto("host", "[data-testid=relay-address]", silent.address);
    await waitFor(async () => !(await page("host").$("[data-testid=relay-address-error]")), 5000, "the address taken");
    await page("host").keyboard.press("Escape");
    await page("host").waitForSelector("[data-testid=settings]", { hidden: true });
  });

  test("a relay that does not answer is connecting, then failed with its reason and a retry, never both", async () => {
    await openLimited("host");
    await page("host").waitForSelector("[data-testid=online-block]");
    await page("host").screenshot({ path: path.join(screenshotDir, "online-block-setup.png") });
    await page("host").select("[data-testid=setup-bots]", "1");
    await typeInto("host", "[data-testid=player-name]", "Хозяин");
    await page("host").keyboard.press("Tab");
    await typeInto("host", "[data-testid=room-key]", "комната на этом компьютере");
    await (await button("host", "Создать комнату")).click();
    await page("host").waitForSelector("[data-testid=room-connecting]");
    assert.equal(await page("host").$("[data-testid=room-error]"), null);
    assert.equal(await page("host").$("[data-testid=lobby-seat] .dot.lit"), null, "not online while connecting");
    await page("host").screenshot({ path: path.join(screenshotDir, "online-block-connecting.png") });
    // The silent relay goes away: the connection fails.
    for (const socket of silent.sockets) socket.destroy();
    await new Promise((resolve) => silent.server.close(resolve));
    await page("host").waitForSelector("[data-testid=room-retry]", { timeout: 20000 });
    // The failure names the address tried and the setting that holds it.
    const silentHost = silent.address.replace("/zyrk-relay", "");
    assert.equal(
      await text("host", "[data-testid=room-error]"),
      `Не удалось подключиться к серверу онлайн-драфта. Адрес: ${silentHost}. Его можно сменить в «Настройки» → «Адрес сервера комнат».`,
    );
    assert.equal(await page("host").$("[data-testid=room-connecting]"), null);
    assert.equal(await page("host").$("[data-testid=lobby-seat] .dot.lit"), null, "not online when failed");
    assert.match(people.host.program.log(), /Подключение не удалось: Не удалось подключиться к серверу онлайн-драфта/);
    await page("host").screenshot({ path: path.join(screenshotDir, "online-block-failed.png") });
    // "Повторить" tries once more, and fails again with nobody there.
    await page("host").click("[data-testid=room-retry]");
    await page("host").waitForSelector("[data-testid=room-retry]", { timeout: 20000 });
    await (await button("host", "Покинуть комнату")).click();
    await page("host").waitForSelector("[data-testid=online-block]");
  });

  test("the host opens the room on this computer and copies the invitation", async () => {
    await page("host").select("[data-testid=room-server]", "local");
    await (await button("host", "Создать комнату")).click();
    await page("host").waitForSelector("[data-testid=lobby]");
    await waitFor(async () => (await page("host").$$("[data-testid=lobby-seat] .dot.lit")).length === 1, 10000, "connected");
    const address = await text("host", "[data-testid=invite-address]");
    // The address carries the secret that admits friends: 128 random bits.
    assert.match(address, /^ws:\/\/127\.0\.0\.1:\d+\/zyrk-relay\/[A-Za-z0-9_-]{22}$/);
    await page("host").screenshot({ path: path.join(screenshotDir, "online-block-local-room.png") });
    // The same lobby in a narrow window: nothing overlaps, the address stays readable.
    const cdp = await page("host").target().createCDPSession();
    await cdp.send("Emulation.setDeviceMetricsOverride", { width: 420, height: 860, deviceScaleFactor: 1, mobile: false });
    await waitFor(() => page("host").$("nav.bottom-bar"), 5000, "the narrow layout");
    await page("host").screenshot({ path: path.join(screenshotDir, "online-block-local-room-narrow.png") });
    await cdp.send("Emulation.clearDeviceMetricsOverride");
    await waitFor(async () => !(await page("host").$("nav.bottom-bar")), 5000, "the wide layout again");
    await page("host").click("[data-testid=copy-invite]");
    const link = await waitFor(() => {
      const copied = clipboard("host");
      return copied.startsWith("drakvelzyrk://room?") ? copied : null;
    }, 5000, "the invitation on the clipboard");
    const url = new URL(link);
    assert.equal(url.searchParams.get("relay"), address);
    assert.equal(url.searchParams.get("key"), "комната на этом компьютере");
    people.host.invitation = link;
  });

  test("hostile invitations say why and join nothing", async () => {
    const cases = [
      ["drakvelzyrk://room?relay=ws%3A%2F%2F127.0.0.1%3A1", "В приглашении нет ключа комнаты"],
      ["drakvelzyrk://room?relay=ftp%3A%2F%2F127.0.0.1&key=abc", "Приглашение не подходит: Адрес сервера должен начинаться с ws:// или wss://"],
      [`drakvelzyrk://room?relay=ws%3A%2F%2F${"a".repeat(10000)}&key=abc`, "Приглашение в комнату слишком длинное"],
    ];
    for (const [link, message] of cases) {
      await secondStart("first", link);
      await toastSays("first", message);
    }
    await page("first").screenshot({ path: path.join(screenshotDir, "online-invitation-refused.png") });
    assert.equal(await page("first").$("[data-testid=lobby]"), null);
    // An address of this computer where no relay listens: the player is told, and leaves.
    await secondStart("first", `drakvelzyrk://room?relay=${encodeURIComponent(silent.address)}&key=abc`);
    const unreachable = `Сервер недоступен. Повторяем… Адрес: ${silent.address.replace("/zyrk-relay", "")}.`;
    await waitFor(async () => (await text("first", "[data-testid=room-error]")) === unreachable, 20000, "the relay not found");
    await waitFor(() => people.first.program.log().includes("Подключение не удалось: Сервер недоступен. Повторяем…"), 5000, "the failure logged");
    await (await button("first", "Покинуть комнату")).click();
    await page("first").waitForSelector("[data-testid=online-block]");
  });

  test("the guests join by the invitation handed over by a second start", async () => {
    for (const [who, name] of [
      ["first", "Гость Один"],
      ["second", "Гость Два"],
    ]) {
      await openLimited(who);
      await typeInto(who, "[data-testid=player-name]", name);
      await page(who).keyboard.press("Tab");
      await secondStart(who, people.host.invitation);
      await page(who).waitForSelector("[data-testid=lobby]", { timeout: 20000 });
    }
    const expected = "Хозяин,Бот 1,Гость Один,Гость Два";
    for (const who of ["host", "first", "second"]) await waitFor(async () => (await seats(who)).join() === expected, 15000, `the seats on ${who}`);
    assert.equal((await options("first")).online_mode, "join");
    await page("first").screenshot({ path: path.join(screenshotDir, "online-block-guest-joined.png") });
    await waitFor(() => page("host").$eval("[data-testid=room-start]", (b) => !b.disabled), 10000, "start enabled");
    await page("host").click("[data-testid=room-start]");
    for (const who of ["host", "first", "second"]) await page(who).waitForSelector("[data-testid=booster] > [data-testid=card-tile]", { timeout: 20000 });
  });

  let reconnected = false;
  async function killAndComeBack() {
    const before = (await options("first")).own_cards.length;
    await restart(people.first, env);
    watch("first");
    await openLimited("first");
    await page("first").waitForSelector("[data-testid=room-banner]");
    await (await button("first", "Переподключиться")).click();
    await page("first").waitForSelector("[data-testid=limited-drafting]", { timeout: 20000 });
    await waitFor(async () => (await options("first")).own_cards.length >= before, 10000, "the picks back");
    reconnected = true;
  }

  test("everyone drafts with the mouse; a guest killed in round 2 comes back with its picks", async () => {
    const finished = async () => {
      for (const who of ["host", "first", "second"]) if (!(await page(who).$("[data-testid=limited-building]"))) return false;
      return true;
    };
    let killed = false;
    const deadline = Date.now() + 180000;
    // Where each seat stands, for the message of a draft that does not end.
    const where = async () => {
      const states = [];
      for (const who of ["host", "first", "second"]) {
        const p = page(who);
        const state = await p.evaluate(() => ({
          screen: ["drafting", "building", "setup"].find((s) => document.querySelector(`[data-testid=limited-${s}]`)) ?? "none",
          booster: document.querySelectorAll("[data-testid=booster] > [data-testid=card-tile]").length,
          waiting: !!document.querySelector("[data-testid=booster].waiting"),
          banner: document.querySelector("[data-testid=room-banner]")?.textContent.trim() ?? "",
          error: document.querySelector("[data-testid=room-error]")?.textContent.trim() ?? "",
        }));
        states.push(`${who}: ${JSON.stringify({ ...state, own: (await options(who)).own_cards.length })}`);
      }
      for (const who of ["host", "first", "second"]) writeFileSync(path.join(screenshotDir, `online-local-${who}.log`), people[who].program.log());
      return states.join("; ");
    };
    while (!(await finished())) {
      if (Date.now() >= deadline) assert.fail(`the draft ends in time; ${await where()}`);
      for (const who of ["host", "first", "second"]) {
        const p = page(who);
        const ready = await p.$("[data-testid=break-ready]:not([disabled])");
        if (ready) {
          await ready.click().catch(() => {});
          continue;
        }
        const tile = await p.$("[data-testid=booster]:not(.waiting) > [data-testid=card-tile]");
        if (!tile) continue;
        await tile.click().catch(() => {});
        if (!killed && who === "first" && (await options("first")).own_cards.length >= 14) {
          killed = true;
          await killAndComeBack();
        }
      }
      await sleep(150);
    }
    assert.ok(reconnected, "the guest was killed in round 2 and came back");
    await assertWholeDraft(options);
  });

  test("the host starts the next draft in the same room; every player's first pool is kept as a deck", async () => {
    const decksOf = (who) => page(who).evaluate(() => window.hostApi.getData("decks").decks);
    const pools = {};
    const before = {};
    for (const who of ["host", "first", "second"]) {
      const o = await options(who);
      pools[who] = o.own_cards.length + o.side.length;
      assert.ok(pools[who] > 0, `${who} has a pool`);
      before[who] = (await decksOf(who)).length;
    }
    // «Новый турнир» in the host's header, answered «Да, завершить»: the room's lobby again.
    const entries = await page("host").$$("header .entry");
    let next = null;
    for (const entry of entries) if ((await entry.evaluate((e) => e.textContent)) === "Новый турнир") next = entry;
    assert.ok(next, "the host's «Новый турнир»");
    await next.click();
    // The host's own pool is kept at once; the guests' when the next draft reaches them.
    await toastSays("host", "Колода прошлого турнира сохранена в «Колоды»");
    await page("host").waitForSelector("[data-testid=lobby]", { timeout: 15000 });
    await waitFor(() => page("host").$eval("[data-testid=room-start]", (b) => !b.disabled), 15000, "the start offered again");
    assert.equal(await page("host").$("[data-testid=room-start-block]"), null);
    await page("host").screenshot({ path: path.join(screenshotDir, "online-next-draft-lobby.png") });
    await page("host").click("[data-testid=room-start]");
    for (const who of ["first", "second"]) await page(who).waitForSelector("[data-testid=limited-drafting]", { timeout: 20000 });
    for (const who of ["first", "second"]) await toastSays(who, "Колода прошлого турнира сохранена в «Колоды»");
    for (const who of ["host", "first", "second"]) {
      await waitFor(async () => (await decksOf(who)).length === before[who] + 1, 10000, `${who}'s pool kept`);
      const [deck] = await decksOf(who);
      assert.equal(deck.cards.length + deck.side.length, pools[who], `${who}'s whole pool`);
      assert.match(deck.name, /^Драфт от /);
    }
    await page("first").screenshot({ path: path.join(screenshotDir, "online-next-draft-guest.png") });
  });

  test("no page error in any program", () => {
    assert.deepEqual([...pageErrors, ...logErrors()], []);
  });
});

// A room on this computer faces whoever can reach its port. Strangers without the invitation get
// no WebSocket, the invited one gets in but may not host; a crowd of idle connections is held to
// the relay's caps while the program still stores an edit; a flooding guest is cut off while the
// host and a quiet guest go on; an invitation that arrives while hosting asks first, and "Нет"
// keeps the room and every saved choice.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import { createHash, randomBytes, randomUUID } from "node:crypto";
import { mkdirSync, readdirSync, readFileSync } from "node:fs";
import { connect } from "node:net";
import path from "node:path";
import { clipboardText, launch, openSession, programWindows, screenshotDir, waitFor, waitForExit } from "./harness.mjs";
import { seatMoves } from "./helpers/online.mjs";

// Rooms on this computer are reached at loopback only in tests; a question is answered "Нет".
const hostEnv = { ZYRK_TEST_ROOM_ADDRESS: "127.0.0.1", ZYRK_TEST_CONFIRM: "0" };
const guestEnv = { ZYRK_TEST_ROOM_ADDRESS: "127.0.0.1" };
const roomKey = "проверка комнаты";

// The relay's name of a room: a hash of its key written the one way.
function relayRoomId(key) {
  const normal = key.trim().toLowerCase().replaceAll("ё", "е").replace(/[\s_\-—]+/gu, "-");
  return "dzyrk-draft-" + createHash("sha256").update(normal).digest("hex").slice(0, 24);
}

// A client frame: masked, one fragment.
function clientFrame(opcode, payload) {
  const body = Buffer.from(payload);
  const head =
    body.length < 126
      ? Buffer.from([0x80 | opcode, 0x80 | body.length])
      : Buffer.from([0x80 | opcode, 0x80 | 126, body.length >> 8, body.length & 0xff]);
  const mask = randomBytes(4);
  for (let i = 0; i < body.length; i++) body[i] ^= mask[i & 3];
  return Buffer.concat([head, mask, body]);
}

// A WebSocket client written out here: a test must see the status line of a refused handshake
// and send faster than a well-behaved client would. Resolves once the handshake is answered (or
// the connection ends without an answer: status 0).
function openRelay(address, { localAddress } = {}) {
  const { hostname, port, pathname } = new URL(address);
  const socket = connect({ host: hostname, port: Number(port), localAddress });
  const client = { socket, status: 0, messages: [], closeCode: null, closeFrameAt: null, closedAt: null };
  client.send = (value) => socket.write(clientFrame(1, JSON.stringify(value)));
  client.close = () => {
    if (client.closedAt) return;
    socket.end(clientFrame(8, Buffer.from([0x03, 0xe8])));
    socket.destroy();
  };
  client.message = (predicate, what, timeoutMs = 10000) => waitFor(() => client.messages.find(predicate), timeoutMs, what);
  client.ended = new Promise((resolve) => socket.on("close", resolve));
  socket.on("error", () => {}); // a reset ends the connection as well
  return new Promise((resolve) => {
    let buffer = Buffer.alloc(0);
    let answered = false;
    socket.on("connect", () => {
      socket.write(
        `GET ${pathname} HTTP/1.1\r\nHost: ${hostname}:${port}\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n` +
          `Sec-WebSocket-Key: ${randomBytes(16).toString("base64")}\r\nSec-WebSocket-Version: 13\r\n\r\n`,
      );
    });
    socket.on("close", () => {
      client.closedAt = Date.now();
      resolve(client);
    });
    socket.on("data", (chunk) => {
      buffer = Buffer.concat([buffer, chunk]);
      if (!answered) {
        const end = buffer.indexOf("\r\n\r\n");
        if (end < 0) return;
        client.status = Number(/^HTTP\/1\.[01] (\d{3})/.exec(buffer.toString("latin1", 0, end))?.[1] ?? 0);
        buffer = buffer.subarray(end + 4);
        answered = true;
        resolve(client);
        if (client.status !== 101) return socket.destroy();
      }
      // Server frames: unmasked, unfragmented.
      while (buffer.length >= 2) {
        const opcode = buffer[0] & 0x0f;
        let length = buffer[1] & 0x7f;
        let at = 2;
        if (length === 126) {
          if (buffer.length < 4) return;
          length = buffer.readUInt16BE(2);
          at = 4;
        } else if (length === 127) {
          if (buffer.length < 10) return;
          length = Number(buffer.readBigUInt64BE(2));
          at = 10;
        }
        if (buffer.length < at + length) return;
        const payload = buffer.subarray(at, at + length);
        buffer = buffer.subarray(at + length);
        if (opcode === 1) client.messages.push(JSON.parse(payload.toString("utf8")));
        if (opcode === 9) socket.write(clientFrame(10, payload));
        if (opcode === 8) {
          client.closeCode = payload.length >= 2 ? payload.readUInt16BE(0) : 1005;
          client.closeFrameAt = Date.now();
          socket.end(clientFrame(8, payload.subarray(0, 2)));
        }
      }
    });
  });
}

// A guest of the room through the invitation's address; "joined" is awaited.
async function joinedGuest(address, name) {
  const client = await openRelay(address);
  assert.equal(client.status, 101);
  client.send({ t: "join", room: relayRoomId(roomKey) });
  await client.message((m) => m.t === "joined", "joined");
  if (name) {
    client.send({ t: "d", d: { v: 2, t: "hello", uuid: randomUUID(), name } });
    await client.message((m) => m.t === "d" && m.d?.t === "welcome", `the welcome of ${name}`);
  }
  return client;
}

// The value stays true over a while: what must not happen is given its time to happen.
async function stays(predicate, ms, what) {
  const until = Date.now() + ms;
  while (Date.now() < until) {
    assert.ok(await predicate(), what);
    await new Promise((r) => setTimeout(r, 100));
  }
}

describe("a room on this computer against strangers and floods", () => {
  const people = {};
  const page = (who) => people[who].page;
  const { button, openLimited, typeInto } = seatMoves(page);
  const text = (who, selector) => page(who).$eval(selector, (e) => e.textContent.trim()).catch(() => "");
  // Seats on the host's lobby by name, with whether each is connected.
  const seats = () =>
    page("host").$$eval("[data-testid=lobby-seat]", (all) =>
      Object.fromEntries(all.map((s) => [s.querySelector(".name").textContent, !!s.querySelector(".dot.lit")])),
    );
  const userData = (who) => path.join(people[who].home.config, "drakvency-next");
  const stored = (who, file) => JSON.parse(readFileSync(path.join(userData(who), file), "utf8"));
  const room = {};
  const clients = [];
  const tracked = (client) => (clients.push(client), client);

  before(async () => {
    mkdirSync(screenshotDir, { recursive: true });
    people.host = await openSession({ env: hostEnv, waitForSelector: "[data-testid=card-tile]" });
    // Fewer descriptors than the crowd below: a relay without caps would run out of them.
    execFileSync("prlimit", ["--pid", String(people.host.program.child.pid), "--nofile=1024:1024"]);
    people.guest = await openSession({ env: guestEnv, waitForSelector: "[data-testid=card-tile]" });
  });
  after(async () => {
    for (const client of clients) client.socket.destroy();
    for (const session of Object.values(people)) await session?.close();
  });

  test("a stranger without the invitation gets no WebSocket; the invited one joins but may not host", async () => {
    await openLimited("host");
    await typeInto("host", "[data-testid=player-name]", "Хозяин");
    await page("host").keyboard.press("Tab");
    await typeInto("host", "[data-testid=room-key]", roomKey);
    await page("host").select("[data-testid=room-server]", "local");
    await (await button("host", "Создать комнату")).click();
    await page("host").waitForSelector("[data-testid=lobby]");
    await waitFor(async () => (await seats()).Хозяин === true, 10000, "the host connected");
    room.address = await text("host", "[data-testid=invite-address]");
    const [, port, secret] = /^ws:\/\/127\.0\.0\.1:(\d+)\/zyrk-relay\/([A-Za-z0-9_-]{22})$/.exec(room.address) ?? [];
    assert.ok(secret, `a secret in the invitation's address: ${room.address}`);
    room.port = Number(port);
    await page("host").click("[data-testid=copy-invite]");
    room.invitation = await waitFor(() => {
      const copied = clipboardText(people.host.display.display);
      return copied.startsWith("drakvelzyrk://room?") ? copied : null;
    }, 5000, "the invitation on the clipboard");
    const link = new URL(room.invitation);
    assert.equal(link.searchParams.get("relay"), room.address);
    assert.equal(link.searchParams.get("key"), roomKey);

    // The address of the relay without a secret, and a secret one letter off.
    const wrong = secret.slice(0, -1) + (secret.endsWith("A") ? "B" : "A");
    for (const address of [`ws://127.0.0.1:${port}/zyrk-relay`, `ws://127.0.0.1:${port}/zyrk-relay/${wrong}`]) {
      const stranger = tracked(await openRelay(address));
      assert.equal(stranger.status, 404, address);
    }
    const invited = tracked(await joinedGuest(room.address));
    invited.close();
    // The invitation's address may not open a room of its own.
    const impostor = tracked(await openRelay(room.address));
    assert.equal(impostor.status, 101);
    impostor.send({ t: "host", room: relayRoomId("чужая комната") });
    await waitFor(() => impostor.closedAt, 5000, "the impostor closed");
    assert.equal(impostor.closeCode, 1008);
    assert.deepEqual(impostor.messages, []);
  });

  test("connections past the caps are closed at once, and an edit is still stored meanwhile", async (t) => {
    assert.ok(room.port, "the room of the first test");
    // The deck list first, so that the edit below is one click.
    await page("host").click("nav.tabs a:nth-child(2)");
    await page("host").waitForSelector("[data-testid=new-deck]");
    const descriptors = () => readdirSync(`/proc/${people.host.program.child.pid}/fd`).length;
    const before = descriptors();

    // 40 idle connections from each of 30 loopback addresses, one address after another.
    const crowd = [];
    for (let a = 2; a <= 31; a++) {
      const localAddress = `127.0.0.${a}`;
      const batch = Array.from({ length: 40 }, () => {
        const socket = connect({ host: "127.0.0.1", port: room.port, localAddress });
        const entry = { socket, localAddress, connected: false, closed: false };
        socket.on("connect", () => (entry.connected = true));
        socket.on("close", () => (entry.closed = true));
        socket.on("error", () => {});
        return entry;
      });
      crowd.push(...batch);
      await waitFor(() => batch.every((e) => e.connected || e.closed), 10000, `the connections from ${localAddress}`);
    }
    try {
      const open = () => crowd.filter((e) => !e.closed);
      // Settled: no connection closed over half a second.
      let last = -1;
      let since = 0;
      await waitFor(() => {
        if (open().length !== last) [last, since] = [open().length, Date.now()];
        return Date.now() - since >= 500;
      }, 10000, "the refused connections closed");
      const held = open();
      const perAddress = {};
      for (const e of held) perAddress[e.localAddress] = (perAddress[e.localAddress] ?? 0) + 1;
      const busiest = Math.max(0, ...Object.values(perAddress));
      t.diagnostic(`${crowd.length} connections opened, ${held.length} held open (${busiest} from the busiest address), program descriptors ${before} -> ${descriptors()}`);
      assert.ok(crowd.every((e) => e.connected), "every connection reached the port");
      assert.ok(held.length <= 64, `${held.length} connections held open`);
      assert.ok(busiest <= 20, `${busiest} connections held open from one address`);

      // An edit with the crowd still at the door: a new deck, written to its store.
      await page("host").click("[data-testid=new-deck]");
      await waitFor(() => {
        try {
          return stored("host", "user_decks.json").decks.decks.some((d) => d.name === "Новая колода");
        } catch {
          return false;
        }
      }, 10000, "the new deck stored");
      assert.ok(open().length > 0, "the crowd was still there when the deck was stored");
    } finally {
      for (const e of crowd) e.socket.destroy();
    }
    // Once they are gone the room takes guests again.
    const late = await waitFor(async () => {
      const client = tracked(await openRelay(room.address));
      if (client.status !== 101) return null;
      client.send({ t: "join", room: relayRoomId(roomKey) });
      return (await Promise.race([client.message((m) => m.t === "joined", "joined", 3000).catch(() => null), client.ended])) ? client : null;
    }, 15000, "a join after the crowd");
    late.close();
    await openLimited("host");
    await waitFor(async () => (await seats()).Хозяин === true, 10000, "the host still connected");
  });

  test("a flooding guest is cut off while the host and a quiet guest go on", async (t) => {
    assert.ok(room.invitation, "the invitation of the first test");
    // The quiet guest: a second program, handed the invitation through a second start.
    await openLimited("guest");
    await typeInto("guest", "[data-testid=player-name]", "Тихий гость");
    await page("guest").keyboard.press("Tab");
    const second = await launch({ display: people.guest.display.display, home: people.guest.home, args: [room.invitation], env: guestEnv, debug: false });
    assert.equal(await waitForExit(second.child, 20000), 0);
    await page("guest").waitForSelector("[data-testid=lobby]", { timeout: 20000 });
    await waitFor(async () => (await seats())["Тихий гость"] === true, 15000, "the quiet guest on the host's lobby");

    const flooder = tracked(await joinedGuest(room.address, "Шумный гость"));
    await waitFor(async () => (await seats())["Шумный гость"] === true, 10000, "the flooder seated");
    // The host page's event loop during the flood: the longest gap between ticks of a 10-ms timer.
    await page("host").evaluate(() => {
      const probe = { longest: 0, last: performance.now(), on: true };
      const tick = () => {
        const now = performance.now();
        probe.longest = Math.max(probe.longest, now - probe.last);
        probe.last = now;
        if (probe.on) setTimeout(tick, 10);
      };
      window.stallProbe = probe;
      setTimeout(tick, 10);
    });

    // 60 KB room messages the host has no use for, written as fast as the socket takes them.
    const frame = clientFrame(1, JSON.stringify({ t: "d", d: { v: 2, t: "noise", pad: "ш".repeat(30000) } }));
    const started = Date.now();
    const flood = (async () => {
      while (!flooder.closedAt && flooder.closeCode === null && Date.now() - started < 16000) {
        if (flooder.socket.write(frame)) continue;
        // Until the socket takes more, or a while to look at the close again.
        await new Promise((resolve) => {
          const done = () => {
            clearTimeout(timer);
            flooder.socket.off("drain", done);
            resolve();
          };
          const timer = setTimeout(done, 200);
          flooder.socket.once("drain", done);
        });
      }
    })();
    // Both people stay connected all through it.
    let screenshotTaken = false;
    while (!flooder.closedAt && Date.now() - started < 16000) {
      const now = await seats();
      assert.equal(now.Хозяин, true, "the host connected during the flood");
      assert.equal(now["Тихий гость"], true, "the quiet guest connected during the flood");
      if (!screenshotTaken && Date.now() - started > 3000) {
        await page("host").screenshot({ path: path.join(screenshotDir, "room-safety-lobby-flood.png") });
        screenshotTaken = true;
      }
      await new Promise((r) => setTimeout(r, 200));
    }
    await flood;
    const cutAfter = (flooder.closeFrameAt ?? flooder.closedAt ?? Date.now()) - started;
    const longest = await page("host").evaluate(() => {
      window.stallProbe.on = false;
      return Math.round(window.stallProbe.longest);
    });
    t.diagnostic(`flood: ${(flooder.socket.bytesWritten / 1024).toFixed(0)} KiB written, cut after ${cutAfter} ms with ${flooder.closeCode}; host page's longest timer wait ${longest} ms`);
    assert.ok(flooder.closedAt, "the flooder's connection closed");
    assert.ok(cutAfter <= 16000, `cut after ${cutAfter} ms`);
    assert.equal(flooder.closeCode, 1008);
    assert.ok(longest < 1000, `the host page stalled ${longest} ms`);

    // After it: the flooder's seat goes, the quiet guest stays, and a new guest's hello still
    // reaches the host.
    await waitFor(async () => (await seats())["Шумный гость"] !== true, 10000, "the flooder gone from the lobby");
    assert.equal((await seats())["Тихий гость"], true);
    tracked(await joinedGuest(room.address, "Поздний гость"));
    await waitFor(async () => (await seats())["Поздний гость"] === true, 10000, "the late guest seated");
    assert.equal((await seats())["Тихий гость"], true);
  });

  test("an invitation while hosting asks first, and \"Нет\" keeps the room and the saved choices", async () => {
    assert.ok(room.invitation, "the invitation of the first test");
    const questions = () => people.host.program.log().split("Вопрос «Приглашение в комнату»").length - 1;
    const choices = () => {
      const local = stored("host", "local_storage.json");
      return {
        server: local.dzyrk_room_server,
        friend: local.dzyrk_room_friend ?? null,
        options: stored("host", "user_settings.json").settings.draft_options,
      };
    };
    const saved = choices();
    assert.equal(saved.server, "local");
    assert.notEqual(saved.options.online_mode, "join");
    const inRoom = async () => {
      const now = await seats();
      return (
        !!(await page("host").$("[data-testid=lobby]")) &&
        now.Хозяин === true &&
        now["Тихий гость"] === true &&
        (await text("host", "[data-testid=invite-address]")) === room.address
      );
    };
    const unchanged = async () => (await inRoom()) && JSON.stringify(choices()) === JSON.stringify(saved);
    const other = `drakvelzyrk://room?relay=${encodeURIComponent(`ws://127.0.0.1:${room.port + 1}/zyrk-relay/${"x".repeat(22)}`)}&key=${encodeURIComponent("другая комната")}`;

    // A second start of the host's program with the other invitation.
    const second = await launch({ display: people.host.display.display, home: people.host.home, args: [other], env: hostEnv, debug: false });
    assert.equal(await waitForExit(second.child, 20000), 0);
    await waitFor(() => questions() === 1, 10000, "the question asked");
    assert.match(people.host.program.log(), /Вопрос «Приглашение в комнату»: .*«другая комната»/);
    await stays(unchanged, 2000, "the room and the saved choices kept after «Нет»");

    // The same invitation pasted with Ctrl+V onto the window, off any field.
    const x = { ...process.env, DISPLAY: people.host.display.display };
    const title = await (await page("host").$("[data-testid=header-title]")).boundingBox();
    const [{ id }] = programWindows(x.DISPLAY);
    const geometry = execFileSync("xwininfo", ["-id", id], { env: x }).toString();
    const menu = await page("host").evaluate(() => outerHeight - innerHeight);
    const at = [
      Number(geometry.match(/Absolute upper-left X:\s+(-?\d+)/)[1]) + title.x + title.width / 2,
      Number(geometry.match(/Absolute upper-left Y:\s+(-?\d+)/)[1]) + menu + title.y + title.height / 2,
    ].map((v) => String(Math.round(v)));
    execFileSync("xdotool", ["mousemove", ...at, "click", "1"], { env: x });
    const clipboard = spawn("xclip", ["-quiet", "-selection", "clipboard", "-i"], { env: x, stdio: ["pipe", "ignore", "ignore"] });
    try {
      clipboard.stdin.end(other);
      await waitFor(() => clipboardText(x.DISPLAY) === other, 5000, "the clipboard");
      execFileSync("xdotool", ["key", "ctrl+v"], { env: x });
      await waitFor(() => questions() === 2, 10000, "the question asked for the paste");
    } finally {
      clipboard.kill();
    }
    await stays(unchanged, 2000, "the room and the saved choices kept after «Нет» to the paste");
    await page("host").screenshot({ path: path.join(screenshotDir, "room-safety-lobby-kept.png") });
    // The guests' side too: the quiet guest's program is still in the room.
    assert.ok(await page("guest").$("[data-testid=lobby]"));
  });
});

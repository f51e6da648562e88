// A relay that sends too much: the program joins a room as a player on a friend's computer whose
// relay, written here on loopback, answers the join and then sends a text frame whose header
// states 500 MB and streams its payload. The program hangs up at the header, says why in the
// room's error line, logs it once, keeps dialling again, stays up and keeps its memory.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { createHash } from "node:crypto";
import { mkdirSync, readFileSync } from "node:fs";
import { createServer } from "node:net";
import path from "node:path";
import { openSession, screenshotDir, waitFor } from "./harness.mjs";
import { seatMoves } from "./helpers/online.mjs";

const MiB = 1024 * 1024;
// How much of the 500 MB the relay streams at most on one connection: enough that a program
// which buffers it is seen growing past the limit below.
const streamCap = 160 * MiB;
const memoryLimit = 64 * MiB;
const message = "Сервер комнат прислал слишком большое сообщение (больше 4 МБ); соединение закрыто";

// One server frame (unmasked) with a text payload.
function textFrame(text) {
  const payload = Buffer.from(text);
  return Buffer.concat([Buffer.from([0x81, payload.length]), payload]);
}

// The relay: answers the upgrade by hand and the client's first frame with "joined", then sends
// the header of a 500 MB text frame and streams its payload until the client hangs up.
async function startHostileRelay() {
  const relay = { connections: [], sockets: new Set() };
  relay.server = createServer((socket) => {
    const connection = { streamed: 0, first: null, closed: false };
    relay.connections.push(connection);
    relay.sockets.add(socket);
    socket.on("error", () => {});
    socket.on("close", () => {
      connection.closed = true;
      relay.sockets.delete(socket);
    });
    const chunk = Buffer.alloc(64 * 1024, "x");
    const stream = () => {
      while (connection.streamed < streamCap && !socket.destroyed) {
        connection.streamed += chunk.length;
        if (!socket.write(chunk)) return void socket.once("drain", stream);
      }
    };
    let input = Buffer.alloc(0);
    let upgraded = false;
    socket.on("data", (bytes) => {
      if (connection.first !== null) return; // what the client says afterwards is not read
      input = Buffer.concat([input, bytes]);
      if (!upgraded) {
        const end = input.indexOf("\r\n\r\n");
        if (end < 0) return;
        const key = /sec-websocket-key:\s*(\S+)/i.exec(input.subarray(0, end).toString())?.[1] ?? "";
        const accept = createHash("sha1").update(`${key}258EAFA5-E914-47DA-95CA-C5AB0DC85B11`).digest("base64");
        socket.write(`HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: ${accept}\r\n\r\n`);
        input = input.subarray(end + 4);
        upgraded = true;
      }
      // The client's first frame, masked: {"t":"join",…}, under 64 KiB.
      if (input.length < 2) return;
      const short = input[1] & 0x7f;
      const at = short === 126 ? 4 : 2;
      if (input.length < at) return;
      const length = short === 126 ? input.readUInt16BE(2) : short;
      if (input.length < at + 4 + length) return;
      const mask = input.subarray(at, at + 4);
      connection.first = Buffer.from(input.subarray(at + 4, at + 4 + length).map((b, i) => b ^ mask[i % 4])).toString();
      socket.write(textFrame('{"t":"joined"}'));
      const header = Buffer.alloc(10);
      header[0] = 0x81;
      header[1] = 127;
      header.writeBigUInt64BE(500_000_000n, 2);
      socket.write(header);
      stream();
    });
  });
  await new Promise((resolve) => relay.server.listen(0, "127.0.0.1", resolve));
  relay.url = `ws://127.0.0.1:${relay.server.address().port}/zyrk-relay`;
  relay.stop = () => {
    for (const socket of relay.sockets) socket.destroy();
    relay.server.close();
  };
  return relay;
}

// The resident memory of a process (VmRSS), in bytes.
function residentBytes(pid) {
  const found = /^VmRSS:\s+(\d+) kB/m.exec(readFileSync(`/proc/${pid}/status`, "utf8"));
  return Number(found[1]) * 1024;
}

describe("a relay that sends too much", () => {
  let relay;
  let session;
  const page = () => session.page;
  const { button, openLimited, typeInto } = seatMoves(page);
  const text = (selector) => page().$eval(selector, (e) => e.textContent.trim()).catch(() => "");

  before(async () => {
    mkdirSync(screenshotDir, { recursive: true });
    relay = await startHostileRelay();
    session = await openSession({ waitForSelector: "[data-testid=card-tile]" });
  });
  after(async () => {
    await session?.close();
    relay?.stop();
  });

  test("a player's program hangs up at a 500 MB frame, says why, stays up and keeps its memory", async (t) => {
    const pid = session.program.child.pid;
    await openLimited();
    await page().waitForSelector("[data-testid=online-block]");
    await page().select("[data-testid=online-role]", "join");
    await page().select("[data-testid=room-server]", "local");
    await page().waitForSelector("[data-testid=friend-address]");
    await typeInto(null, "[data-testid=friend-address]", relay.url);
    await page().keyboard.press("Tab");
    await typeInto(null, "[data-testid=player-name]", "Игрок");
    await page().keyboard.press("Tab");
    await typeInto(null, "[data-testid=room-key]", "комната друга");

    const before = residentBytes(pid);
    let peak = before;
    const sampler = setInterval(() => {
      try {
        peak = Math.max(peak, residentBytes(pid));
      } catch {
        /* the program is gone: the checks below say so */
      }
    }, 50);
    try {
      await (await button(null, "Подключиться")).click();
      await waitFor(async () => (await text("[data-testid=room-error]")) === message, 30000, "the message").catch((error) => {
        throw new Error(`${error.message}; memory grew from ${Math.round(before / MiB)} MiB to ${Math.round(peak / MiB)} MiB`);
      });
      await page().screenshot({ path: path.join(screenshotDir, "hostile-relay-too-large.png") });
      assert.equal(await text("[data-testid=room-error]"), message);
      // The first connection went through the join and was hung up long before its 500 MB.
      assert.match(relay.connections[0].first, /^\{"t":"join","room":"dzyrk-draft-[0-9a-f]+"\}$/);
      await waitFor(() => relay.connections[0].closed, 10000, "the first connection hung up");
      assert.ok(relay.connections[0].streamed < streamCap, `streamed ${relay.connections[0].streamed} bytes`);

      // The program keeps dialling, the page answers another screen and comes back to the room.
      await waitFor(() => relay.connections.length >= 3, 20000, "the player dialling again");
      assert.equal(session.program.child.exitCode, null);
      const [decks] = await page().$$("xpath/.//nav[contains(@class,'tabs')]/a[text()='Колоды']");
      await decks.click();
      await page().waitForSelector("[data-testid=deck-grid]");
      await openLimited();
      await waitFor(async () => (await text("[data-testid=room-error]")) === message, 10000, "the message again");
      assert.equal(await text("[data-testid=lobby-key]"), "комната друга");
    } finally {
      clearInterval(sampler);
    }
    const figures = `memory ${Math.round(before / MiB)} MiB, at most ${Math.round(peak / MiB)} MiB; ${relay.connections.length} connections, the first hung up after ${relay.connections[0].streamed} bytes of payload`;
    t.diagnostic(figures);
    assert.ok(peak - before < memoryLimit, figures);
    const logged = session.program.log().split("\n").filter((line) => line.includes(message));
    assert.deepEqual(
      logged.map((line) => line.replace(/^\S+ \S+ /, "")),
      [`Подключение прервано: ${message}`],
    );

    await (await button(null, "Покинуть комнату")).click();
    await page().waitForSelector("[data-testid=online-block]");
  });
});

// The Debian packages of this build: made by cpack into a temporary folder, checked by lintian
// and the desktop's validators, unpacked into a scratch root, the program and the relay checked
// by hardening-check and started from there as installed.
// Environment: ZYRK_PACKAGE_BUILD_DIR (the built tree) and ZYRK_CPACK (the cpack program).
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync, spawn, spawnSync } from "node:child_process";
import { mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";

const buildDir = process.env.ZYRK_PACKAGE_BUILD_DIR;
const cpack = process.env.ZYRK_CPACK ?? "cpack";
const appId = "ru.drakvelzyrk.DrakvelZyrk";

const scratch = mkdtempSync(path.join(tmpdir(), "zyrk-package-"));
const root = path.join(scratch, "root");
const packages = {}; // package name → .deb path
let harness; // imported once the program's folder in the scratch root is known

function run(program, args, options = {}) {
  return spawnSync(program, args, { encoding: "utf8", maxBuffer: 64 * 1024 * 1024, ...options });
}

// Width and height from a PNG's header.
function pngSize(file) {
  const bytes = readFileSync(file);
  return [bytes.readUInt32BE(16), bytes.readUInt32BE(20)];
}

before(async () => {
  assert.ok(buildDir, "ZYRK_PACKAGE_BUILD_DIR names the built tree");
  // gzip: the release's xz would add a minute and a half for the same contents.
  execFileSync(cpack, ["--config", path.join(buildDir, "CPackConfig.cmake"), "-B", path.join(scratch, "out"),
    "-D", "CPACK_DEBIAN_COMPRESSION_TYPE=gzip"], { cwd: buildDir, stdio: ["ignore", "ignore", "inherit"] });
  for (const file of readdirSync(path.join(scratch, "out")).filter((f) => f.endsWith(".deb"))) {
    packages[file.split("_")[0]] = path.join(scratch, "out", file);
  }
  assert.deepEqual(Object.keys(packages).sort(), ["drakvel-zyrk", "zyrk-relay"]);
  mkdirSync(root);
  for (const deb of Object.values(packages)) execFileSync("dpkg", ["-x", deb, root]);

  // The harness starts <ZYRK_BUILD_DIR>/drakvel-zyrk: here the /usr/bin link, as a menu entry does.
  process.env.ZYRK_BUILD_DIR = path.join(root, "usr/bin");
  harness = await import("../e2e/harness.mjs");
});

after(() => rmSync(scratch, { recursive: true, force: true }));

describe("the packages", () => {
  test("lintian reports no errors and no hardening tag in either package", () => {
    // Some hardening tags (no bind-now, no fortified functions) are of the info level.
    const result = run("lintian", ["--no-cfg", "--display-info", ...Object.values(packages)]);
    const lines = result.stdout.split("\n");
    assert.deepEqual(lines.filter((line) => line.startsWith("E: ")), []);
    assert.deepEqual(lines.filter((line) => /: hardening-/.test(line)), []);
    assert.equal(result.status, 0, result.stderr);
  });

  test("the installed program and relay are hardened: PIE, stack protector, fortified functions, relro, bind-now", () => {
    // Debian 12's C start files carry no CET marks, so no program linked there can pass the
    // control-flow check; Debian 12's hardening flags do not ask for it either.
    const result = run("hardening-check", ["--nocfprotection",
      path.join(root, "usr/lib/drakvel-zyrk/drakvel-zyrk"), path.join(root, "usr/bin/zyrk-relay")]);
    assert.equal(result.status, 0, result.error?.message ?? result.stdout + result.stderr);
  });

  test("the desktop entry, the AppStream metadata and the relay's unit validate and name installed files", () => {
    const desktopFile = path.join(root, "usr/share/applications", `${appId}.desktop`);
    const desktop = run("desktop-file-validate", [desktopFile]);
    assert.equal(desktop.status, 0, desktop.stdout + desktop.stderr);
    const metainfo = run("appstreamcli", ["validate", "--no-net", path.join(root, "usr/share/metainfo", `${appId}.metainfo.xml`)]);
    assert.equal(metainfo.status, 0, metainfo.stdout + metainfo.stderr);
    assert.match(readFileSync(path.join(root, "usr/share/metainfo", `${appId}.metainfo.xml`), "utf8"),
      new RegExp(`<launchable type="desktop-id">${appId}\\.desktop</launchable>`));

    // The entry's icon exists at every size, each PNG as large as its folder says.
    const icon = readFileSync(desktopFile, "utf8").match(/^Icon=(.*)$/m)[1];
    const hicolor = path.join(root, "usr/share/icons/hicolor");
    for (const size of [16, 24, 32, 48, 64, 128, 256, 512]) {
      assert.deepEqual(pngSize(path.join(hicolor, `${size}x${size}/apps/${icon}.png`)), [size, size]);
    }
    assert.match(readFileSync(path.join(hicolor, `scalable/apps/${icon}.svg`), "utf8"), /<svg [^>]*viewBox=/);

    // The unit as systemd reads it, its program and settings file taken from the scratch root.
    const unit = readFileSync(path.join(root, "lib/systemd/system/zyrk-relay.service"), "utf8")
      .replaceAll("/usr/bin/zyrk-relay", path.join(root, "usr/bin/zyrk-relay"))
      .replaceAll("/etc/zyrk-relay/", path.join(root, "etc/zyrk-relay/"));
    mkdirSync(path.join(scratch, "unit"));
    writeFileSync(path.join(scratch, "unit/zyrk-relay.service"), unit);
    const verified = run("systemd-analyze", ["verify", "--man=no", path.join(scratch, "unit/zyrk-relay.service")]);
    assert.equal(verified.status, 0, verified.stderr);
    assert.equal(verified.stderr, "", "systemd reads every line of the unit");
  });

  test("the installed program answers --version and --help with no display", () => {
    const program = path.join(root, "usr/bin/drakvel-zyrk");
    const env = { ...process.env };
    for (const name of ["DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"]) delete env[name];
    const packageVersion = execFileSync("dpkg-deb", ["-f", packages["drakvel-zyrk"], "Version"], { encoding: "utf8" }).trim();

    const version = run(program, ["--version"], { env });
    assert.equal(version.status, 0, version.stderr);
    assert.equal(version.stdout, `drakvel-zyrk ${packageVersion.replace(/-[^-]+$/, "")}\n`);

    const help = run(program, ["--help"], { env });
    assert.equal(help.status, 0, help.stderr);
    for (const part of ["Использование: drakvel-zyrk", "drakvelzyrk://", "--version", ".config/drakvency-next", "ZYRK_DEV_SERVER"]) {
      assert.ok(help.stdout.includes(part), `the help names ${part}`);
    }
  });

  test("the installed program, started through its link, shows the installed card database with its icon", async () => {
    const resources = path.join(root, "usr/lib/drakvel-zyrk/resources");
    const cards = JSON.parse(readFileSync(path.join(resources, "data.json"), "utf8"));
    const records = cards.reduce((sum, card) => sum + 1 + (card.alts?.length ?? 0), 0);
    // The icon theme's index comes from the system (hicolor-icon-theme), the icons from the root.
    const session = await harness.openSession({
      waitForSelector: "[data-testid=card-tile]",
      env: { XDG_DATA_DIRS: `${path.join(root, "usr/share")}:/usr/share` },
    });
    try {
      const shown = await session.page.$eval("[data-testid=card-count] strong", (e) => Number(e.textContent));
      assert.equal(shown, records);
      const [window] = harness.programWindows(session.display.display);
      // The first icon's width and height, or "not found".
      const icon = execFileSync("xprop", ["-id", window.id, "-f", "_NET_WM_ICON", "32c", "=$0x$1", "_NET_WM_ICON"], {
        env: { ...process.env, DISPLAY: session.display.display },
        encoding: "utf8",
      });
      assert.match(icon, /^_NET_WM_ICON\(CARDINAL\)=[1-9]\d*x[1-9]\d*$/m);
    } finally {
      await session.close();
    }
  });

  test("the installed relay starts on its installed settings file and stops on SIGTERM", async () => {
    const relay = spawn(path.join(root, "usr/bin/zyrk-relay"),
      ["--config", path.join(root, "etc/zyrk-relay/relay.conf"), "--port", "0", "--health-port", "0"],
      { stdio: ["ignore", "pipe", "pipe"] });
    let output = "";
    relay.stdout.on("data", (chunk) => (output += chunk));
    relay.stderr.on("data", (chunk) => (output += chunk));
    try {
      await harness.waitFor(() => /health check on /.test(output) || relay.exitCode !== null, 10000, "the relay to listen");
      assert.match(output, /zyrk-relay listening on 127\.0\.0\.1:[1-9]\d*\n/);
      relay.kill("SIGTERM");
      assert.equal(await harness.waitForExit(relay, 10000), 0);
    } finally {
      relay.kill("SIGKILL");
    }
  });
});

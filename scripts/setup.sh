#!/usr/bin/env bash
# Installs everything the build, the program and the tests need on Debian 12, then the page's
# npm packages. Safe to run again: apt and npm skip what is already there.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  # toolchain
  build-essential cmake ninja-build pkg-config ccache clang-16 libclang-rt-16-dev
  # Qt 6
  qt6-base-dev qt6-base-dev-tools qt6-declarative-dev qt6-webengine-dev qt6-webengine-dev-tools qt6-webchannel-dev
  qt6-websockets-dev qt6-image-formats-plugins qt6-qpa-plugins libqt6svg6 qt6-translations-l10n
  # rules libraries
  libstemmer-dev libicu-dev libsodium-dev libqrencode-dev libzxing-dev libarchive-dev
  nlohmann-json3-dev libfmt-dev
  # the relay: WebSocket and HTTP (Boost.Beast, header-only), wss (OpenSSL; its command makes the
  # tests' certificates)
  libboost-dev libssl-dev openssl
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  # several relays behind a load balancer (tests and the relay benchmark)
  haproxy
  # end-to-end: a display, window and clipboard tools, a QR writer, fonts with Cyrillic glyphs
  xvfb xauth x11-utils xdotool xclip qrencode imagemagick fonts-dejavu-core fonts-noto-core
  # reads back the PDF of a printed deck list
  poppler-utils
  # port mapping on the home router (UPnP, NAT-PMP) and its test: a router daemon in network
  # namespaces (noninteractive install leaves the daemon disabled and not started)
  libminiupnpc-dev libnatpmp-dev miniupnpd miniupnpc nftables iproute2
  # Debian packages: the hardening flags (dpkg-buildflags), what CPack runs (dpkg-shlibdeps, file)
  # and what the package test checks with (lintian, hardening-check, the desktop entry and
  # AppStream validators, systemd-analyze, the icon theme's index)
  dpkg-dev file lintian devscripts desktop-file-utils appstream systemd hicolor-icon-theme
)
# Node.js and npm for the page, unless a Node.js with its own npm is already installed.
command -v node >/dev/null 2>&1 || packages+=(nodejs)
command -v npm >/dev/null 2>&1 || packages+=(npm)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Node 18 or newer is needed by the page's tooling.
node_major=$(node -p 'process.versions.node.split(".")[0]')
if ((node_major < 18)); then
  echo "Node.js $node_major is too old: version 18 or newer is needed" >&2
  exit 1
fi

if [ -f frontend/package-lock.json ]; then
  (cd frontend && npm ci --no-audit --no-fund --loglevel=error)
fi
if [ -f tests/e2e/package-lock.json ]; then
  (cd tests/e2e && npm ci --no-audit --no-fund --loglevel=error)
fi

#!/usr/bin/env bash
# A port mapped by PortMapper through Debian's miniupnpd, end to end. Three network namespaces of
# this test's own, not linked to the machine's network: "home" (the probe and its listener) and
# "outside" (a friend), each joined to "router" by a veth pair. Checked with UPnP, with NAT-PMP
# alone, and with no router daemon at all. Exits 77 (skipped) where the namespaces cannot be made.
#   port_mapping_netns.sh PROBE
set -euo pipefail
PATH=$PATH:/usr/sbin:/sbin

probe=${1:?usage: port_mapping_netns.sh PROBE}
skip() {
  echo "skipped: $*"
  exit 77
}
fail() {
  echo "FAIL: $*" >&2
  for log in "$tmp"/*.log; do [ -s "$log" ] && { echo "--- $log" >&2; tail -n 30 "$log" >&2; }; done
  exit 1
}

[ "$(id -u)" -eq 0 ] || skip "network namespaces need root"
for tool in ip nft miniupnpd upnpc timeout; do
  command -v "$tool" >/dev/null 2>&1 || skip "$tool is not installed"
done
[ -x "$probe" ] || skip "no probe at $probe"

router=zyrk-router-$$
home=zyrk-home-$$
outside=zyrk-outside-$$
tmp=$(mktemp -d)
daemon_pid=
probe_pid=
cleanup() {
  [ -n "$probe_pid" ] && kill "$probe_pid" 2>/dev/null
  [ -n "$daemon_pid" ] && kill "$daemon_pid" 2>/dev/null
  wait 2>/dev/null
  for ns in "$router" "$home" "$outside"; do ip netns delete "$ns" 2>/dev/null; done
  rm -rf "$tmp"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP PIPE

ip netns add "$router" 2>"$tmp/netns.log" || skip "cannot create network namespaces: $(cat "$tmp/netns.log")"
ip netns add "$home"
ip netns add "$outside"

# miniupnpd refuses to map anything while its outside address is private or reserved (the
# documentation blocks 192.0.2/24, 198.51.100/24 and 203.0.113/24 included), so the outside uses a
# public block. Nothing leaves these namespaces.
lan_router=192.168.77.1 lan_home=192.168.77.2
wan_router=198.20.0.1 wan_friend=198.20.0.2
port=41234

ip link add name lan netns "$router" type veth peer name eth0 netns "$home"
ip link add name wan netns "$router" type veth peer name eth0 netns "$outside"
ip -n "$router" address add "$lan_router/24" dev lan
ip -n "$router" address add "$wan_router/24" dev wan
ip -n "$home" address add "$lan_home/24" dev eth0
ip -n "$outside" address add "$wan_friend/24" dev eth0
for ns in "$router" "$home" "$outside"; do
  ip -n "$ns" link set lo up
  for dev in lan wan eth0; do ip -n "$ns" link set "$dev" up 2>/dev/null || true; done
done
ip -n "$home" route add default via "$lan_router"
ip netns exec "$router" sysctl -qw net.ipv4.ip_forward=1

# The chains miniupnpd's nftables backend fills in (its default table and chain names).
ip netns exec "$router" nft -f - 2>"$tmp/nft.log" <<'EOF' || skip "nftables is not usable here: $(cat "$tmp/nft.log")"
table inet filter {
  chain forward {
    type filter hook forward priority filter; policy drop;
    ct state established,related accept
    iifname "lan" accept
    jump miniupnpd
  }
  chain miniupnpd {
  }
  chain prerouting {
    type nat hook prerouting priority dstnat; policy accept;
    jump prerouting_miniupnpd
  }
  chain postrouting {
    type nat hook postrouting priority srcnat; policy accept;
    jump postrouting_miniupnpd
  }
  chain prerouting_miniupnpd {
  }
  chain postrouting_miniupnpd {
  }
}
EOF

# Starts miniupnpd in the router; $1: whether it speaks UPnP (NAT-PMP always).
start_router() {
  cat >"$tmp/miniupnpd.conf" <<EOF
ext_ifname=wan
listening_ip=lan
http_port=5000
enable_upnp=$1
enable_natpmp=yes
secure_mode=yes
system_uptime=yes
uuid=3d1e6a4c-5f0b-4c47-9a62-0c8d2b7e4f11
allow 1024-65535 192.168.77.0/24 1024-65535
deny 0-65535 0.0.0.0/0 0-65535
EOF
  : >"$tmp/miniupnpd.log"
  ip netns exec "$router" miniupnpd -d -f "$tmp/miniupnpd.conf" -P "$tmp/miniupnpd.pid" >>"$tmp/miniupnpd.log" 2>&1 &
  daemon_pid=$!
  for _ in $(seq 50); do
    grep -q "Listening for NAT-PMP" "$tmp/miniupnpd.log" && return
    kill -0 "$daemon_pid" 2>/dev/null || fail "miniupnpd did not start"
    sleep 0.1
  done
  fail "miniupnpd did not start listening"
}
stop_router() {
  kill "$daemon_pid"
  wait "$daemon_pid" || true
  daemon_pid=
}

# Starts the probe in home with the given options and reads its outcome into $outcome.
start_probe() {
  coproc PROBE { exec ip netns exec "$home" "$probe" --port "$port" "$@" 2>>"$tmp/probe.log"; }
  # shellcheck disable=SC2153 # set by coproc
  probe_pid=$PROBE_PID
  IFS= read -r -t 15 -u "${PROBE[0]}" outcome || fail "no answer from the probe within 15 s"
  echo "probe: $outcome"
}
# Asks the probe to remove its mapping and waits for it to exit.
close_probe() {
  local answer
  echo close >&"${PROBE[1]}"
  IFS= read -r -t 15 -u "${PROBE[0]}" answer || fail "the probe did not close within 15 s"
  [ "$answer" = '{"closed":true}' ] || fail "unexpected answer to close: $answer"
  wait "$probe_pid" || fail "the probe exited with an error"
  probe_pid=
}
field() {
  sed -n "s/.*\"$1\":\"\{0,1\}\([^\",}]*\).*/\1/p" <<<"$outcome"
}
# The friend connects to $1:$2, sends a line and prints what comes back (nothing on failure).
echo_from_outside() {
  # shellcheck disable=SC2016 # expanded by the inner shell
  ip netns exec "$outside" timeout 5 bash -c \
    'exec 3<>"/dev/tcp/$1/$2" && echo "$3" >&3 && IFS= read -r line <&3 && echo "$line"' _ "$1" "$2" "$3" \
    2>/dev/null || true
}
upnp_listing() {
  ip netns exec "$home" upnpc -u "http://$lan_router:5000/rootDesc.xml" -l 2>&1
}
# Seconds left of the probe's UPnP lease, as the router lists it.
lease_left() {
  upnp_listing | sed -n "s/.*$port->$lan_home:$port 'Drakvel Zyrk' '' \([0-9]*\)\$/\1/p"
}
# Whether the time left goes up again (the probe renewed the lease) before 10 s have passed.
lease_renewed() {
  local least left
  least=$(lease_left)
  for _ in $(seq 20); do
    sleep 0.5
    left=$(lease_left)
    [ -n "$left" ] || return 1
    ((left > least)) && return 0
    least=$left
  done
  return 1
}
forwarded() {
  ip netns exec "$router" nft list chain inet filter prerouting_miniupnpd | grep -q "dport $1 "
}

# Mapped, reachable from outside, and gone once closed; $1: the method expected.
check_mapping() {
  [ "$(field ok)" = true ] || fail "$1: no mapping"
  [ "$(field method)" = "$1" ] || fail "$1: method is $(field method)"
  [ "$(field address)" = "$wan_router" ] || fail "$1: external address $(field address), not $wan_router"
  [ "$(field routerMapped)" = true ] || fail "$1: no router mapping reported"
  local external
  external=$(field port)
  [[ $external =~ ^[0-9]+$ ]] || fail "$1: no external port"
  [ "$1" != UPnP ] || [ "$external" = "$port" ] || fail "UPnP: external port $external, not $port"
  forwarded "$external" || fail "$1: the router forwards nothing to port $external"
  if [ "$1" = UPnP ]; then
    upnp_listing | grep -q "$external->$lan_home:$port 'Drakvel Zyrk'" || fail "UPnP: the router does not list the mapping"
    lease_renewed || fail "UPnP: the lease was not renewed"
  fi
  local line="hello from outside $$"
  [ "$(echo_from_outside "$wan_router" "$external" "$line")" = "$line" ] || fail "$1: the friend did not reach home"

  close_probe
  ! forwarded "$external" || fail "$1: the router still forwards port $external after close"
  if [ "$1" = UPnP ]; then
    ! upnp_listing | grep -q -- "->$lan_home:$port " || fail "UPnP: the router still lists the mapping"
  fi
  [ -z "$(echo_from_outside "$wan_router" "$external" "$line")" ] || fail "$1: still reachable after close"
  echo "$1: mapped $wan_router:$external, reached from outside, removed on close"
}

start_router yes
start_probe --lease-seconds 4
check_mapping UPnP
stop_router

start_router no
start_probe --discovery-ms 500
check_mapping NAT-PMP
stop_router

# The probe fails with a reason naming the port and the remedy; $1: what the case is, $2: a part of
# the reason that tells it apart.
check_refusal() {
  [ "$(field ok)" = false ] || fail "$1: a mapping was reported"
  [[ $outcome == *"порт"*"$port"* && $outcome == *"«Интернет»"* && $outcome == *"$2"* ]] ||
    fail "$1: the reason does not say why, or name the port and the remedy"
  if wait "$probe_pid"; then fail "$1: the probe exited with success"; fi
  probe_pid=
  echo "$1: refused, as it should be"
}

start_probe
check_refusal "no router" "не ответил"

# A router that is itself behind carrier-grade NAT has no public address to give.
ip -n "$router" address flush dev wan
ip -n "$router" address add 100.64.0.1/24 dev wan
start_router yes
start_probe
check_refusal "behind another NAT" "не смогут подключиться"
stop_router
echo "passed"

#!/usr/bin/env bash
# A GlusterFS volume for one test run, mounted twice as two machines.
#
#   gluster_rig.sh up DIR        DIR must not exist; prints KEY=VALUE lines
#   gluster_rig.sh kill-client DIR a|b    SIGKILL the FUSE client of a mount
#   gluster_rig.sh remount DIR a|b        mount it again with a new client
#   gluster_rig.sh delay DIR MS JITTER    a new delay for the hop (RIG_DELAY)
#   gluster_rig.sh down DIR      removes everything up made (also half made)
#   gluster_rig.sh sweep         tears down rigs whose test process is gone
#
# Everything lives in DIR: glusterd's working directory (never
# /var/lib/glusterd), its run directory and sockets, the logs, the brick,
# and the two mount points DIR/a and DIR/b. The server and both FUSE clients
# run in a network namespace of their own ("vemo-gl-<owner pid>-<n>") with a
# veth pair whose two ends both stay inside it: 10.213.7.1 (the server) and
# 10.213.7.2, addresses that exist only there, so nothing reaches any other
# network. The clients enter only the namespace's network (nsenter --net),
# so their mounts are seen by every process of the machine.
#
# RIG_VOLUME_OPTIONS and RIG_CLIENT_OPTIONS replace the volume's settings
# and the clients' mount options (to try others); RIG_OWNER is the process
# whose end makes `sweep` take the rig down (the caller by default).
#
# RIG_DELAY="<ms> <jitter ms>" puts a network between the clients and the
# server. Not every kernel has netem (`tc qdisc add dev lo root netem delay
# 20ms 5ms` says "unknown" there), so gluster_delay.py (python3), on
# a third address 10.213.7.3, passes the clients' connections on to the
# server (glusterd and the brick), each piece held that long one way, and
# counts the calls that reach the server in DIR/run/server-calls. The
# clients then mount from a copy of the volume's client volfile that names
# 10.213.7.3. "0 0" only counts.
#
# A missing piece makes `up` exit 77 with one line "skip: <reason>" on
# stdout; any other failure exits 1 after tearing down what it made.
set -uo pipefail

SERVER=10.213.7.1
CLIENT=10.213.7.2
HOP=10.213.7.3
VOLUME=vemo

die() { echo "rig: $*" >&2; exit 1; }
skip() { echo "skip: $*"; exit 77; }

# Processes of a namespace, by id; then the namespace itself.
drop_namespace() {
  local ns=$1 pids p
  [ -e "/run/netns/$ns" ] || return 0
  for signal in TERM KILL; do
    pids=$(ip netns pids "$ns" 2>/dev/null)
    [ -z "$pids" ] && break
    for p in $pids; do kill -s "$signal" "$p" 2>/dev/null; done
    for _ in $(seq 50); do
      [ -z "$(ip netns pids "$ns" 2>/dev/null)" ] && break
      sleep 0.1
    done
  done
  ip netns del "$ns" 2>/dev/null || true
}

down() {
  local dir=$1 ns=""
  # shellcheck disable=SC1091
  [ -f "$dir/rig.env" ] && . "$dir/rig.env"
  ns=${RIG_NAMESPACE:-$ns}
  # Lazy unmounts: a mount whose client was killed answers nothing else.
  for m in "$dir/a" "$dir/b"; do
    if mountpoint -q "$m" 2>/dev/null || grep -qs " $m fuse" /proc/mounts; then
      umount -l "$m" 2>/dev/null || umount -f "$m" 2>/dev/null
    fi
  done
  [ -n "$ns" ] && drop_namespace "$ns"
  # The brick's socket and log are the only things glusterd puts outside DIR.
  for f in /var/run/gluster/*.socket; do
    [ -S "$f" ] || continue
    [ -f "$dir/brick.socket" ] && [ "$(cat "$dir/brick.socket")" = "$f" ] && rm -f "$f"
  done
  rm -f "/var/log/glusterfs/bricks/$(echo "${dir#/}/brick/b" | tr / -).log"
  for m in "$dir/a" "$dir/b"; do
    grep -qs " $m fuse" /proc/mounts && die "$m is still mounted; $dir kept"
  done
  rm -rf --one-file-system "$dir"
}

sweep() {
  local ns owner dir
  for ns in $(ip netns list 2>/dev/null | awk '{print $1}' | grep '^vemo-gl-'); do
    owner=$(echo "$ns" | cut -d- -f3)
    kill -0 "$owner" 2>/dev/null && continue
    dir=$(cat "/run/vemo-gluster-rigs/$ns" 2>/dev/null)
    if [ -n "$dir" ] && [ -d "$dir" ]; then down "$dir"; else drop_namespace "$ns"; fi
    rm -f "/run/vemo-gluster-rigs/$ns"
  done
}

# Starts the FUSE client of mount a or b, and waits until it answers.
mount_client() {
  local dir=$1 ns=$2 m=$3
  # Names and attributes asked of the server each time, as docs/machines.md says
  # to mount (mount -t glusterfs -o entry-timeout=0,...).
  local source=("--volfile-server=$SERVER" "--volfile-id=$VOLUME")
  [ -f "$dir/client.vol" ] && source=(-f "$dir/client.vol")
  # shellcheck disable=SC2086
  nsenter "--net=/run/netns/$ns" glusterfs \
    ${RIG_CLIENT_OPTIONS---entry-timeout=0 --attribute-timeout=0 --negative-timeout=0} \
    "${source[@]}" "--pid-file=$dir/run/client-$m.pid" \
    -l "$dir/log/client-$m.log" "$dir/$m"
  for _ in $(seq 100); do
    mountpoint -q "$dir/$m" && [ -d "$dir/$m/." ] && return 0
    sleep 0.1
  done
  return 1
}

# A mount whose client was killed comes back with a new client.
remount() {
  local dir=$1 m=$2
  # shellcheck disable=SC1091
  . "$dir/rig.env"
  umount -l "$dir/$m" 2>/dev/null
  mount_client "$dir" "$RIG_NAMESPACE" "$m" || die "cannot mount $dir/$m again"
  echo "RIG_CLIENT_$(echo "$m" | tr ab AB)=$(cat "$dir/run/client-$m.pid")"
}

up() {
  local dir=$1 owner=${RIG_OWNER:-$PPID}
  [ "$(id -u)" -eq 0 ] || skip "not root (network namespaces and FUSE mounts need root)"
  [ -c /dev/fuse ] || skip "no /dev/fuse"
  command -v ip >/dev/null || skip "no ip command (iproute2)"
  command -v nsenter >/dev/null || skip "no nsenter (util-linux)"
  for p in glusterd gluster glusterfs; do
    command -v "$p" >/dev/null || skip "$p missing (Debian packages glusterfs-server, glusterfs-client)"
  done
  sweep
  local n=0 ns
  while :; do
    ns="vemo-gl-$owner-$n"
    [ -e "/run/netns/$ns" ] || break
    n=$((n + 1))
  done
  ip netns add "$ns" 2>/dev/null || skip "cannot make a network namespace here"
  mkdir -p /run/vemo-gluster-rigs
  mkdir "$dir" || { ip netns del "$ns"; die "cannot make $dir"; }
  echo "$dir" >"/run/vemo-gluster-rigs/$ns"
  echo "RIG_NAMESPACE=$ns" >"$dir/rig.env"
  trap 'down "$dir" >/dev/null 2>&1; rm -f "/run/vemo-gluster-rigs/$ns"' ERR
  set -e
  mkdir -p "$dir"/{glusterd,run,log,brick,a,b}
  ip -n "$ns" link add vg0 type veth peer name vg1
  ip -n "$ns" addr add "$SERVER/24" dev vg0
  ip -n "$ns" addr add "$CLIENT/24" dev vg1
  for l in lo vg0 vg1; do ip -n "$ns" link set "$l" up; done
  cat >"$dir/glusterd.vol" <<EOF
volume management
    type mgmt/glusterd
    option working-directory $dir/glusterd
    option run-directory $dir/run
    option glusterd-sockfile $dir/run/glusterd.socket
    option transport-type socket
    option transport.socket.bind-address $SERVER
    option transport.socket.listen-port 24007
    option ping-timeout 0
    option event-threads 1
end-volume
EOF
  local in_ns=(nsenter "--net=/run/netns/$ns")
  "${in_ns[@]}" glusterd -f "$dir/glusterd.vol" -p "$dir/run/glusterd.pid" -l "$dir/log/glusterd.log"
  local cli=("${in_ns[@]}" gluster "--glusterd-sock=$dir/run/glusterd.socket" --mode=script "--log-file=$dir/log/cli.log")
  for _ in $(seq 100); do "${cli[@]}" volume list >/dev/null 2>&1 && break; sleep 0.1; done
  "${cli[@]}" volume create "$VOLUME" "$SERVER:$dir/brick/b" force >/dev/null
  # A volume of one brick: no self-heal daemon, no NFS.
  "${cli[@]}" volume set "$VOLUME" nfs.disable on >/dev/null 2>&1 || true
  # The client-side caches that answer from what they hold after another
  # machine changed a file (docs/machines.md).
  for option in ${RIG_VOLUME_OPTIONS-performance.stat-prefetch=off performance.quick-read=off performance.io-cache=off performance.read-ahead=off}; do
    "${cli[@]}" volume set "$VOLUME" "${option%%=*}" "${option#*=}" >/dev/null
  done
  "${cli[@]}" volume start "$VOLUME" >/dev/null
  for p in $(ip netns pids "$ns"); do
    tr '\0' ' ' <"/proc/$p/cmdline" | sed -n 's/.* -S \(\/var\/run\/gluster\/[^ ]*\.socket\).*/\1/p'
  done >"$dir/brick.socket"
  [ -n "${RIG_DELAY:-}" ] && delay_network "$dir" "$ns"
  for m in a b; do mount_client "$dir" "$ns" "$m"; done
  set +e
  trap - ERR
  {
    echo "RIG_MOUNT_A=$dir/a"
    echo "RIG_MOUNT_B=$dir/b"
    echo "RIG_CLIENT_A=$(cat "$dir/run/client-a.pid")"
    echo "RIG_CLIENT_B=$(cat "$dir/run/client-b.pid")"
    echo "RIG_SERVER_LOG=$dir/log/glusterd.log"
  } | tee -a "$dir/rig.env"
}

# The delaying, counting hop between the clients and the server (RIG_DELAY).
delay_network() {
  local dir=$1 ns=$2 port="" p
  command -v python3 >/dev/null || die "RIG_DELAY needs python3"
  for p in $(ip netns pids "$ns"); do
    port=$(tr '\0' ' ' <"/proc/$p/cmdline" | sed -n 's/.*--brick-port \([0-9]*\).*/\1/p')
    [ -n "$port" ] && break
  done
  [ -n "$port" ] || die "the brick's port is not known"
  ip -n "$ns" addr add "$HOP/24" dev vg1
  # shellcheck disable=SC2086
  nsenter "--net=/run/netns/$ns" python3 "$(dirname "$0")/gluster_delay.py" "$HOP" "$SERVER" "24007,$port" \
    $RIG_DELAY "$dir/run/server-calls" "$dir/run/delay" >"$dir/log/delay.log" 2>&1 &
  echo $! >"$dir/run/delay.pid"
  for _ in $(seq 100); do
    nsenter "--net=/run/netns/$ns" bash -c "exec 3<>/dev/tcp/$HOP/$port" 2>/dev/null && break
    sleep 0.1
  done
  sed "s/option remote-host $SERVER\$/option remote-host $HOP/" \
    "$dir/glusterd/vols/$VOLUME/$VOLUME.tcp-fuse.vol" >"$dir/client.vol"
  echo "RIG_SERVER_CALLS=$dir/run/server-calls" >>"$dir/rig.env"
  echo "RIG_SERVER_CALLS=$dir/run/server-calls"
}

# A new delay for the hop (RIG_DELAY): "<ms> <jitter ms>"; waits until it holds.
set_delay() {
  local dir=$1
  echo "$2 $3" >"$dir/run/delay"
  rm -f "$dir/run/delay.applied"
  kill -HUP "$(cat "$dir/run/delay.pid")" || die "no delaying hop"
  for _ in $(seq 100); do [ -s "$dir/run/delay.applied" ] && return 0; sleep 0.05; done
  die "the hop did not take the new delay"
}

kill_client() {
  local dir=$1 m=$2
  local pid
  pid=$(cat "$dir/run/client-$m.pid")
  kill -KILL "$pid"
}

case "${1:-}" in
  up) up "${2:?DIR}" ;;
  down) down "${2:?DIR}"; [ -n "${RIG_NAMESPACE:-}" ] && rm -f "/run/vemo-gluster-rigs/$RIG_NAMESPACE"; true ;;
  kill-client) kill_client "${2:?DIR}" "${3:?a or b}" ;;
  remount) remount "${2:?DIR}" "${3:?a or b}" ;;
  delay) set_delay "${2:?DIR}" "${3:?ms}" "${4:?jitter ms}" ;;
  sweep) sweep ;;
  *) die "usage: $0 up|down|kill-client|sweep DIR" ;;
esac

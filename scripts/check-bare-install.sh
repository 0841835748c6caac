#!/usr/bin/env bash
# Installs the Debian package as a user of a bare system would, and uses it there: makes a minimal
# Debian 12 root (debootstrap --variant=minbase, from the mirror this machine's apt uses), runs
# `apt-get install ./tramil_<version>_amd64.deb` in it (Depends and Recommends resolved by apt),
# and then, in that root, with nothing from this machine but an X server (Xvfb, whose socket is
# shared) and the kernel:
#   - starts Tramil as a user of the root against the default address with nothing listening
#     there and a LaunchAgents definition that serves a static panel page (python3, which the
#     package depends on, with http.server), so that the panel shows only after the installed
#     launchctl helper has started it: the log must say starting, ready and the page loaded;
#   - lets that page ask for a coding-agent session (open_agent), which the installed open helper
#     opens in the recommended terminal: the session's tool, a marker script in /usr/local/bin,
#     must run in xterm (its parent), on a pseudo-terminal, with the prompt;
#   - turns the autostart entry on, removes the package with apt, and checks that the entry left
#     in the user's HOME then names, in TryExec, a program that is no longer there.
# Everything runs in namespaces of its own (mounts and processes; the run also the network), so
# the mounts and the processes end with them; the root is removed at the end, or kept (and named)
# when something failed.
#
# Without root, debootstrap, namespaces or a reachable mirror it says so in one line and exits 0.
# The root just made by debootstrap is kept as a tarball in the cache folder
# ($TRAMIL_CI_CACHE, default /var/cache/tramil-ci) and reused for 30 days, and apt's downloads
# are kept there too (apt checks each against the package lists it has just fetched); without the
# cache folder, the check makes everything afresh.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
self=$here/$(basename "$0")
USER_NAME=tramil
PANEL=http://localhost:3460
LABEL=es.tramil.tramil.ui
SESSION=2025-03-14-091500-claude-guion.md
# Seconds for each wait on the running application.
WAIT=90

say() { echo "check-bare-install: $*" >&2; }

# ---------------------------------------------------------------------------------------------
# Inside the namespaces: this script run again with --install or --run first.

# Mounts what programs in root $1 need: /proc of this process namespace, a /dev of its own with a
# private pseudo-terminal instance, /dev/shm, /sys read-only.
mount_system() {
  local root=$1 node
  mount -t proc proc "$root/proc"
  mount -t tmpfs -o mode=0755,nosuid dev "$root/dev"
  for node in null zero full random urandom tty; do
    touch "$root/dev/$node"
    mount --bind "/dev/$node" "$root/dev/$node"
  done
  mkdir -p "$root/dev/pts" "$root/dev/shm"
  mount -t devpts -o newinstance,ptmxmode=0666,mode=0620,gid=5 devpts "$root/dev/pts"
  ln -s pts/ptmx "$root/dev/ptmx"
  ln -s /proc/self/fd "$root/dev/fd"
  mount -t tmpfs -o mode=1777,nosuid,nodev shm "$root/dev/shm"
  mount --rbind /sys "$root/sys"
  mount -o remount,bind,ro "$root/sys"
}

# `apt-get install PACKAGE` in root $1, with apt's downloads kept in folder $3 when given; the
# user of the run is made there too.
inside_install() {
  local root=$1 package=$2 archives=${3:-}
  mount_system "$root"
  if [ -n "$archives" ]; then
    mount --bind "$archives" "$root/var/cache/apt/archives"
  fi
  # No service starts while packages are configured.
  printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
  chmod 0755 "$root/usr/sbin/policy-rc.d"
  # A root that is thrown away needs no fsync after each file dpkg writes.
  local apt=(chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin
    DEBIAN_FRONTEND=noninteractive LANG=C.UTF-8 apt-get -q
    -o APT::Keep-Downloaded-Packages=true -o Dpkg::Options::=--force-unsafe-io)
  "${apt[@]}" update
  "${apt[@]}" install -y "$package"
  [ -z "$archives" ] || "${apt[@]}" autoclean
  rm -f "$root/usr/sbin/policy-rc.d"
  chroot "$root" useradd --create-home --shell /bin/bash "$USER_NAME"
}

# Waits up to WAIT seconds for a line of log $1 that contains text $2 and prints it; says so
# with the log's end when there is none.
wait_line() {
  local log=$1 text=$2 tenths=$((WAIT * 10)) line
  while [ "$tenths" -gt 0 ]; do
    if [ -f "$log" ] && line=$(grep -F -m 1 -- "$text" "$log"); then
      printf '  %s\n' "$line"
      return 0
    fi
    sleep 0.1
    tenths=$((tenths - 1))
  done
  say "no line «$text» in Tramil's log after $WAIT s; its end:"
  tail -n 30 "$log" >&2 2>/dev/null || true
  return 1
}

# Waits up to $2 tenths of a second until file $1 exists.
wait_file() {
  local tenths=$2
  while [ ! -e "$1" ] && [ "$tenths" -gt 0 ]; do
    sleep 0.1
    tenths=$((tenths - 1))
  done
  [ -e "$1" ]
}

# Waits up to $2 tenths of a second until process $1 (not a child) has gone.
wait_gone() {
  local tenths=$2
  while [ -e "/proc/$1" ] && [ "$tenths" -gt 0 ]; do
    sleep 0.1
    tenths=$((tenths - 1))
  done
  [ ! -e "/proc/$1" ]
}

# Ends process $1 with SIGTERM, or SIGKILL after 10 s (status 1); waits for it when it is a
# child.
stop_process() {
  local ended=0
  kill -TERM "$1" 2>/dev/null || true
  if ! wait_gone "$1" 100; then
    kill -KILL "$1" 2>/dev/null || true
    ended=1
  fi
  wait "$1" 2>/dev/null || true
  return "$ended"
}

# Sets `as_user` to the command that runs a program as the root's user, in root $1, with a
# session's environment (no session bus: the package brings none).
user_command() {
  as_user=(chroot --userspec="$USER_NAME:$USER_NAME" "$1" /usr/bin/env -i
    HOME="/home/$USER_NAME" USER="$USER_NAME" LOGNAME="$USER_NAME" SHELL=/bin/bash
    PATH=/usr/local/bin:/usr/bin:/bin LANG=C.UTF-8 DISPLAY=:0 XDG_RUNTIME_DIR="/run/user/$uid")
}

# The marker the session's tool wrote: its parent is xterm, its standard input a
# pseudo-terminal, its argument the prompt.
check_terminal() {
  local marker=$1/terminal-ran parent tty prompt
  if ! wait_file "$marker" $((WAIT * 10)); then
    say "the session's tool did not run in $WAIT s (no $marker)"
    return 1
  fi
  parent=$(sed -n 's/^parent=//p' "$marker")
  tty=$(sed -n 's/^tty=//p' "$marker")
  prompt=$(sed -n 's/^prompt=//p' "$marker")
  echo "the session's tool ran: parent $parent, terminal $tty, prompt «$prompt»"
  case "$parent:$tty:$prompt" in
  xterm:/dev/pts/*:"# Guion de prueba") return 0 ;;
  esac
  say "the session's tool did not run in xterm, on a pseudo-terminal, with the prompt"
  return 1
}

# The page's report of the command's reply, a request it made to the panel: "ok=" or "error="
# and the text.
check_reply() {
  local panel_log=$1 tenths=$((WAIT * 10)) reply
  while ! grep -q 'GET /respuesta?' "$panel_log" 2>/dev/null && [ "$tenths" -gt 0 ]; do
    sleep 0.1
    tenths=$((tenths - 1))
  done
  reply=$(sed -n 's/.*"GET \/respuesta?\([^ ]*\) HTTP.*/\1/p' "$panel_log" 2>/dev/null | sed -n 1p)
  reply=$(python3 -c 'import sys, urllib.parse; print(urllib.parse.unquote(sys.argv[1]))' "$reply")
  if [ "$reply" != "ok=Claude Code abierto en Terminal." ]; then
    say "the page was not told that the session opened (its report: «$reply»); the panel's log:"
    cat "$panel_log" >&2 2>/dev/null || true
    return 1
  fi
  echo "the page was told: ${reply#ok=}"
}

# With the autostart entry on, `apt-get remove tramil` leaves it in HOME, and its TryExec then
# names a file that is not there, so that the session skips it.
check_autostart() {
  local root=$1 home=$2 entry try_exec
  entry=$home/.config/autostart/es.tramil.tramil.desktop
  "${as_user[@]}" /usr/bin/tramil --autostart on >/dev/null
  try_exec=$(sed -n 's/^TryExec=//p' "$entry" 2>/dev/null)
  if [ "$try_exec" != /usr/bin/tramil ]; then
    say "tramil --autostart on wrote no entry with TryExec=/usr/bin/tramil"
    cat "$entry" >&2 2>/dev/null || true
    return 1
  fi
  chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin DEBIAN_FRONTEND=noninteractive \
    apt-get -q remove -y tramil >/dev/null
  if [ ! -f "$entry" ] || [ -e "$root$try_exec" ]; then
    say "after apt-get remove the autostart entry has gone, or $try_exec is still there"
    return 1
  fi
  echo "after apt-get remove tramil: the autostart entry stays; its TryExec=$try_exec has gone"
}

# Starts Xvfb on display :0 in this namespace's own /tmp and prints its process id.
start_display() {
  local work=$1
  mount -t tmpfs -o mode=1777 tmp /tmp
  mkdir -m 1777 /tmp/.X11-unix
  Xvfb :0 -nolisten tcp -screen 0 1280x800x24 >"$work/xvfb.log" 2>&1 &
  echo $!
}

# The run, in private mount, process and network namespaces; this process is their first.
inside_run() {
  local root=$1 work=$2 failed=0 tramil xvfb panel_pid home log pid left=()
  uid=$(chroot "$root" id -u "$USER_NAME")
  home=$root/home/$USER_NAME
  log=$home/Library/Logs/es.tramil.tramil/tramil.log
  ip link set lo up
  xvfb=$(start_display "$work")
  # This namespace's /tmp is a fresh one: a folder of the project under /tmp is not there any
  # more, and tools that look up their own folder from the working one (pyenv's shims) fail.
  cd /
  if ! wait_file /tmp/.X11-unix/X0 100; then
    say "Xvfb did not start; its log:"
    cat "$work/xvfb.log" >&2
    stop_process "$xvfb"
    return 1
  fi
  mount_system "$root"
  mkdir -p "$root/tmp/.X11-unix" "$root/run/user/$uid"
  mount --bind /tmp/.X11-unix "$root/tmp/.X11-unix"
  chown "$uid:$uid" "$root/run/user/$uid"
  chmod 0700 "$root/run/user/$uid"

  user_command "$root"
  # A simple command: the process started is chroot, which becomes Tramil.
  "${as_user[@]}" /usr/bin/tramil >"$work/tramil.out" 2>&1 &
  tramil=$!
  echo "the lines of Tramil's log this check waits for:"
  {
    wait_line "$log" "arranca Tramil" &&
      wait_line "$log" "panel $PANEL: starting" &&
      wait_line "$log" "panel $PANEL: ready" &&
      wait_line "$log" "página: cargada $PANEL/" &&
      wait_line "$log" "Producir: Claude Code con $SESSION (" &&
      check_reply "$home/panel.log" &&
      check_terminal "$home"
  } || failed=1

  if ! stop_process "$tramil"; then
    say "Tramil did not end within 10 s of SIGTERM"
    failed=1
  fi
  panel_pid=$(cut -d' ' -f1 "$home/.cache/tramil/launchctl/$LABEL.pid" 2>/dev/null || true)
  if [ -n "$panel_pid" ] && [ -e "/proc/$panel_pid" ]; then
    stop_process "$panel_pid"
  elif [ "$failed" -eq 0 ]; then
    say "the panel that launchctl started is not running (pid «$panel_pid»)"
    failed=1
  fi
  if [ "$failed" -eq 0 ]; then
    check_autostart "$root" "$home" || failed=1
  fi
  stop_process "$xvfb"

  # Whatever else still runs in this namespace was left behind by something.
  for pid in /proc/[0-9]*; do
    pid=${pid#/proc/}
    [ "$pid" -eq $$ ] || [ "$pid" -eq "$BASHPID" ] ||
      left+=("$pid: $(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null || true)")
  done
  if [ "${#left[@]}" -gt 0 ]; then
    say "still running at the end (ended with the namespace):"
    printf '  %s\n' "${left[@]}" >&2
    failed=1
  fi
  return "$failed"
}

case "${1:-}" in
--install)
  inside_install "$2" "$3" "${4:-}"
  exit
  ;;
--run)
  inside_run "$2" "$3"
  exit
  ;;
esac

# ---------------------------------------------------------------------------------------------
# Outside: what is needed, the root, its user's files, then --install and --run in namespaces.

not_run() {
  echo "check-bare-install: not run: $*"
  exit 0
}

# apt's one-line sources of this machine, options dropped: "URI SUITE" per line.
list_sources() {
  local f
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    awk '$1 == "deb" { sub(/^deb[ \t]+(\[[^]]*\][ \t]*)?/, ""); print $1 " " $2 }' "$f"
  done
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    awk 'BEGIN { RS = ""; FS = "\n" }
      { uris = ""; suites = ""; types = ""
        for (i = 1; i <= NF; i++) {
          if ($i ~ /^Types:/) types = $i
          if ($i ~ /^URIs:/) { uris = $i; sub(/^URIs:[ \t]*/, "", uris) }
          if ($i ~ /^Suites:/) { suites = $i; sub(/^Suites:[ \t]*/, "", suites) }
        }
        if (types !~ /[ \t]deb([ \t]|$)/) next
        n = split(uris, u, " "); m = split(suites, s, " ")
        for (j = 1; j <= m; j++) for (k = 1; k <= n; k++) print u[k] " " s[j] }' "$f"
  done
}

# The root's sources: the bookworm suites this machine takes from its Debian mirrors, main.
root_sources() {
  list_sources | awk '$2 ~ /^bookworm(-updates|-security)?$/ && !seen[$0]++ {
    print "deb " $1 " " $2 " main" }'
}

[ "$(id -u)" -eq 0 ] || not_run "it needs root (debootstrap, chroot, mounts)"
command -v debootstrap >/dev/null ||
  not_run "no debootstrap: install the Debian package debootstrap (install-deps.sh bare)"
command -v Xvfb >/dev/null ||
  not_run "no Xvfb: install the Debian package xvfb (install-deps.sh bare)"
command -v curl >/dev/null ||
  not_run "no curl: install the Debian package curl (install-deps.sh bare)"
command -v ip >/dev/null ||
  not_run "no ip: install the Debian package iproute2 (install-deps.sh bare)"
probe=$(unshare --mount --net --pid --fork true 2>&1) ||
  not_run "no namespaces here (unshare: ${probe##*$'\n'})"
mirror=$(list_sources | awk '$2 == "bookworm" { print $1; exit }')
[ -n "$mirror" ] || not_run "apt's sources name no mirror for bookworm"
curl -fsS --max-time 15 -o /dev/null "${mirror%/}/dists/bookworm/Release" 2>/dev/null ||
  not_run "the mirror $mirror does not answer"

project=$(cd "$here/.." && pwd)
build=${TRAMIL_BUILD_DIR:-$project/build}
[ -f "$build/CMakeCache.txt" ] || {
  say "no build in $build (bash scripts/build.sh)"
  exit 1
}
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
package=tramil_${version}_amd64.deb
(umask 0022 && cmake --build "$build" --target package >/dev/null)

cache=${TRAMIL_CI_CACHE:-/var/cache/tramil-ci}
if ! mkdir -p "$cache/apt-archives" 2>/dev/null || [ ! -w "$cache" ]; then
  cache=
fi
tarball=${cache:+$cache/bookworm-minbase-$(printf '%s' "$mirror" | tr -c 'A-Za-z0-9.' '_').tar}

work=$(mktemp -d /var/tmp/tramil-bare-install.XXXXXX)
root=$work/root
finished=0
on_exit() {
  local status=$?
  if [ "$finished" -eq 1 ]; then
    rm -rf --one-file-system "$work"
  elif [ "$status" -ge 128 ]; then
    say "stopped by a signal; the root and the logs are kept in $work"
  else
    say "FAILED; the root and the logs are kept in $work"
  fi
}
trap on_exit EXIT
# Ended from outside (CI's other steps failed, Ctrl+C): the namespaces end with their first
# process, and the root is kept and named.
trap 'exit 143' TERM
trap 'exit 130' INT
started=$SECONDS

mkdir "$root"
if [ -n "$tarball" ] && [ -n "$(find "$tarball" -mtime -30 2>/dev/null)" ]; then
  tar -C "$root" -xpf "$tarball"
  made="from the cache, $tarball"
else
  if ! debootstrap --variant=minbase bookworm "$root" "$mirror" >"$work/debootstrap.log" 2>&1; then
    say "debootstrap failed; the end of its log ($work/debootstrap.log):"
    tail -n 20 "$work/debootstrap.log" >&2
    exit 1
  fi
  made="debootstrap --variant=minbase bookworm $mirror"
  if [ -n "$tarball" ] && partial=$(mktemp "$tarball.XXXXXX"); then
    if tar -C "$root" -cf "$partial" .; then
      mv "$partial" "$tarball"
    else
      rm -f "$partial"
    fi
  fi
fi
root_made=$((SECONDS - started))

root_sources >"$root/etc/apt/sources.list"
rm -f "$root"/etc/apt/sources.list.d/*
cp /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true
cp "$build/$package" "$root/tmp/$package"

step=$SECONDS
# Runs that share the cache take turns at apt's downloads.
lock=()
[ -z "$cache" ] || lock=(flock -w 1200 "$cache/apt-archives.lock")
if ! "${lock[@]}" unshare --mount --pid --fork --mount-proc --kill-child -- "$self" --install \
  "$root" "/tmp/$package" "${cache:+$cache/apt-archives}" >"$work/install.log" 2>&1; then
  say "apt-get install ./$package failed in the root; the end of its log ($work/install.log):"
  tail -n 30 "$work/install.log" >&2
  exit 1
fi
installed=$((SECONDS - step))
count=$(chroot "$root" dpkg-query -W -f "\${Status}\n" | grep -c 'install ok installed')
terminal=$(readlink -f "$root/etc/alternatives/x-terminal-emulator" || true)
echo "check-bare-install: $package installed in the root with apt ($count packages in all);" \
  "x-terminal-emulator is ${terminal#"$root"}"

# The user's files: the agent definition that serves the panel page, the page, the installation
# record with a session and its work folder; and the session's tool (the marker script).
home=$root/home/$USER_NAME
mkdir -p "$home/Library/LaunchAgents" "$home/panel" "$home/trabajo" "$home/sesiones" \
  "$home/Library/Application Support/es.tramil.tramil"
cat >"$home/Library/LaunchAgents/$LABEL.plist" <<EOF
<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict>
<key>Label</key><string>$LABEL</string>
<key>ProgramArguments</key><array><string>/usr/bin/python3</string><string>-m</string>
<string>http.server</string><string>--bind</string><string>127.0.0.1</string>
<string>--directory</string><string>/home/$USER_NAME/panel</string><string>3460</string></array>
<key>StandardErrorPath</key><string>/home/$USER_NAME/panel.log</string>
</dict></plist>
EOF
# Once loaded, the page asks for the session and reports the reply in a request of its own.
cat >"$home/panel/index.html" <<EOF
<!doctype html><html><head><meta charset="utf-8"><title>Panel</title></head><body>
<p>Panel de prueba</p>
<script>
window.addEventListener('load', () => {
  const report = (kind, text) => fetch('/respuesta?' + kind + '=' + encodeURIComponent(text));
  window.__TRAMIL__.invoke('open_agent', { launch: { session: '$SESSION', bypass: false } })
    .then((reply) => report('ok', reply), (refusal) => report('error', refusal));
});
</script></body></html>
EOF
printf '# Guion de prueba\n\nUn vídeo corto.\n' >"$home/sesiones/$SESSION"
cat >"$home/Library/Application Support/es.tramil.tramil/instalacion.json" <<EOF
{"sessions": "/home/$USER_NAME/sesiones", "workdir": "/home/$USER_NAME/trabajo",
 "library": "/home/$USER_NAME/biblioteca"}
EOF
cat >"$root/usr/local/bin/claude" <<'EOF'
#!/bin/sh
# The session's tool: writes which process started it, on which terminal, with which prompt.
marker=$HOME/terminal-ran
{
  echo "parent=$(cat /proc/$PPID/comm)"
  echo "tty=$(tty)"
  echo "prompt=$(printf '%s\n' "$1" | sed -n 1p)"
} >"$marker.tmp" && mv "$marker.tmp" "$marker"
EOF
chmod 0755 "$root/usr/local/bin/claude"
chroot "$root" chown -R "$USER_NAME:$USER_NAME" "/home/$USER_NAME"

step=$SECONDS
status=0
timeout --kill-after=10 $((WAIT * 8)) unshare --mount --net --pid --fork --mount-proc --kill-child -- \
  "$self" --run "$root" "$work" >"$work/run.log" 2>&1 || status=$?
ran=$((SECONDS - step))
cat "$work/run.log"
if [ "$status" -ne 0 ]; then
  say "the installed Tramil did not do the above in the root (status $status); its output ends:"
  tail -n 30 "$work/tramil.out" >&2 2>/dev/null || true
  exit 1
fi
finished=1
echo "check-bare-install: passed in $((SECONDS - started)) s: root $root_made s ($made)," \
  "apt-get install $installed s, run $ran s"

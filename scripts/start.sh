#!/usr/bin/env bash
# Sets up this machine, builds Tramil and starts it. What it installs for the run (an agent for
# the substitute panel) it removes when Tramil ends; what it starts it stops.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TRAMIL_BUILD_DIR:-$root/build}

TRAMIL_BUILD_DIR=$build bash "$root/scripts/build.sh" --quiet

if [ ! -x "$build/tramil" ]; then
  echo "No se encuentra $build/tramil tras compilar." >&2
  exit 1
fi

# Where the panel is expected (the default address) and the launchd agent that serves it.
panel_url=http://localhost:3460/
label=es.tramil.tramil.ui
log_folder="$HOME/Library/Logs/es.tramil.tramil"
agent_plist="$HOME/Library/LaunchAgents/$label.plist"
agent_pid_file="$HOME/.cache/tramil/launchctl/$label.pid"

panel_answers() {
  curl --silent --output /dev/null --max-time 3 "$panel_url"
}

# The program an agent definition runs (its first argument), or nothing.
agent_program() {
  python3 - "$agent_plist" <<'PY' 2>/dev/null || true
import plistlib, sys
with open(sys.argv[1], "rb") as f:
    agent = plistlib.load(f)
arguments = agent.get("ProgramArguments") or [agent.get("Program", "")]
print(arguments[0] if arguments and isinstance(arguments[0], str) else "")
PY
}

# Writes the definition of an agent that runs this build's substitute panel (a temporary file
# renamed over the old one).
write_substitute_agent() {
  mkdir -p "$(dirname "$agent_plist")" "$log_folder"
  python3 - "$agent_plist" "$label" "$build/tramil-dev-panel" "$log_folder/dev-panel.log" "$HOME" <<'PY'
import os, plistlib, sys
path, label, program, log, home = sys.argv[1:]
agent = {
    "Label": label,
    "ProgramArguments": [program],
    "WorkingDirectory": home,
    "StandardOutPath": log,
    "StandardErrorPath": log,
}
temporary = path + ".tmp"
with open(temporary, "wb") as f:
    plistlib.dump(agent, f)
os.replace(temporary, path)
PY
}

# Tramil's own lines ("[tramil] …") reach the terminal; whatever else its processes print (the
# session bus and the services it activates, the toolkit) goes to $side_log. The filter ignores
# Ctrl+C and the end of the script, so that Tramil can still write its last lines.
side_log=$build/start.log
: >"$side_log"
own_lines() {
  trap '' INT TERM HUP
  local line
  while IFS= read -r line || [ -n "$line" ]; do
    if [[ $line == "[tramil]"* ]]; then
      printf '%s\n' "$line" >&2
    else
      printf '%s\n' "$line" >>"$side_log"
    fi
  done
}

# Without a panel and without an agent for it, install one that runs the substitute panel, so
# that Tramil's own start-up (ask launchd, wait, open the panel) has something to start. A
# definition of ours that runs the substitute panel of another copy of the project (moved or
# deleted since) is rewritten for this one.
panel_was_up=false
substitute_agent=false
wrote_agent=false
if [ -e "$agent_plist" ]; then
  program=$(agent_program)
  if [ "$(basename -- "${program:-none}")" = tramil-dev-panel ]; then
    substitute_agent=true
    if [ "$program" != "$build/tramil-dev-panel" ]; then
      write_substitute_agent
      wrote_agent=true
      echo "El agente $agent_plist arrancaba $program, de otra copia de Tramil o de una que ya no existe: se ha reescrito para que arranque $build/tramil-dev-panel mientras Tramil esté abierto."
    fi
  fi
fi
if [ -n "${PANEL_URL:-}" ] && [ "${PANEL_URL%/}" != "${panel_url%/}" ]; then
  panel_was_up=true # another panel: not ours to provide
elif panel_answers; then
  panel_was_up=true
elif [ ! -e "$agent_plist" ]; then
  write_substitute_agent
  substitute_agent=true
  wrote_agent=true
  echo "Nada contesta en ${panel_url%/} y no había agente: se ha instalado $agent_plist, que arranca el panel sustituto ($build/tramil-dev-panel; registro en $log_folder/dev-panel.log) y se quitará al cerrar Tramil."
fi

# The substitute panel that launchd (our helper) started for this run, when none answered before
# it: stopped once Tramil ends. The helper's pid file holds its process id and start time; a
# process id that names another process by now is left alone.
stop_substitute_panel() {
  if [ "$panel_was_up" = true ] || [ "$substitute_agent" = false ] || [ ! -r "$agent_pid_file" ]; then
    return 0
  fi
  local panel_pid= panel_start= stat fields
  read -r panel_pid panel_start _ < "$agent_pid_file" || true
  [ -n "$panel_pid" ] || return 0
  stat=$(cat "/proc/$panel_pid/stat" 2>/dev/null) || return 0
  fields=(${stat##*) })
  [ "${fields[19]:-}" = "$panel_start" ] || return 0
  kill -TERM "$panel_pid" 2>/dev/null || return 0
  for _ in $(seq 50); do kill -0 "$panel_pid" 2>/dev/null || break; sleep 0.1; done
  rm -f "$agent_pid_file"
  echo "Se ha parado el panel sustituto (proceso $panel_pid)."
}

# The agent definition this run wrote goes again, unless something else has replaced it since.
remove_agent() {
  if [ "$wrote_agent" = true ] && [ "$(agent_program)" = "$build/tramil-dev-panel" ]; then
    rm -f "$agent_plist"
    echo "Se ha quitado el agente $agent_plist."
  fi
}

clean_up() {
  stop_substitute_panel
  remove_agent
}

# With a display, Tramil simply runs there (with a session bus of its own only when there is none).
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  trap clean_up EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM
  status=0
  if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ] && [ ! -S "${XDG_RUNTIME_DIR:-/nonexistent}/bus" ]; then
    dbus-run-session -- "$build/tramil" > >(own_lines) 2>&1 || status=$?
  else
    "$build/tramil" > >(own_lines) 2>&1 || status=$?
  fi
  wait
  exit "$status"
fi

# Without a display: a virtual one, a private session bus, a screenshot once the panel is shown,
# and everything stopped again on the way out.
work=$(mktemp -d)
xvfb_pid=
tramil_pid=
stop_all() {
  trap - EXIT INT TERM
  # Tramil first, while its display is still there. It leads a process group of its own
  # (setsid): its bus and web processes go with it.
  if [ -n "$tramil_pid" ]; then
    kill -TERM -- "-$tramil_pid" 2>/dev/null || true
    for _ in $(seq 100); do kill -0 -- "-$tramil_pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL -- "-$tramil_pid" 2>/dev/null || true
    wait "$tramil_pid" 2>/dev/null || true
  fi
  clean_up
  if [ -n "$xvfb_pid" ]; then
    kill -TERM "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap stop_all EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# In a session of its own, like Tramil, so that Ctrl+C in the terminal reaches neither: the
# script stops them in order.
setsid Xvfb -displayfd 5 -screen 0 1600x1000x24 -nolisten tcp 5>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do
  [ -s "$work/display" ] && break
  kill -0 "$xvfb_pid" 2>/dev/null || break
  sleep 0.1
done
if [ ! -s "$work/display" ]; then
  echo "No hay pantalla y no se pudo arrancar una virtual (Xvfb):" >&2
  cat "$work/xvfb.log" >&2
  exit 1
fi
export DISPLAY=":$(tr -d '[:space:]' < "$work/display")"
echo "No hay pantalla (DISPLAY no está definido): Tramil se abre en la pantalla virtual $DISPLAY (Xvfb), con un bus de sesión D-Bus propio (dbus-run-session)."

log="$log_folder/tramil.log"
log_size=$(stat -c %s "$log" 2>/dev/null || echo 0)
setsid dbus-run-session -- "$build/tramil" > >(own_lines) 2>&1 &
tramil_pid=$!

# Only lines written by this run count; a log moved aside at start-up begins again from nothing.
panel_shown() {
  local size
  size=$(stat -c %s "$log" 2>/dev/null || echo 0)
  local from=$((size < log_size ? 1 : log_size + 1))
  tail -c "+$from" "$log" 2>/dev/null | grep -qF "página: cargada $panel_url"
}
shown=false
for _ in $(seq 120); do
  if panel_shown; then
    shown=true
    break
  fi
  kill -0 "$tramil_pid" 2>/dev/null || break
  sleep 0.5
done
# One screenshot, replaced by each run (written beside it, then renamed).
screenshot="$build/pantalla.png"
take_screenshot() {
  import -window root "png:$screenshot.new" && mv -f "$screenshot.new" "$screenshot"
}
if [ "$shown" = true ]; then
  sleep 1 # let the first frame of the panel reach the screen
  take_screenshot
  echo "Panel cargado. Captura de la pantalla: $screenshot"
elif kill -0 "$tramil_pid" 2>/dev/null; then
  take_screenshot
  echo "El panel no se cargó en 60 s; captura de lo que se ve: $screenshot (registro: $log)" >&2
else
  echo "Tramil terminó antes de mostrar el panel (registro: $log)." >&2
  exit 1
fi
echo "Tramil sigue abierto en $DISPLAY; Ctrl+C lo cierra y para lo que se arrancó aquí."
status=0
wait "$tramil_pid" || status=$?
exit "$status"

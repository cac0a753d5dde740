#!/usr/bin/env bash
# A private CUPS daemon for the printing integration test: its own config and
# state folder, its own Unix socket (no network port), and one cups-pdf queue
# whose PDFs land in the folder's pdf-out/ directory.
#   cupsd.sh start | stop        (BOOTH_BUILD_DIR chooses the build folder)
# The daemon's folder is a fresh one under /tmp, not the build folder: the
# filters run as an unprivileged user and must reach its spool, PPD and temp
# files, which they cannot when a checkout lies under a folder only its owner
# may enter. <build>/cupsd/ holds only what the test reads: "home" (the
# daemon's folder, with spool/ and pdf-out/), "socket" and "queue". Needs
# root, because the cups-pdf back-end refuses to run otherwise; without root
# it does nothing and the test skips.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${BOOTH_BUILD_DIR:-${BUILD_DIR:-$root/build}}"
handle="$build/cupsd"
# One queue name per build folder, so two builds never share the back-end's
# per-queue config file (cups-pdf only reads /etc/cups/cups-pdf-<queue>.conf).
queue="booth-pdf-$(printf '%s' "$handle" | cksum | cut -d' ' -f1)"
pdfconf="/etc/cups/cups-pdf-$queue.conf"

stop() {
  local dir=""
  [ -f "$handle/home" ] && dir="$(cat "$handle/home")"
  if [ -n "$dir" ] && [ -f "$dir/cupsd.pid" ]; then
    pid="$(cat "$dir/cupsd.pid")"
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  fi
  # Only a folder this script made is removed.
  case "$dir" in /tmp/booth-cupsd.*) rm -rf "$dir" ;; esac
  rm -f "$pdfconf" "$handle/home" "$handle/socket" "$handle/queue"
}

start() {
  if [ "$(id -u)" -ne 0 ] || ! command -v cupsd >/dev/null 2>&1 \
     || [ ! -x /usr/lib/cups/backend/cups-pdf ]; then
    echo "cupsd.sh: needs root, cupsd and cups-pdf; not started" >&2
    return 0
  fi
  stop
  mkdir -p "$handle"
  # /tmp rather than $TMPDIR: the filters' user must be able to enter every
  # folder above the daemon's one, and $TMPDIR may be a private folder.
  local dir
  dir="$(mktemp -d /tmp/booth-cupsd.XXXXXX)"
  echo "$dir" > "$handle/home"
  mkdir -p "$dir"/{etc/ppd,spool/tmp,cache,state,log,pdf-out,pdf-spool}
  chmod 0755 "$dir" "$dir/pdf-out"
  local sock="$dir/cupsd.sock"
  cat > "$dir/etc/cups-files.conf" <<CONF
ServerRoot $dir/etc
RequestRoot $dir/spool
TempDir $dir/spool/tmp
CacheDir $dir/cache
StateDir $dir/state
AccessLog $dir/log/access_log
ErrorLog $dir/log/error_log
PageLog $dir/log/page_log
SystemGroup root
FileDevice No
CONF
  cat > "$dir/etc/cupsd.conf" <<CONF
LogLevel warn
DirtyCleanInterval 0
Listen $sock
Browsing No
DefaultAuthType None
WebInterface No
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
CONF
  cat > "$pdfconf" <<CONF
Out $dir/pdf-out
Spool $dir/pdf-spool
AnonDirName $dir/pdf-out
Log $dir/log
Grp root
CONF
  cupsd -f -c "$dir/etc/cupsd.conf" -s "$dir/etc/cups-files.conf" \
    >"$dir/log/cupsd.out" 2>&1 &
  echo $! > "$dir/cupsd.pid"
  for _ in $(seq 1 100); do [ -S "$sock" ] && break; sleep 0.1; done
  if [ ! -S "$sock" ]; then
    echo "cupsd.sh: cupsd did not come up" >&2
    cat "$dir/log/cupsd.out" >&2 || true
    stop; return 0
  fi
  local ppd=/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd
  CUPS_SERVER="$sock" lpadmin -p "$queue" -v "cups-pdf:/$queue" -P "$ppd" -E \
    2>>"$dir/log/cupsd.out"
  CUPS_SERVER="$sock" cupsenable "$queue" 2>/dev/null || true
  CUPS_SERVER="$sock" cupsaccept "$queue" 2>/dev/null || true
  echo "$sock" > "$handle/socket"
  echo "$queue" > "$handle/queue"
  echo "cupsd.sh: cupsd on $sock, queue $queue, PDFs in $dir/pdf-out"
}

case "${1:-}" in
  start) start ;;
  stop) stop ;;
  *) echo "usage: $0 start|stop" >&2; exit 2 ;;
esac

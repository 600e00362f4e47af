#!/usr/bin/env bash
# A PostgreSQL server of the tests' own, in a temporary folder, listening on 127.0.0.1 only.
#   postgres.sh start STATE   initdb and start; writes STATE/url (a postgresql:// URL of the
#                             server's "postgres" database, user "slingward", no password)
#   postgres.sh stop STATE    stop it and remove its folder
#   postgres.sh restart STATE stop it and start it again at once (fast shutdown: its
#                             connections are ended)
#   postgres.sh down STATE    stop it, keeping its folder
#   postgres.sh up STATE      start it again after down, on the same port
# The server runs with fsync off (tests need no durability) unless POSTGRES_FSYNC=on.
# PostgreSQL refuses to run as root: as root, the server runs as the "postgres" system user
# that Debian's postgresql package creates.
set -euo pipefail
command=$1
state=$2

bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
if [ -z "$bin" ]; then
  echo "postgres.sh: PostgreSQL is not installed (scripts/deps.sh installs it)" >&2
  exit 1
fi
as_owner() {
  if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}

options() {  # options PORT DIR
  echo "-c listen_addresses=127.0.0.1 -p $1 -k $2 -c fsync=${POSTGRES_FSYNC:-off}" \
    "-c max_connections=200"
}

stop() {
  [ -f "$state/dir" ] || return 0
  local dir
  dir=$(cat "$state/dir")
  as_owner "$bin/pg_ctl" -D "$dir/data" -m fast -w stop >/dev/null 2>&1 || true
  rm -rf "$dir" "$state/dir" "$state/url" "$state/port"
}

case $command in
start)
  stop  # a server a killed run left behind
  mkdir -p "$state"
  dir=$(mktemp -d /tmp/slingward-pg.XXXXXX)
  [ "$(id -u)" -ne 0 ] || chown postgres: "$dir"
  echo "$dir" >"$state/dir"
  as_owner "$bin/initdb" -D "$dir/data" -A trust -U slingward -E UTF8 --no-sync >"$dir/initdb.log"
  # A free port: another server (or another run of this script) may hold the first one tried.
  for _ in $(seq 1 20); do
    port=$((20000 + RANDOM % 40000))
    if as_owner "$bin/pg_ctl" -D "$dir/data" -l "$dir/log" -w -t 30 start \
      -o "$(options "$port" "$dir")" >/dev/null; then
      echo "$port" >"$state/port"
      echo "postgresql://slingward@127.0.0.1:$port/postgres" >"$state/url"
      exit 0
    fi
  done
  cat "$dir/log" >&2
  exit 1
  ;;
stop) stop ;;
restart)
  dir=$(cat "$state/dir")
  as_owner "$bin/pg_ctl" -D "$dir/data" -l "$dir/log" -m fast -w -t 30 restart >/dev/null
  ;;
down)
  as_owner "$bin/pg_ctl" -D "$(cat "$state/dir")/data" -m fast -w -t 30 stop >/dev/null
  ;;
up)
  dir=$(cat "$state/dir")
  as_owner "$bin/pg_ctl" -D "$dir/data" -l "$dir/log" -w -t 30 start \
    -o "$(options "$(cat "$state/port")" "$dir")" >/dev/null
  ;;
*)
  echo "usage: postgres.sh start|stop|restart|down|up STATE" >&2
  exit 2
  ;;
esac

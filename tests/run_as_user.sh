#!/bin/sh
# Runs a test as an ordinary user: as root, inside a user namespace that maps
# root to uid 1000, where file permissions hold as they do for a person.
# Exits 77 (skipped) where no user namespace can be made.
if [ "$(id -u)" != 0 ]; then
  exec "$@"
fi
if ! unshare -U --map-user=1000 --map-group=1000 true 2>/dev/null; then
  echo "no user namespace here: skipped"
  exit 77
fi
exec unshare -U --map-user=1000 --map-group=1000 "$@"

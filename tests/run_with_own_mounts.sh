#!/bin/sh
# Runs a test in a mount namespace of its own, where it may mount and
# unmount file systems that nothing outside sees. Exits 77 (skipped) where
# none can be made (not root, or no namespaces).
if ! unshare -m --propagation private true 2>/dev/null; then
  echo "no mount namespace here: skipped"
  exit 77
fi
VELMORA_TEST_OWN_MOUNTS=1 exec unshare -m --propagation private "$@"

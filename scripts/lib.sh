# Helpers shared by the scripts; sourced, not run.

# Waits up to $1 tenths of a second for the command that follows to succeed.
await() {
  local tries=$1
  shift
  until "$@" >/dev/null 2>&1; do
    tries=$((tries - 1))
    [ "$tries" -gt 0 ] || return 1
    sleep 0.1
  done
}

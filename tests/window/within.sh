# tests/window/within.sh — a wait with a deadline, for the window tests and the window bench:
# a state looked for, never a fixed pause. Sourced.

# Polls `$@` until it succeeds, for at most $1 seconds.
within() {
    local deadline=$((SECONDS + $1 + 1))
    shift
    until "$@"; do
        ((SECONDS < deadline)) || return 1
        sleep 0.02
    done
}

# Sourced: start_xvfb starts an Xvfb of 1280x1024 on a free display (-displayfd) and sets
# `xvfb` (its pid) and `display` (its number); it returns 1 when the server did not start.
start_xvfb() {
  local fdfile
  fdfile=$(mktemp)
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$fdfile" 2>/dev/null &
  xvfb=$!
  for _ in $(seq 100); do
    [ -s "$fdfile" ] && break
    sleep 0.05
  done
  display=$(head -n1 "$fdfile")
  rm -f "$fdfile"
  if [ -z "$display" ]; then
    kill "$xvfb" 2>/dev/null
    return 1
  fi
}

# Sourced by the scripts: a private 32-bit Wine prefix for running the
# Windows programs of the build.
#   prepare_wine_prefix DIR   makes the prefix in DIR if it is not made yet,
#                             and exports WINEPREFIX, WINEARCH, WINEDEBUG and
#                             WINEDLLOVERRIDES for the wine calls that follow.
#   start_wine_server         starts the prepared prefix's wineserver and its
#                             system processes apart from any program (see
#                             below); they end ORVO_WINE_SERVER_IDLE_SECONDS
#                             after the last program, or at `wineserver -k`.
#
# Works without a terminal or stdin (CI) and as root. Without DISPLAY the
# prefix is still made; only programs that open windows need an X server.

# A first start builds the registry and the system folder: about 20 s, more
# on a loaded machine. Anything far beyond that is a hang, not a slow start.
ORVO_WINEBOOT_TIMEOUT_SECONDS=300

# Written after a first start that finished; a prefix without it is redone.
ORVO_WINE_PREFIX_MARKER=.orvo-prefix-ready

# Longer than any pause between the programs of one test run.
ORVO_WINE_SERVER_IDLE_SECONDS=300

prepare_wine_prefix() {
  local dir="${1:?prepare_wine_prefix: the prefix folder is missing}"
  mkdir -p "$dir" || return 1
  dir="$(cd "$dir" && pwd)" || return 1  # wine wants an absolute path

  export WINEPREFIX="$dir"
  # A 32-bit-only prefix: the plug-in and the test programs are 32-bit.
  export WINEARCH=win32
  export WINEDEBUG=-all
  # The Mono and Gecko add-ons cannot be downloaded here, and nothing of
  # ours needs them; without this the first start asks for them.
  export WINEDLLOVERRIDES="mscoree,mshtml="

  [ -e "$dir/$ORVO_WINE_PREFIX_MARKER" ] && return 0

  # Two scripts may start on the same fresh prefix at once: one of them
  # makes it, the other waits for it.
  (
    flock 9 || exit 1
    [ -e "$dir/$ORVO_WINE_PREFIX_MARKER" ] && exit 0
    echo "wine: making the prefix $dir" >&2
    timeout "$ORVO_WINEBOOT_TIMEOUT_SECONDS" wineboot -i </dev/null >/dev/null 2>&1 \
      || { echo "wine: wineboot -i failed in $dir" >&2; exit 1; }
    # wineboot returns before the prefix is written out; the wineserver
    # exits once it is.
    timeout "$ORVO_WINEBOOT_TIMEOUT_SECONDS" wineserver -w </dev/null \
      || { echo "wine: wineserver did not finish in $dir" >&2; exit 1; }
    touch "$dir/$ORVO_WINE_PREFIX_MARKER"
  ) 9>"$dir/.orvo-prefix.lock"
}

# A program that finds no wineserver starts one, with the system processes
# (services, devices, the desktop window), and they keep that program's
# standard output and error open until they end: a test runner reading them
# sees the program run on until the last Wine program of the run has
# finished, and keeps a parallel slot taken all that time. Started here, by
# a program that does nothing, they hold nothing of anyone's.
start_wine_server() {
  wineserver "-p$ORVO_WINE_SERVER_IDLE_SECONDS" </dev/null >/dev/null 2>&1 || return 1
  wine cmd /c exit </dev/null >/dev/null 2>&1
}

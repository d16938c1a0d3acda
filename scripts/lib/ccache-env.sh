# Sourced by the build scripts: one compiler cache for every clone on this
# machine. Paths below the clone's top are hashed relative to it, and the
# build folder's own path is left out of the hash, so a fresh clone elsewhere
# (CI's) hits what the work tree compiled.
if command -v ccache >/dev/null; then
  if [ -z "${CCACHE_DIR:-}" ]; then
    if [ "$(id -u)" -eq 0 ]; then
      export CCACHE_DIR=/var/cache/kivapx-ccache
    else
      export CCACHE_DIR="${XDG_CACHE_HOME:-$HOME/.cache}/kivapx-ccache"
    fi
  fi
  export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}"
  export CCACHE_NOHASHDIR=1
  export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-8G}"
fi

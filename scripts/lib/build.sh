# The build set-up that every script shares, sourced by scripts/test, run,
# test-windows and fuzz. Needs nothing but what scripts/setup installs, and
# works the same from a fresh clone (CI) as from a working tree. Sets:
#   root       the repository
#   jobs       parallel jobs: $JOBS, else the cores this process may use
#   generator  CMake's generator: Ninja when it is there
#   launcher   the compiler launcher: ccache when it is there (empty without)
# and gives configure, ccache_counts, fuzz_options and fuzz_seed below.
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
jobs=${JOBS:-$(nproc)}
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)

# ccache when present. A clone in another folder still hits the cache of the
# last run: paths are hashed relative to the clone, and the folder a build ran
# in (written into its debug info) is left out of the hash.
launcher=()
if ccache --version >/dev/null 2>&1; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$root}
  export CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
fi

configure() { # dir, cmake args...: a build tree of the repository, quietly
  local dir=$1; shift
  cmake -S "$root" -B "$dir" "${generator[@]}" "${launcher[@]}" "$@" >/dev/null
}

ccache_counts() { # "hits misses" so far; a cache shared with other builds counts theirs too
  ccache --print-stats 2>/dev/null | awk '$1 ~ /^(direct|preprocessed)_cache_hit$/ { h += $2 }
    $1 == "cache_miss" { m += $2 } END { print h + 0, m + 0 }'
}

# A fuzz target's run (built by clang-16 with HARNWICK_FUZZ=ON) has these
# limits per input, and starts from a copy of its corpus in fuzz/corpus/<name>/:
# what it adds goes to the copy, never to the repository's.
fuzz_options=(-timeout=10 -rss_limit_mb=2048)
fuzz_seed() { # name (without _fuzz), folder
  if [ -d "$root/fuzz/corpus/$1" ]; then cp -r "$root/fuzz/corpus/$1/." "$2/"; fi
}

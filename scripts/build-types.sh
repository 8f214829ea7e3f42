#!/usr/bin/env bash
# Configures and builds the whole tree in every build type a user may pick with the project's own options:
# Debug, Release and RelWithDebInfo, each with KV_SANITIZE ON and OFF, with g++ and, where it is installed,
# clang++. The builds are a user's: a warning is reported and counted, not an error (KV_WERROR off), unless
# the word werror asks for every warning an error, as the CI build treats them. Each build lands in
# build-types/COMPILER-TYPE-san|plain; a line per build says whether it built, how long it took and how
# many warnings it gave, and the script fails when any did not build. Each build folder (4-6 GB) is removed
# once its line is written, its log kept beside it, unless the word keep asks to keep the folders.
#   scripts/build-types.sh                    every combination
#   scripts/build-types.sh gcc RelWithDebInfo  only the named compilers and types (words in any order:
#                                             gcc clang Debug Release RelWithDebInfo on off werror keep)
# KV_JOBS bounds the parallel jobs (default: the processor count). Not part of the default test run: twelve
# whole builds take far longer than the tests.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
kv_deps_ensure
jobs=${KV_JOBS:-$(nproc 2>/dev/null || echo 2)}
compilers=() types=() sanitize=() werror=OFF keep=0
for word in "$@"; do
  case $word in
    gcc | clang) compilers+=("$word") ;;
    Debug | Release | RelWithDebInfo) types+=("$word") ;;
    on | off) sanitize+=("$word") ;;
    werror) werror=ON ;;
    keep) keep=1 ;;
    *) echo "error: unknown word '$word' (gcc clang Debug Release RelWithDebInfo on off werror keep)" >&2; exit 2 ;;
  esac
done
[ ${#compilers[@]} -gt 0 ] || { compilers=(gcc); command -v clang++ >/dev/null 2>&1 && compilers+=(clang); }
[ ${#types[@]} -gt 0 ] || types=(Debug Release RelWithDebInfo)
[ ${#sanitize[@]} -gt 0 ] || sanitize=(on off)

launcher=()
command -v ccache >/dev/null 2>&1 && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
mkdir -p build-types
failed=0
for cc in "${compilers[@]}"; do
  case $cc in
    gcc) cxx=g++ c=gcc ;;
    clang) cxx=clang++ c=clang ;;
  esac
  command -v "$cxx" >/dev/null 2>&1 || { echo "error: $cxx is not installed" >&2; exit 2; }
  for type in "${types[@]}"; do
    for san in "${sanitize[@]}"; do
      name=$cc-$type-$([ "$san" = on ] && echo san || echo plain)
      dir=build-types/$name
      start=$(date +%s)
      if cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" \
           -DKV_SANITIZE="$([ "$san" = on ] && echo ON || echo OFF)" -DKV_WERROR="$werror" \
           -DCMAKE_C_COMPILER="$c" -DCMAKE_CXX_COMPILER="$cxx" "${launcher[@]}" >"$dir.log" 2>&1 &&
         cmake --build "$dir" -j "$jobs" >>"$dir.log" 2>&1; then
        result=built
      else
        result="FAILED (see $dir.log)"
        failed=1
      fi
      warnings=$(grep -c 'warning:' "$dir.log" || true)
      printf '%-30s %-28s %5ss  %s warnings\n' "$name" "$result" "$(($(date +%s) - start))" "$warnings"
      [ "$keep" = 1 ] || rm -rf "$dir"
    done
  done
done
exit $failed

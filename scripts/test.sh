#!/usr/bin/env bash
# Installs what is needed, builds, and runs every test: plain, under the sanitizers, the
# package's checks, and the fuzzers for a bounded time. A sanitizer build or the fuzzers whose
# runtime this machine's compiler lacks (armhf has no ThreadSanitizer; clang's runtimes are not
# packaged for every architecture), and the VM checks on a machine other than amd64 (they boot
# amd64's kernel), are skipped, and named; under CI=true that is a failure.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
architecture=$(dpkg --print-architecture)
# links COMPILER ENTRY FLAGS...: whether the compiler makes a program with these flags here,
# whose entry point is ENTRY (a fuzzer's is libFuzzer's own).
links() {
    local compiler=$1 entry=$2
    shift 2
    printf '%s { return 0; }\n' "$entry" | "$compiler" -x c++ "$@" -o /dev/null - 2>/dev/null
}
skip() { # skip WHAT WHY
    echo "test.sh: $1 skipped: $2"
    [ "${CI:-}" != true ] || { echo "test.sh: $1 must run in CI"; exit 1; }
}
presets=(default)
for preset in "asan -fsanitize=address,undefined" "tsan -fsanitize=thread"; do
    read -r name flags <<<"$preset"
    if links "${CXX:-c++}" "int main()" "$flags"; then
        presets+=("$name")
    else
        skip "$name" "${CXX:-c++} cannot link with $flags on $architecture"
    fi
done
ctest_options=()
if [ "$architecture" != amd64 ]; then
    skip "the VM checks" "they boot amd64's kernel, and this machine is $architecture"
    # By name: a label filter on the command line would replace the presets' own.
    ctest_options=(--exclude-regex '^vm_')
fi
# The plain build first, so that an ordinary failure shows fast; then the same suite under
# AddressSanitizer + UndefinedBehaviorSanitizer and under ThreadSanitizer; then the .deb is
# built and checked as Debian would (lintian, the validators); then the fuzzers.
for preset in "${presets[@]}"; do
    cmake --preset "$preset"
    cmake --build --preset "$preset"
    ctest --preset "$preset" "${ctest_options[@]}"
done
scripts/package.sh
tests/install/check-package.sh build/default/tk318-config_*_"$architecture".deb
fuzz_flags=-fsanitize=fuzzer,address,undefined
if links clang++ 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long)' \
    "$fuzz_flags"; then
    scripts/fuzz.sh
else
    skip fuzzers "clang++ cannot link with $fuzz_flags on $architecture"
fi

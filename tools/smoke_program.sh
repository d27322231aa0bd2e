# Sourced first by every smoke run, after setting smoke_name (the prefix of
# every line it prints): finds the program in the build folder given as the
# run's first argument (relative to the source tree or absolute) and sets
# here (the source tree), build and program.
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:?usage: tools/${0##*/} <build folder>}"
case "$build" in /*) ;; *) build="$here/$build" ;; esac
program="$build/app/Corvalen"
[ -x "$program" ] || { echo "$smoke_name: FAILED: no program at $program" >&2; exit 1; }

# A sanitizer build looks for leaks when the program ends; what system
# libraries keep on purpose is suppressed, nothing of the program's own.
export LSAN_OPTIONS="suppressions=$here/tools/lsan.supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

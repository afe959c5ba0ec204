# The body of scripts/demo and scripts/check, the README's two commands for a machine that may have
# nothing but bash: install the packages that are missing (make among them), then run the make
# target of the same name.
# readme_command TARGET "SETUP OPTIONS" WHAT ARGUMENTS...
readme_command() {
  local target=$1 what=$3
  local -a setup_options
  read -r -a setup_options <<<"$2"
  shift 3
  local argument
  for argument in "$@"; do
    if [ "$argument" = -h ] || [ "$argument" = --help ]; then
      echo "usage: bash scripts/$target [JOBS=N]"
      echo "Installs the Debian packages that are missing (scripts/setup${setup_options[*]/#/ }),"
      echo "make among them, then runs make $target: $what."
      echo "JOBS=N: at most N build and test jobs (default: every core)."
      return 0
    elif ! [[ $argument =~ ^JOBS=[1-9][0-9]*$ ]]; then
      echo "$target: unknown argument '$argument'" >&2
      echo "usage: bash scripts/$target [JOBS=N] (--help says more)" >&2
      return 2
    fi
  done
  cd "$(dirname "${BASH_SOURCE[0]}")/../.."
  bash scripts/setup "${setup_options[@]}" || return
  make "$target" "$@"
}

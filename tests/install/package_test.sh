#!/usr/bin/env bash
# package_test.sh: builds the Debian package with scripts/package, installs it into this machine
# (dpkg -i, then apt-get -f install for what it needs), checks the installed programs with
# installed_test.sh, and removes the package again, with whatever the install brought along: the
# machine is left with the packages it had, also when a check fails. Needs root or sudo. A
# tavterm package that is installed already is left alone and the check is skipped, except under
# CI (CI=true), where the machine is the test's.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
here="$top/tests/install"
version=$(sed -n 's/^project(tavterm VERSION \([0-9.]*\).*/\1/p' "$top/CMakeLists.txt")

sudo=()
if [[ $(id -u) -ne 0 ]]; then
  command -v sudo >/dev/null || { echo "SKIP: the package check needs root or sudo"; exit 0; }
  sudo=(sudo)
fi
installed() {  # installed: the installed packages, one a line, sorted
  dpkg-query -W -f='${db:Status-Status} ${binary:Package}\n' | sed -n 's/^installed //p' | sort
}
if installed | grep -qx 'tavterm\(:.*\)\?' && [[ ${CI:-} != true ]]; then
  echo "SKIP: a tavterm package is installed on this machine already (dpkg -r tavterm lets the check run)"
  exit 0
fi

work=$(mktemp -d)
# One package check at a time on a machine: another one would remove this one's package.
lock=/run/lock/tavterm-package-test
exec 9>>"$lock" 2>/dev/null || exec 9<"$lock"
flock 9

installed >"$work/before"
restore() {
  local status=$?
  "${sudo[@]}" dpkg --purge tavterm >/dev/null 2>&1 || true
  installed >"$work/after"
  local added
  added=$(comm -13 "$work/before" "$work/after")
  if [[ -n $added ]]; then
    echo "package_test: removing what the install brought: $added"
    # shellcheck disable=SC2086
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get purge -y -q \
      -o DPkg::Lock::Timeout=300 $added >/dev/null || status=1
  fi
  if ! cmp -s "$work/before" <(installed); then
    echo "FAIL: the machine's packages are not as they were:" >&2
    diff "$work/before" <(installed) >&2 || true
    status=1
  fi
  rm -rf "$work"
  exit "$status"
}
trap restore EXIT
trap 'exit 1' INT TERM HUP

bash "$top/scripts/package" -o "$work"
deb=$(ls "$work"/tavterm_"$version"_*.deb)
# dpkg leaves the package unconfigured when something it needs is missing; apt-get brings that.
dpkg_lock_wait() {  # runs dpkg, waiting while another program holds its lock
  local tries=0
  until "${sudo[@]}" dpkg "$@" 2>"$work/dpkg.err"; do
    if grep -q 'lock' "$work/dpkg.err" && ((++tries < 60)); then
      sleep 5
      continue
    fi
    cat "$work/dpkg.err" >&2
    return 1
  done
  cat "$work/dpkg.err" >&2
}
dpkg_lock_wait -i "$deb" || echo "package_test: dpkg -i left something to apt-get -f install"
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -f install -y -q \
  -o DPkg::Lock::Timeout=300
status=$(dpkg-query -W -f='${db:Status-Status}' tavterm)
[[ $status == installed ]] || { echo "FAIL: tavterm's package is $status after the install" >&2; exit 1; }

sh "$here/installed_test.sh" "$version" /usr

"${sudo[@]}" dpkg --purge tavterm
for file in /usr/bin/tavterm /usr/bin/tavsim /usr/share/man/man1/tavterm.1.gz \
  /usr/share/bash-completion/completions/tavterm; do
  [[ ! -e $file ]] || { echo "FAIL: $file is still there after the package's removal" >&2; exit 1; }
done
echo "PASS: the package tavterm $version installs, works and goes again"

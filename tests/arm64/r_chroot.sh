#!/usr/bin/env bash
# The package's R tests in an emulated aarch64 R: a Debian arm64 system in a
# chroot, its programs run by qemu through binfmt_misc, with the
# distribution's R inside. The host's R is never touched: `qemu -L` cannot
# serve here, since Rscript starts R by absolute path, which would be the
# host's.
#
#   r_chroot.sh ROOT          make ROOT (once, about 10 minutes, 850 MB),
#                             install the package there and run its tests
#
# Needs root (debootstrap, chroot, mount) and the packages debootstrap and
# qemu-user-static.
set -euo pipefail

root=$(realpath -m "$1")
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
suite=bookworm

# The archive the host's apt uses.
mirror() {
  local uri
  uri=$(grep -hs '^URIs:' /etc/apt/sources.list.d/*.sources | awk '{print $2}' | grep -v security | head -n 1)
  [ -n "$uri" ] || uri=$(grep -hs '^deb ' /etc/apt/sources.list | awk '{print $2}' | head -n 1)
  echo "${uri:-http://deb.debian.org/debian}"
}

# aarch64 programs run under qemu. The F flag opens the interpreter now,
# so that it also works inside the chroot, where it does not exist.
register_qemu() {
  local binfmt=/proc/sys/fs/binfmt_misc
  mountpoint -q "$binfmt" || mount -t binfmt_misc binfmt_misc "$binfmt"
  [ -e "$binfmt/qemu-aarch64" ] || cat /usr/lib/binfmt.d/qemu-aarch64.conf > "$binfmt/register"
}

mounted=()
mount_into_root() {
  mountpoint -q "$root/$1" && return
  mount "${@:2}" "$root/$1"
  mounted=("$root/$1" "${mounted[@]}")
}
unmount_all() {
  local m
  for m in "${mounted[@]}"; do umount "$m" || true; done
}
trap unmount_all EXIT

in_root() { chroot "$root" env LANG=C.UTF-8 DEBIAN_FRONTEND=noninteractive "$@"; }

make_root() {
  [ -x "$root/usr/bin/Rscript" ] && return
  if [ ! -e "$root/etc/os-release" ]; then
    debootstrap --arch=arm64 --foreign --variant=minbase "$suite" "$root" "$(mirror)"
  fi
  if [ -d "$root/debootstrap" ]; then
    in_root /debootstrap/debootstrap --second-stage
  fi
  cp /etc/resolv.conf "$root/etc/resolv.conf"
  mount_into_root proc -t proc proc
  in_root apt-get update -qq
  in_root apt-get install -y -qq --no-install-recommends r-base-core r-base-dev r-cran-testthat \
    r-cran-cli zlib1g-dev libbz2-dev liblzma-dev libzstd-dev gzip bzip2 xz-utils zstd zip python3
  in_root apt-get clean
}

run_tests() {
  local work=$root/tmp/tolvar
  rm -rf "$work" && mkdir -p "$work/src" "$work/rlib"
  # The package as R builds it: no objects, no build tree.
  (cd "$source_dir" && tar --exclude=./build --exclude=./.git --exclude='*.o' --exclude='*.so' -cf - .) |
    tar -xf - -C "$work/src"
  mount_into_root proc -t proc proc
  in_root uname -m
  in_root R CMD INSTALL --no-multiarch --library=/tmp/tolvar/rlib /tmp/tolvar/src
  in_root sh -c 'cd /tmp/tolvar/src && R_LIBS=/tmp/tolvar/rlib Rscript -e "
    cat(\"R\", R.version.string, R.version\$arch, \"long double bytes:\", .Machine\$sizeof.longdouble, \"\n\")
    cat(\"conversion mode chosen:\", tolvar::strtod_mode(), \"\n\")
    testthat::test_dir(\"tests/testthat\", package = \"tolvar\", load_package = \"installed\", stop_on_failure = TRUE)"'
}

register_qemu
make_root
run_tests

#!/usr/bin/env bash
# Fetches the pinned md4c source (the CommonMark parser the Markdown reading
# is built on) from the Debian archive into a cache outside the tree, checks
# the upstream tarball against its pinned SHA-256 and unpacks it. The source
# entries are derived from the machine's own apt sources and kept in a
# private apt folder, so the system's package lists are never touched.
# Prints the unpacked folder. Run again at any time: a verified copy is kept.
set -euo pipefail

version="0.4.8"
sha256="4a457df853425b6bb6e3457aa1d1a13bccec587a04c38c622b1013a0da41439f"
cache="${VS_MD4C_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/velmora-settings}"
dest="$cache/md4c-$version"
tarball="$cache/md4c_$version.orig.tar.gz"

if [ -f "$dest/.verified" ]; then
  echo "$dest"
  exit 0
fi
mkdir -p "$cache"

verify() {
  echo "$sha256  $1" | sha256sum --check --quiet -
}

if [ ! -f "$tarball" ] || ! verify "$tarball" 2>/dev/null; then
  apt_dir="$cache/apt"
  rm -rf "$apt_dir"
  mkdir -p "$apt_dir/lists/partial" "$apt_dir/archives/partial" "$apt_dir/sources.list.d"
  # Every "deb" entry of the machine's sources, as a "deb-src" entry.
  : > "$apt_dir/sources.list"
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] && sed -n 's/^deb \(.*\)/deb-src \1/p' "$f" >> "$apt_dir/sources.list"
  done
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] && sed 's/^Types:.*/Types: deb-src/' "$f" > "$apt_dir/sources.list.d/$(basename "$f")"
  done
  apt_options=(-o "Dir::Etc::SourceList=$apt_dir/sources.list"
               -o "Dir::Etc::SourceParts=$apt_dir/sources.list.d"
               -o "Dir::State::Lists=$apt_dir/lists"
               -o "Dir::Cache::Archives=$apt_dir/archives"
               -o "Debug::NoLocking=1" -o "APT::Sandbox::User=root")
  apt-get "${apt_options[@]}" update -qq 2>"$apt_dir/update.log" || { cat "$apt_dir/update.log" >&2; exit 1; }
  # Only the upstream tarball is needed; the packaging files may be gone
  # from the archive's pool, so their failure is not fatal when it arrived.
  (cd "$apt_dir" && apt-get "${apt_options[@]}" source --download-only -qq "md4c=$version-1") \
    2>"$apt_dir/source.log" || true
  if [ ! -f "$apt_dir/md4c_$version.orig.tar.gz" ]; then
    cat "$apt_dir/source.log" >&2
    echo "Could not fetch md4c $version's source package from the Debian archive" >&2
    exit 1
  fi
  cp "$apt_dir/md4c_$version.orig.tar.gz" "$tarball"
  rm -rf "$apt_dir"
fi

if ! verify "$tarball"; then
  echo "md4c tarball does not match its pinned SHA-256: $tarball" >&2
  exit 1
fi
rm -rf "$dest" "$dest.partial"
mkdir -p "$dest.partial"
tar -xzf "$tarball" -C "$dest.partial" --strip-components=1
touch "$dest.partial/.verified"
mv "$dest.partial" "$dest"
echo "$dest"

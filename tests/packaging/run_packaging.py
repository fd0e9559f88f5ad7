#!/usr/bin/env python3
"""Builds the packages of a build tree and checks what they hold.

    run_packaging.py --build-dir <dir> --kind posix|windows --version X.Y.Z

posix: `cmake --install` into a scratch prefix; CPack's .deb and its .sha256
file; the .deb's control fields and file list; the program unpacked with
`dpkg-deb -x` into a scratch root and run from there; lintian, which must
report no error on the package and must report one on a copy of it without
its copyright file (so its verdict is known to be read right).

windows: `cmake --install` into a scratch prefix; CPack's .zip and its
.sha256 file; the .zip's file list and bytes; the program from the .zip run
under the build tree's Wine.

Every check prints "ok <what>" or "FAIL <what>: <why>"; the last line reads
"N passed, M failed" and the exit status is 1 when any check failed. Scratch
files live in <build-dir>/packaging-test and are removed at the start of the
next run.
"""

import argparse
import gzip
import hashlib
import os
import platform
import shutil
import sys
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE_DIR = os.path.normpath(os.path.join(HERE, os.pardir, os.pardir))
WINE_RUN = os.path.join(SOURCE_DIR, "cmake", "wine-run.sh")
sys.path.insert(0, os.path.join(SOURCE_DIR, "tests", "support"))
from checks import Checks, run  # noqa: E402


def read_bytes(path):
    with open(path, "rb") as handle:
        return handle.read()


def files_under(root):
    """Every file below root, as sorted paths relative to it with "/" separators."""
    found = []
    for folder, _, names in os.walk(root):
        for name in names:
            found.append(os.path.relpath(os.path.join(folder, name), root).replace(os.sep, "/"))
    return sorted(found)


def check_install(checks, build_dir, scratch, exe_name):
    prefix = os.path.join(scratch, "prefix")
    status, out, err = run(["cmake", "--install", build_dir, "--prefix", prefix])
    if not checks.equal("cmake --install status", status, 0):
        print(out.decode(errors="replace") + err.decode(errors="replace"))
        return
    checks.equal("cmake --install files", files_under(prefix),
                 ["bin/" + exe_name, "share/doc/velmora-settings/README.md"])
    checks.expect("cmake --install program bytes",
                  read_bytes(os.path.join(prefix, "bin", exe_name)) == read_bytes(os.path.join(build_dir, exe_name)),
                  "differs from the build's program")
    checks.expect("cmake --install README bytes",
                  read_bytes(os.path.join(prefix, "share/doc/velmora-settings/README.md"))
                  == read_bytes(os.path.join(SOURCE_DIR, "README.md")), "differs from README.md")


def make_package(checks, build_dir, scratch, name):
    """Runs CPack into scratch/packages; returns the package's path, or None."""
    packages = os.path.join(scratch, "packages")
    status, out, err = run(["cpack", "--config", os.path.join(build_dir, "CPackConfig.cmake"), "-B", packages])
    if not checks.equal("cpack status", status, 0):
        print(out.decode(errors="replace") + err.decode(errors="replace"))
        return None
    made = sorted(entry for entry in os.listdir(packages) if not entry.startswith("_CPack"))
    if not checks.equal("cpack output files", made, [name, name + ".sha256"]):
        return None
    package = os.path.join(packages, name)
    digest = hashlib.sha256(read_bytes(package)).hexdigest()
    # The form sha256sum writes and checks with `sha256sum -c`.
    checks.equal("checksum file", read_bytes(package + ".sha256"), ("%s  %s\n" % (digest, name)).encode())
    return package


def deb_architecture():
    status, out, _ = run(["dpkg", "--print-architecture"])
    return out.decode().strip() if status == 0 else platform.machine()


def check_deb_contents(checks, deb, version):
    status, out, _ = run(["dpkg-deb", "--field", deb, "Package", "Version", "Architecture"])
    checks.equal("deb control fields", out.decode(),
                 "Package: velmora-settings\nVersion: %s\nArchitecture: %s\n" % (version, deb_architecture()))
    # The packaged program is linked against the system's libraries, and
    # dpkg-shlibdeps names the packages that hold them, with versions.
    status, out, _ = run(["dpkg-deb", "--field", deb, "Depends"])
    depends = [item.split(" ")[0] for item in out.decode().strip().split(", ")]
    checks.expect("deb Depends names the C and C++ runtimes",
                  "libc6" in depends and "libstdc++6" in depends, out.decode())
    status, out, _ = run(["dpkg-deb", "--contents", deb])
    listed = sorted(line.split()[-1] for line in out.decode().splitlines() if not line.startswith("d"))
    checks.equal("deb files", listed, [
        "./usr/bin/velmora-settings",
        "./usr/share/doc/velmora-settings/README.md",
        "./usr/share/doc/velmora-settings/changelog.gz",
        "./usr/share/doc/velmora-settings/copyright",
    ])


def check_unpacked_deb(checks, deb, build_dir, scratch, version):
    root = os.path.join(scratch, "root")
    status, _, err = run(["dpkg-deb", "-x", deb, root])
    if not checks.equal("dpkg-deb -x status", status, 0):
        print(err.decode(errors="replace"))
        return
    exe = os.path.join(root, "usr", "bin", "velmora-settings")
    status, out, _ = run(["file", "--brief", exe])
    checks.expect("packaged program is dynamically linked", b"dynamically linked" in out,
                  out.decode(errors="replace"))
    checks.equal("packaged --version", run([exe, "--version"]),
                 (0, ("velmora-settings %s\n" % version).encode(), b""))
    env = dict(os.environ, SETTINGS_DATA_HOME="examples/settings")
    built = run([os.path.join(build_dir, "velmora-settings"), "check", "examples/site"], cwd=SOURCE_DIR, env=env)
    packaged = run([exe, "check", "examples/site"], cwd=SOURCE_DIR, env=env)
    checks.equal("packaged check examples/site status", packaged[0], 1)
    checks.expect("packaged check examples/site output", packaged == built,
                  "differs from the build's program: %r" % (packaged,))
    doc = os.path.join(root, "usr", "share", "doc", "velmora-settings")
    checks.expect("packaged README", read_bytes(os.path.join(doc, "README.md"))
                  == read_bytes(os.path.join(SOURCE_DIR, "README.md")), "differs from README.md")
    checks.expect("packaged copyright", read_bytes(os.path.join(doc, "copyright"))
                  == read_bytes(os.path.join(SOURCE_DIR, "packaging", "copyright")), "differs from packaging/copyright")
    changelog = read_bytes(os.path.join(doc, "changelog.gz"))
    checks.expect("packaged changelog", gzip.decompress(changelog)
                  == read_bytes(os.path.join(SOURCE_DIR, "packaging", "changelog")), "differs from packaging/changelog")


def lintian(deb):
    """Lintian's findings on a package: (status, output lines, error lines)."""
    command = ["lintian", "--display-info", "--pedantic"]
    if os.geteuid() == 0:
        command.append("--allow-root")
    status, out, err = run(command + [deb])
    lines = (out + err).decode(errors="replace").splitlines()
    return status, lines, [line for line in lines if line.startswith("E: ")]


def run_or_raise(command):
    status, _, err = run(command)
    if status != 0:
        raise RuntimeError("%s: %s" % (" ".join(command), err.decode(errors="replace")))


def without_copyright(deb, scratch):
    """A copy of the package with its copyright file removed."""
    tree = os.path.join(scratch, "broken-tree")
    broken = os.path.join(scratch, "broken", os.path.basename(deb))
    os.makedirs(os.path.dirname(broken))
    run_or_raise(["dpkg-deb", "-R", deb, tree])
    os.remove(os.path.join(tree, "usr", "share", "doc", "velmora-settings", "copyright"))
    md5sums = os.path.join(tree, "DEBIAN", "md5sums")
    kept = [line for line in read_bytes(md5sums).splitlines(True) if not line.rstrip().endswith(b"/copyright")]
    with open(md5sums, "wb") as handle:
        handle.writelines(kept)
    run_or_raise(["dpkg-deb", "--root-owner-group", "-b", tree, broken])
    return broken


def check_lintian(checks, deb, scratch):
    if shutil.which("lintian") is None:
        checks.expect("lintian", False, "lintian is not installed (tools/install-deps.sh installs it)")
        return
    status, lines, errors = lintian(deb)
    for line in lines:
        print("  lintian: " + line)
    checks.equal("lintian errors", errors, [])
    checks.equal("lintian status", status, 0)
    status, lines, errors = lintian(without_copyright(deb, scratch))
    checks.expect("lintian reports an error on a package without copyright file",
                  "E: velmora-settings: no-copyright-file" in errors and status != 0,
                  "status %d, output %r" % (status, lines))


def check_zip(checks, archive, build_dir, scratch, version):
    top = "velmora-settings-%s-windows-x86_64/" % version
    with zipfile.ZipFile(archive) as opened:
        names = sorted(name for name in opened.namelist() if not name.endswith("/"))
        if not checks.equal("zip files", names,
                            [top + "bin/velmora-settings.exe", top + "share/doc/velmora-settings/README.md"]):
            return
        checks.expect("zip program bytes", opened.read(top + "bin/velmora-settings.exe")
                      == read_bytes(os.path.join(build_dir, "velmora-settings.exe")), "differs from the build's program")
        checks.expect("zip README bytes", opened.read(top + "share/doc/velmora-settings/README.md")
                      == read_bytes(os.path.join(SOURCE_DIR, "README.md")), "differs from README.md")
        unpacked = os.path.join(scratch, "unzipped")
        opened.extractall(unpacked)
    exe = os.path.join(unpacked, top, "bin", "velmora-settings.exe")
    status, out, err = run([WINE_RUN, exe, "--version"])
    checks.equal("zipped --version", (status, out.replace(b"\r\n", b"\n")),
                 (0, ("velmora-settings %s\n" % version).encode()))


def main(argv):
    parser = argparse.ArgumentParser(description="Checks the packages of a velmora-settings build tree")
    parser.add_argument("--build-dir", required=True)
    parser.add_argument("--kind", required=True, choices=("posix", "windows"))
    parser.add_argument("--version", required=True, help="the project's version")
    options = parser.parse_args(argv)
    build_dir = os.path.abspath(options.build_dir)
    scratch = os.path.join(build_dir, "packaging-test")
    shutil.rmtree(scratch, ignore_errors=True)
    os.makedirs(scratch)

    checks = Checks()
    if options.kind == "posix":
        check_install(checks, build_dir, scratch, "velmora-settings")
        deb = make_package(checks, build_dir, scratch, "velmora-settings_%s_%s.deb" % (options.version,
                                                                                      deb_architecture()))
        if deb is not None:
            check_deb_contents(checks, deb, options.version)
            check_unpacked_deb(checks, deb, build_dir, scratch, options.version)
            check_lintian(checks, deb, scratch)
    else:
        check_install(checks, build_dir, scratch, "velmora-settings.exe")
        archive = make_package(checks, build_dir, scratch,
                               "velmora-settings-%s-windows-x86_64.zip" % options.version)
        if archive is not None:
            check_zip(checks, archive, build_dir, scratch, options.version)
    return checks.summary()


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

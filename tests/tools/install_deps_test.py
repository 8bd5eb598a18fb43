#!/usr/bin/python3
"""What tools/install-deps.sh decides to install, and when it stops, for root, a user with sudo and a
user with neither, over the states of the machine that matter.

It runs the real script with stand-ins for every program that looks at or changes the machine
(dpkg-query, locale, id, sudo, apt-get, sed, tee, locale-gen): the stand-ins answer from the case and
write what they were asked to a log, and nothing else is on PATH but bash, awk, grep and dirname, so
no real sudo or apt-get can be reached.

  python3 tests/tools/install_deps_test.py      (CTest runs it as tools_install_deps)"""
import os
import shutil
import stat
import subprocess
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
SCRIPT = os.path.join(ROOT, "tools", "install-deps.sh")
PEERS = os.path.join(ROOT, "bench", "peers", "packages.txt")


def read_sections(path):
    """The packages of a list, per section ("" before the first)."""
    sections, current = {}, ""
    with open(path) as f:
        for line in f:
            line = line.strip()
            if line.startswith("["):
                current = line.split()[0].strip("[]")
            elif line and not line.startswith("#"):
                sections.setdefault(current, []).append(line.split()[0])
    return sections


PACKAGES = read_sections(os.path.join(ROOT, "tools", "packages.txt"))
MAIN, TESTS = PACKAGES["main"], PACKAGES["tests"]
# The names the stand-in dpkg-query knows: those of the lists the cases use. Any other word the
# script asks about (a section header, a comment taken for a name) is no package, as the real one
# answers: so the script's misreading of its list shows as that word to install.
KNOWN = sorted({name for path in (os.path.join(ROOT, "tools", "packages.txt"), PEERS)
                for names in read_sections(path).values() for name in names})

# The stand-ins. Each that would change the machine writes a line "name|sudo|arguments" (sudo empty
# unless it ran through sudo) to $STUB_LOG.
STUBS = {
    "dpkg-query": r"""
pkg=${!#}
case " $STUB_KNOWN " in *" $pkg "*) ;; *) echo "dpkg-query: no packages found matching $pkg" >&2; exit 1 ;; esac
case " $STUB_MISSING " in *" $pkg "*) exit 1 ;; esac
printf 'install ok installed'
""",
    "locale": r"""
printf 'C\nC.utf8\nPOSIX\n'
[ -n "$STUB_NO_DE" ] || printf 'de_DE.utf8\n'
""",
    "id": r"""
[ "$1" = -u ] && echo "$STUB_UID"
""",
    "sudo": r"""
export STUB_VIA_SUDO=sudo
exec "$@"
""",
    "apt-get": r"""
echo "apt-get|${STUB_VIA_SUDO:-}|$*" >>"$STUB_LOG"
""",
    "sed": r"""
echo "sed|${STUB_VIA_SUDO:-}|$*" >>"$STUB_LOG"
""",
    "tee": r"""
while read -r _; do :; done
echo "tee|${STUB_VIA_SUDO:-}|$*" >>"$STUB_LOG"
""",
    "locale-gen": r"""
echo "locale-gen|${STUB_VIA_SUDO:-}|$*" >>"$STUB_LOG"
""",
}
REAL_TOOLS = ["bash", "awk", "grep", "dirname"]

# Whether the machine has the file the locale step edits (it only reads it; the stand-ins edit).
HAS_LOCALE_GEN = os.path.exists("/etc/locale.gen")


class InstallDeps(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="vorn_install_deps_")
        self.addCleanup(shutil.rmtree, self.folder)
        self.tools = os.path.join(self.folder, "tools")
        os.mkdir(self.tools)
        for tool in REAL_TOOLS:
            os.symlink(shutil.which(tool), os.path.join(self.tools, tool))
        # Two folders of stand-ins: one with sudo, one without.
        for kind in ("with_sudo", "without_sudo"):
            folder = os.path.join(self.folder, kind)
            os.mkdir(folder)
            for name, body in STUBS.items():
                if name == "sudo" and kind == "without_sudo":
                    continue
                path = os.path.join(folder, name)
                with open(path, "w") as f:
                    f.write("#!/bin/bash\n" + body)
                os.chmod(path, stat.S_IRWXU)

    def run_script(self, uid, sudo, missing, locale, args=()):
        """Runs the script; returns (status, standard output, standard error, the stand-ins' log)."""
        log = os.path.join(self.folder, "log")
        if os.path.exists(log):
            os.remove(log)
        stubs = os.path.join(self.folder, "with_sudo" if sudo else "without_sudo")
        env = {
            "PATH": stubs + ":" + self.tools,
            "STUB_LOG": log,
            "STUB_UID": str(uid),
            "STUB_MISSING": " ".join(missing),
            "STUB_KNOWN": " ".join(KNOWN),
        }
        if not locale:
            env["STUB_NO_DE"] = "1"
        done = subprocess.run([SCRIPT, *args], env=env, capture_output=True, text=True, timeout=60)
        lines = []
        if os.path.exists(log):
            with open(log) as f:
                lines = f.read().splitlines()
        return done.returncode, done.stdout, done.stderr, lines

    def test_decisions(self):
        build_package = "libsndfile1-dev"  # vorn-host reads and writes audio files with it
        test_package = "sox"
        self.assertIn(build_package, MAIN)
        self.assertIn(test_package, TESTS)
        everything = MAIN + TESTS
        root, user = 0, 1000

        def install(packages):
            return ["apt-get update -qq", "apt-get install -y -qq --no-install-recommends " + " ".join(packages)]

        # The locale is generated where the machine has the file that lists the locales to generate.
        generate_locale = ["locale-gen"] if HAS_LOCALE_GEN else []

        # (what, uid, sudo, missing packages, locale installed, arguments, status, log, words of the message)
        cases = [
            # The main command needs only the section [main]; nothing of the tests stops it.
            ("main: user, everything there but the locale", user, False, [], False, ["--main"], 0, [], None),
            ("main: user, only test packages missing", user, False, TESTS[:3], False, ["--main"], 0, [], None),
            ("main: user, a build package missing", user, False, [build_package, test_package], True, ["--main"], 1,
             [], [build_package, "root or sudo"]),
            ("main: user with sudo, a build package missing", user, True, [build_package, test_package], False,
             ["--main"], 0, install([build_package]), None),
            ("main: root, a build package missing", root, False, [build_package, test_package], False, ["--main"], 0,
             install([build_package]), None),
            ("main: root, everything there", root, False, [], True, ["--main"], 0, [], None),
            # The test command needs every package; the locale only when it can be had.
            ("tests: user, everything there", user, False, [], True, [], 0, [], None),
            ("tests: user, only the locale missing", user, False, [], False, [], 0, [],
             ["de_DE.UTF-8", "root or sudo", "skipped"]),
            ("tests: user, a test package missing", user, False, [test_package], True, [], 1, [],
             [test_package, "root or sudo"]),
            ("tests: user, a build and a test package and the locale missing", user, False,
             [build_package, test_package], False, [], 1, [], [build_package, test_package, "root or sudo"]),
            ("tests: user with sudo, a test package and the locale missing", user, True, [test_package], False, [],
             0, install([test_package]) + generate_locale, None),
            ("tests: root, every package and the locale missing", root, False, everything, False, [], 0,
             install(everything) + generate_locale, None),
            ("tests: root with sudo there, only the locale missing", root, True, [], False, [], 0,
             generate_locale, None),
            # A list of its own (the peers benchmark's) installs that list and no locale.
            ("list: user with sudo, a peer missing, no locale", user, True, ["zam-plugins"], False, [PEERS], 0,
             install(["zam-plugins"]), None),
            ("list: user, a peer missing", user, False, ["zam-plugins"], True, [PEERS], 1, [],
             ["zam-plugins", "root or sudo"]),
        ]
        for (what, uid, sudo, missing, locale, args, status, log, words) in cases:
            with self.subTest(what):
                code, out, err, lines = self.run_script(uid, sudo, missing, locale, args)
                self.assertEqual(code, status, out + err)
                calls = [line.split("|", 2) for line in lines]
                done = [(name + " " + rest).strip() for (name, _via, rest) in calls if name in ("apt-get", "locale-gen")]
                self.assertEqual(done, log, lines)
                # Everything that changes the machine runs as root: through sudo where the user is not.
                self.assertEqual({via for (_name, via, _rest) in calls}, {"sudo" if uid else ""} if calls else set(),
                                 lines)
                if status == 1:
                    # One message, on standard error, naming every missing package the command needs
                    # and no other.
                    self.assertEqual(out, "")
                    self.assertEqual(len(err.splitlines()), 1, err)
                    named = err.split("missing Debian packages: ")[1].split(";")[0].split()
                    needed = MAIN if args == ["--main"] else everything if not args else missing
                    self.assertEqual(named, [p for p in missing if p in needed], err)
                for word in words or []:
                    self.assertIn(word, out + err)
                if words is None and not log:
                    self.assertEqual(out + err, "")


if __name__ == "__main__":
    unittest.main()

#!/usr/bin/env python3
"""The side-by-side comparison of bench/compare (which builds the programs and starts this under
a virtual display). Every figure is sampled in rounds that alternate the programs, so a busy
machine weighs on all of them alike; the table shows medians with their spread, and one line
`ratio NAME VALUE` a ratio.

    compare.py BUILD_DIR WORK_DIR [--oxe PATH --driver PATH] [--rounds N] [--keys N] [--only JOB,...]

BUILD_DIR holds the probe and the bare Qt program; --oxe and --driver name the editor and its
in-process driver when they are not the ones of BUILD_DIR (another version's).

The large files (a 100 MB log of 1.3 million lines, LF and CR LF, with a unique word on its last
line; a 1 GB LF file) are made in WORK_DIR by the first job that needs them, each once a run and
only when the disk has room for it and its copies (else the job is skipped with a message), and
deleted at the end. job_100mb is in the full run: B7 open (the file's cost over an empty start),
B8 search to the last line and open with G (as B6: a peer that reads the whole file at its start
counts the lines there), B9 replace-all of 1.3 million hits, B10 save after a typed key against
the write+fsync floor of 100 MB (taken after each save), peak memory with the file open and one
edit. job_large, the 1 GB figures (first paint beyond an empty start, peak memory against vim's
with the 100 MB log, B5 in its first chunk against a small text, the journal's size after 1000
typed keys), takes the full run past five minutes and runs only when named: `--only large`.

Adding a figure: write a job (a function of the round number that appends samples to M under
names of its own, `M["oxe.thing"].append(ms)`), list it in JOBS, and add a row to ROWS that names
the two sample lists to compare. A job in JOBS_ONLY runs only when --only names it; a figure that
is a value of its own, not a ratio, goes in VALUES_LARGE.
"""
import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import time
from collections import defaultdict

HERE = os.path.dirname(os.path.abspath(__file__))
M = defaultdict(list)  # sample lists by name: milliseconds, or kilobytes for memory
ARGS = None
P = {}  # program paths
F = {}  # file paths
ENV = {}
GEOMETRY = (0, 0, 800, 600)
UNIQUE = "zqxjunique"
COMMON, REPLACEMENT = "common", "frequent"


# ---------------------------------------------------------------------------------------------
# Running things.

def spawn_timed(argv, stdin_path=None):
    """Runs argv to its end; its wall time in ms and its peak memory in KB."""
    actions = [(os.POSIX_SPAWN_OPEN, 1, os.devnull, os.O_WRONLY, 0),
               (os.POSIX_SPAWN_OPEN, 2, os.devnull, os.O_WRONLY, 0)]
    actions.append((os.POSIX_SPAWN_OPEN, 0, stdin_path or os.devnull, os.O_RDONLY, 0))
    t0 = time.perf_counter()
    pid = os.posix_spawnp(argv[0], argv, ENV, file_actions=actions)
    _, status, usage = os.wait4(pid, 0)
    ms = (time.perf_counter() - t0) * 1000
    return ms, usage.ru_maxrss, status


def probe(actions, command, quiet=None, env=None):
    """One session of the probe; its printed values by key. env: variables added for it."""
    argv = [P["probe"]] + (["-q", str(quiet)] if quiet else []) + actions + ["--"] + command
    # An editor the probe ended with SIGTERM leaves the journal of its unsaved changes: gone before
    # the next start, which would otherwise ask whether to recover them.
    shutil.rmtree(ENV["XDG_STATE_HOME"], ignore_errors=True)
    r = subprocess.run(argv, env=dict(ENV, **(env or {})), capture_output=True, text=True, timeout=120)
    if r.returncode != 0:
        raise RuntimeError(f"probe {' '.join(actions)} {' '.join(command)}: {r.stderr.strip()}")
    out = {}
    for line in r.stdout.splitlines():
        key, _, rest = line.partition(" ")
        if key in ("samples", "samples.b"):
            spec, _, values = rest.partition(" ")
            out.setdefault(key, []).extend(float(v) for v in values.split())
        elif key == "key":
            spec, _, v = rest.partition(" ")
            out["key " + spec] = float(v)
        else:
            out[key] = float(rest)
    return out


def driver_lines(*args):
    """One run of the driver; its printed lines of times by their first word ("ms", "floor", ...)."""
    r = subprocess.run([P["driver"]] + [str(a) for a in args], env=ENV, capture_output=True,
                       text=True, timeout=120)
    if r.returncode != 0:
        raise RuntimeError(f"driver {' '.join(map(str, args))}: {r.stderr.strip()}")
    out = {}
    for line in r.stdout.splitlines():
        key, *values = line.split()
        try:
            out[key] = [float(v) for v in values]
        except ValueError:
            continue
    if "ms" not in out:
        raise RuntimeError(f"driver {args[0]} printed no times")
    return out


def driver(*args):
    return driver_lines(*args)["ms"]


def save_and_floor(mode, path, n, prefix):
    """Saves by the driver, each followed by the write floor of as many bytes in the same folder
    (see compare_driver.cpp): the pairs taken together, so that the disk's moods weigh on both."""
    out = driver_lines(mode, path, n)
    M[f"{prefix}oxe.save"] += out["ms"]
    M[f"{prefix}floor.fsync"] += out["floor"]
    M[f"{prefix}floor.write"] += out["floor_write"]


def write_ini(save_settings=1, ini=None, geometry=GEOMETRY):
    left, top, w, h = geometry
    text = (f"[Settings]\r\nPrompt=0\r\nSave_settings={save_settings}\r\n[SizeAndShape]\r\n"
            f"Left={left}\r\nTop={top}\r\nRight={left + w}\r\nBottom={top + h}\r\n")
    with open(ini or F["ini"], "w", newline="") as f:
        f.write(text)


def oxe(*files, save_settings=1):
    write_ini(save_settings)
    return [P["oxe"], "-i", F["ini"]] + list(files)


# Two editors at once, side by side: their windows must not overlap.
PAIR_GEOMETRY = ((0, 0, 630, 600), (640, 0, 630, 600))


def side_by_side(file, env_a, env_b):
    """The probe's command line for two editors on copies of file, each with variables of its own."""
    commands = []
    for side, (geometry, env) in enumerate(zip(PAIR_GEOMETRY, (env_a, env_b))):
        ini = os.path.join(ARGS.work, f"oxe_{side}.ini")
        write_ini(ini=ini, geometry=geometry)
        copy = os.path.join(ARGS.work, f"side_{side}_" + os.path.basename(file))
        shutil.copyfile(file, copy)
        commands += (["--"] if commands else []) + ["env"] + [f"{k}={v}" for k, v in env.items()] + \
            [P["oxe"], "-i", ini, copy]
    return commands


def qt_peer(*files):
    left, top, w, h = GEOMETRY
    return [P["qt"], "-g", f"{w}x{h}+{left}+{top}"] + list(files)


def qt_floor():
    left, top, w, h = GEOMETRY
    return [P["floor"], "-g", f"{w}x{h}+{left}+{top}"]


def vim(file, *commands):
    argv = ["vim", "-es", "-u", "NONE"]
    for c in commands + ("q!",):
        argv += ["-c", c]
    return argv + ([file] if file else [])


def nvi_script(name, *commands):
    path = os.path.join(ARGS.work, f"nvi_{name}.ex")
    with open(path, "w") as f:
        f.write("\n".join(commands + ("q!",)) + "\n")
    return path


def peer_runs(name, argv, stdin_path=None, n=5):
    for _ in range(n):
        ms, rss, _ = spawn_timed(argv, stdin_path)
        M[name].append(ms)
        M[name + ".rss"].append(rss)


def scratch(name, source="text"):
    """A fresh copy of a file in the work folder; the backup an earlier round's save made of it
    goes, or the next save would ask whether to replace it."""
    path = os.path.join(ARGS.work, name)
    for old in (path, path + "~"):
        if os.path.exists(old):
            os.remove(old)
    shutil.copyfile(F[source], path)
    return path


# ---------------------------------------------------------------------------------------------
# Jobs: each runs once a round.

ZZ = "exit:shift+z shift+z"


def job_start(rnd):
    """B1 start to first paint, exit time and peak memory; the peers' start-up costs. The empty
    starts, the closest race, twice as often: a start moves by a third from one to the next. Each
    editor's settings file is written just before its start (it says whether to save them)."""
    empty = (("oxe.start.empty", oxe, ZZ), ("qt.start.empty", qt_peer, "exit:Escape"))
    runs = empty + (("oxe.start.file", lambda: oxe(F["text"]), ZZ),
                    ("qt.start.file", lambda: qt_peer(F["text"]), "exit:Escape"),
                    ("oxe.start.nosave", lambda: oxe(save_settings=0), ZZ)) + empty
    for name, command, quit_keys in runs * 3:
        argv = command()
        before = os.stat(F["ini"]).st_ino if name == "oxe.start.empty" else None
        r = probe([quit_keys], argv)
        if before is not None and os.stat(F["ini"]).st_ino == before:
            raise RuntimeError("B1: the editor's exit did not replace its settings file")
        M[name].append(r["start"])
        M[name + ".exit"].append(r["exit"])
        M[name + ".rss"].append(r["maxrss"])
        M[name + ".cpu"].append(r["cpu"])
    peer_runs("vim.start.empty", vim(None))
    peer_runs("vim.start.file", vim(F["text"]))
    peer_runs("nvi.start.empty", ["nex", "-s"], nvi_script("empty"))
    peer_runs("nvi.start.file", ["nex", "-s", F["text"]], nvi_script("empty"))


def job_search(rnd):
    """B2 search from line 1 to the hit in the last chunk."""
    M["oxe.search"] += driver("search", F["text"], UNIQUE, 3)
    peer_runs("vim.search", vim(F["text"], "/" + UNIQUE))
    peer_runs("nvi.search", ["nex", "-s", F["text"]], nvi_script("search", f"/{UNIQUE}/"))


def job_replace(rnd):
    """B3 replace-all of the word on every line; the result must be vim's, byte for byte."""
    mine = scratch("replace.txt")
    M["oxe.replace"] += driver("replace", mine, COMMON, REPLACEMENT, 2)
    M["oxe.undo.replace"] += driver("undo_replace", F["text"], COMMON, REPLACEMENT, 2)
    theirs = os.path.join(ARGS.work, "replace_vim.txt")
    command = f"%s/{COMMON}/{REPLACEMENT}/g"
    peer_runs("vim.replace", vim(F["text"], command), n=2)
    peer_runs("nvi.replace", ["nex", "-s", F["text"]], nvi_script("replace", command), n=1)
    if rnd == 0:
        spawn_timed(vim(F["text"], command, "w! " + theirs))
        with open(mine, "rb") as a, open(theirs, "rb") as b:
            if a.read() != b.read():
                raise RuntimeError("B3: the editor's replace-all differs from vim's")


def job_save(rnd):
    """B4 save of the 1.3 MB text; the write floor after each save."""
    save_and_floor("save_floor", scratch("save.txt"), 5, "")
    out = os.path.join(ARGS.work, "out_vim.txt")
    peer_runs("vim.save", vim(F["text"], "w! " + out))
    peer_runs("nvi.save", ["nex", "-s", F["text"]], nvi_script("save", "w! " + out))


KEY_CASES = (("small", "small"), ("chunk", "chunk"), ("line", "line"), ("utf8", "utf8"))


# One start of a program differs from the next by far more than one keystroke from the next (the
# median of a session moves by a third), so keystrokes are sampled in many short sessions.
KEY_SESSIONS = 5  # a round, for each case and program


def job_keys(rnd):
    """B5 keystroke to first paint in INSERT mode: x typed, then BackSpace (not timed)."""
    n = max(1, ARGS.keys // ARGS.key_rounds // KEY_SESSIONS)
    if rnd >= ARGS.key_rounds:
        return
    for _ in range(KEY_SESSIONS):
        for case, file in KEY_CASES:
            r = probe(["key:i", f"samples:{n}:x:BackSpace"], oxe(F[file]))
            M[f"oxe.key.{case}"] += r["samples"]
            r = probe([f"samples:{n}:x:BackSpace"], qt_peer(F[file]))
            M[f"qt.key.{case}"] += r["samples"]
        r = probe([f"samples:{n}:x:BackSpace"], qt_floor())
        M["floor.key"] += r["samples"]


def job_undo(rnd):
    """U undo and redo of one typed word, key to paint, in COMMAND mode on the small text: u timed
    (Ctrl+R after it, not timed), then Ctrl+R timed (u after it); against B5's typed key."""
    n = max(1, ARGS.keys // ARGS.key_rounds // KEY_SESSIONS)
    if rnd >= ARGS.key_rounds:
        return
    word = "key:i w o r d Escape"
    for _ in range(KEY_SESSIONS):
        r = probe([word, f"samples:{n}:u:ctrl+r"], oxe(F["small"]))
        M["oxe.undo.small"] += r["samples"]
        r = probe([word, "key:u", f"samples:{n}:ctrl+r:u"], oxe(F["small"]))
        M["oxe.redo.small"] += r["samples"]


def job_pathological(rnd):
    """B6 open and G on a file of one line and one of line ends only."""
    for case in ("oneline", "lineends"):
        r = probe(["time:shift+g", ZZ], oxe(F[case]))
        M[f"oxe.open.{case}"].append(r["start"])
        M[f"oxe.G.{case}"].append(r["key shift+g"])
        peer_runs(f"vim.openG.{case}", vim(F[case], "normal G"), n=2)
        peer_runs(f"nvi.openG.{case}", ["nex", "-s", F[case]], nvi_script("G", "$"), n=2)


def job_journal(rnd):
    """J the journal of unsaved changes: keystroke to paint with it and without (OXE_JOURNAL=0),
    the two side by side in one session of the probe, their keys taken in turns (the p99s are
    compared within a few per cent, closer than sessions started one after another can be), the
    journal's side changed from one session to the next; on the full chunk the journal also
    against itself, the probe's own spread; its part of a replace-all of 21000 hits (the check
    that writes the changed chunks), beside B4's save; the bytes it writes and the time its check
    takes a typed character."""
    sessions = 2 * KEY_SESSIONS
    n = max(1, ARGS.journal_keys // ARGS.key_rounds // sessions)
    on, off = {}, {"OXE_JOURNAL": "0"}
    pairs = (("small", ("jkey", on), ("nojkey", off)), ("chunk", ("jkey", on), ("nojkey", off)),
             ("chunk", ("jkey_one", on), ("jkey_other", on)))
    if rnd < ARGS.key_rounds:
        for case, first, second in pairs:
            for k in range(sessions):
                a, b = (first, second) if k % 2 == 0 else (second, first)
                r = probe(["key:i", f"samples:{n}:x:BackSpace"], side_by_side(F[case], a[1], b[1]))
                M[f"oxe.{a[0]}.{case}"] += r["samples"]
                M[f"oxe.{b[0]}.{case}"] += r["samples.b"]
    M["oxe.journal.replace"] += driver("journal_replace", scratch("jreplace.txt"), COMMON, REPLACEMENT, 2)
    if rnd == 0:
        r = subprocess.run([P["driver"], "journal_bytes", F["chunk"], "500"], env=ENV, capture_output=True,
                           text=True, timeout=120)
        if r.returncode != 0:
            raise RuntimeError(f"driver journal_bytes: {r.stderr.strip()}")
        for line in r.stdout.splitlines():
            if line.startswith("bytes "):
                M["oxe.journal.bytes"].append(float(line.split()[1]))
            elif line.startswith("check_us "):
                M["oxe.journal.check_us"].append(float(line.split()[1]))


JOBS = [job_start, job_search, job_replace, job_save, job_keys, job_undo, job_pathological, job_journal]


# ---------------------------------------------------------------------------------------------
# Large files (B7-B10 and their memory, journal and keystroke figures): made in the work folder
# by the job that first needs them, and deleted at the end of the run.

LARGE_MB = {"log": 100, "log_crlf": 100, "huge": 1000}
LARGE_EOL = {"log": "lf", "log_crlf": "crlf", "huge": "lf"}
MADE = []  # large files and their copies, deleted at the end of the run
SKIPPED = set()  # large files there was no room for


def room_for(name, copies):
    """Free bytes in the work folder for the file and copies of it as big (saved copies, a journal
    that holds the whole text), with a margin; or a message and False."""
    need = LARGE_MB[name] * 10**6 * (1 + copies) + 500 * 10**6
    free = shutil.disk_usage(ARGS.work).free
    if free >= need:
        return True
    print(f"skipped: {name} ({LARGE_MB[name]} MB) needs {need // 10**6} MB free in {ARGS.work}, "
          f"{free // 10**6} MB are", file=sys.stderr)
    return False


def large(name, copies):
    """The path of a large file, made on the first call; None when there is no room for it."""
    if name in F:
        return F[name]
    if name in SKIPPED or not room_for(name, copies):
        SKIPPED.add(name)
        return None
    path = os.path.join(ARGS.work, "files", name + ".txt")
    MADE.append(path)
    subprocess.run([sys.executable, os.path.join(HERE, "compare_files.py"), os.path.dirname(path), "log",
                    os.path.basename(path), str(LARGE_MB[name]), LARGE_EOL[name]], check=True)
    F[name] = path
    return path


def large_copy(name, copy):
    path = scratch(copy, name)
    MADE.extend((path, path + "~"))
    return path


def empty_starts(prefix):
    """An empty start of the editor and of vim, beside the large files' starts."""
    r = probe([ZZ], oxe())
    M[f"{prefix}.oxe.start.empty"].append(r["start"])
    peer_runs(f"{prefix}.vim.start.empty", vim(None), n=2)


def job_100mb(rnd):
    """B7 open to first paint of the 100 MB log (LF, and CR LF), its cost over an empty start;
    B8 G to the last line (the key to its paint, and with the open), and a search from line 1 to
    the unique word on the last line (not nvi's: it is within the spread of nvi's start); B9
    replace-all of the word on every line (1.3 million hits), the result vim's byte for byte; B10
    save after one typed key, beside the write+fsync floor of 100 MB; U the undo of that replace-all
    (u, key to its text back); peak memory with the file open, G and one typed key (vim: the file
    and one edit)."""
    log = large("log", 4)
    crlf = log and large("log_crlf", 1)
    if not crlf:
        return
    empty_starts("big")
    for name, path in (("log", log), ("log_crlf", crlf)):
        r = probe(["time:shift+g", "key:i x"], oxe(path))
        M[f"big.oxe.start.{name}"].append(r["start"])
        M[f"big.oxe.rss.{name}"].append(r["maxrss"] / 1024)
        M[f"big.oxe.G.{name}"].append(r["key shift+g"])
        peer_runs(f"big.vim.start.{name}", vim(path), n=2)
        M[f"big.oxe.search.{name}"] += driver("search", path, UNIQUE, 2)
        peer_runs(f"big.vim.search.{name}", vim(path, "/" + UNIQUE), n=2)
    peer_runs("big.vim.G", vim(log, "normal G"), n=2)
    peer_runs("big.vim.edit", vim(log, "normal ix"), n=1)
    peer_runs("big.nvi.start.empty", ["nex", "-s"], nvi_script("empty"), n=1)
    peer_runs("big.nvi.start.log", ["nex", "-s", log], nvi_script("empty"), n=1)
    peer_runs("big.nvi.G", ["nex", "-s", log], nvi_script("G", "$"), n=1)
    mine = large_copy("log", "replace_log.txt")
    M["big.oxe.replace"] += driver("replace", mine, COMMON, REPLACEMENT, 1)
    command = f"%s/{COMMON}/{REPLACEMENT}/g"
    peer_runs("big.vim.replace", vim(log, command), n=1)
    if rnd == 0:
        theirs = os.path.join(ARGS.work, "replace_log_vim.txt")
        MADE.append(theirs)
        spawn_timed(vim(log, command, "w! " + theirs))
        with open(mine, "rb") as a, open(theirs, "rb") as b:
            while True:
                x, y = a.read(1 << 24), b.read(1 << 24)
                if x != y:
                    raise RuntimeError("B9: the editor's replace-all differs from vim's")
                if not x:
                    break
        os.remove(theirs)
    M["big.oxe.undo.replace"] += driver("undo_replace", large_copy("log", "undo_log.txt"), COMMON, REPLACEMENT, 1)
    saved = large_copy("log", "save_log.txt")
    MADE.append(saved + ".floor")
    save_and_floor("save_typed_floor", saved, 4, "big.")


LARGE_KEY_SESSIONS = 2  # a round, on the 1 GB file and on the small text


def job_large(rnd):
    """The 1 GB file: open to first paint over an empty start; peak memory with it open and one
    typed key (against vim's with the 100 MB log and one edit); keystroke to paint in its first
    chunk against a small text, in short sessions that alternate the two, and the slowest key of
    each session (the journal records the text's first change after its paint, before the next
    key); the journal's size after 1000 typed keys. Not in the full run (see JOBS_ONLY):
    bench/compare --only large."""
    huge = large("huge", 2)
    log = huge and large("log", 1)
    if not log:
        return
    empty_starts("huge")
    r = probe(["key:i x"], oxe(huge))
    M["huge.oxe.start"].append(r["start"])
    M["huge.oxe.rss"].append(r["maxrss"] / 1024)
    peer_runs("big.vim.edit", vim(log, "normal ix"), n=1)
    n = max(1, ARGS.keys // ARGS.rounds // LARGE_KEY_SESSIONS)
    for _ in range(LARGE_KEY_SESSIONS):
        for case, path in (("huge", huge), ("small", F["small"])):
            r = probe(["key:i", f"samples:{n}:x:BackSpace"], oxe(path))
            M[f"huge.oxe.key.{case}"] += r["samples"]
            M[f"huge.oxe.key.{case}.worst"].append(max(r["samples"]))
    if rnd == 0:
        r = subprocess.run([P["driver"], "journal_bytes", huge, "1000"], env=ENV, capture_output=True,
                           text=True, timeout=600)
        if r.returncode != 0:
            raise RuntimeError(f"driver journal_bytes: {r.stderr.strip()}")
        for line in r.stdout.splitlines():
            if line.startswith("size "):
                M["huge.journal.kb"].append(float(line.split()[1]) / 1024)


JOBS.append(job_100mb)
# Jobs that run only when --only names them: the 1 GB figures would take the full run past five
# minutes.
JOBS_ONLY = [job_large]


# ---------------------------------------------------------------------------------------------
# Figures.

def med(name):
    return statistics.median(M[name]) if M.get(name) else float("nan")


def minus(name, base):
    """Each sample of name less the median of base (a peer's start-up)."""
    if not M.get(name) or not M.get(base):
        return []
    b = med(base)
    return [x - b for x in M[name]]


def derived():
    """Sample lists made of others: the peers with their start-up taken off, B6 as open + G."""
    for p in ("vim", "nvi"):
        for what in ("search", "replace", "save"):
            M[f"{p}.{what}.net"] = minus(f"{p}.{what}", f"{p}.start.file")
        M[f"{p}.filecost"] = minus(f"{p}.start.file", f"{p}.start.empty")
        for case in ("oneline", "lineends"):
            M[f"{p}.openG.{case}.net"] = minus(f"{p}.openG.{case}", f"{p}.start.empty")
    M["oxe.filecost"] = minus("oxe.start.file", "oxe.start.empty")
    for case in ("oneline", "lineends"):
        base = med("oxe.start.empty")
        M[f"oxe.openG.{case}"] = [o - base + g for o, g in zip(M[f"oxe.open.{case}"], M[f"oxe.G.{case}"])]
    for p in ("oxe", "qt", "vim"):
        M[f"{p}.rss.mb"] = [x / 1024 for x in M[f"{p}.start.file.rss"]]
    M["oxe.exit"] = M["oxe.start.empty.exit"]
    M["oxe.exit.nosave"] = M["oxe.start.nosave.exit"]
    M["qt.exit"] = M["qt.start.empty.exit"]


def pct(values, p):
    s = sorted(values)
    return s[min(len(s) - 1, max(0, round(p / 100 * (len(s) - 1))))]


# (ratio name, figure, OXE samples, peer label, peer samples, statistic)
# The statistic is "median" (shown with min-max) or a percentile "p50", "p99".
ROWS = [
    ("b1_empty_qt", "B1 start to first paint, empty", "oxe.start.empty", "bare Qt", "qt.start.empty", "median"),
    ("b1_file_qt", "B1 start to first paint, 1.3 MB file", "oxe.start.file", "bare Qt", "qt.start.file", "median"),
    ("b1_cpu_qt", "B1 processor time of a start, first paint and exit, empty", "oxe.start.empty.cpu", "bare Qt",
     "qt.start.empty.cpu", "median"),
    ("b1_filecost_vim", "B1 cost of the file (file - empty)", "oxe.filecost", "vim -es", "vim.filecost", "median"),
    ("b1_filecost_nvi", "B1 cost of the file (file - empty)", "oxe.filecost", "nvi", "nvi.filecost", "median"),
    ("b2_search_vim", "B2 search, line 1 to a hit in the last chunk", "oxe.search", "vim -es", "vim.search.net", "median"),
    ("b2_search_nvi", "B2 search, line 1 to a hit in the last chunk", "oxe.search", "nvi", "nvi.search.net", "median"),
    ("b3_replace_vim", "B3 replace-all, 21000 hits", "oxe.replace", "vim -es", "vim.replace.net", "median"),
    ("b3_replace_nvi", "B3 replace-all, 21000 hits", "oxe.replace", "nvi", "nvi.replace.net", "median"),
    ("b4_save_floor", "B4 save 1.3 MB", "oxe.save", "write+fsync floor", "floor.fsync", "median"),
    ("b4_save_write", "B4 save 1.3 MB", "oxe.save", "write floor (no fsync)", "floor.write", "median"),
    ("b4_save_vim", "B4 save 1.3 MB", "oxe.save", "vim -es", "vim.save.net", "median"),
    ("b5_small_p50", "B5 key to paint, small text, p50", "oxe.key.small", "bare Qt", "qt.key.small", "p50"),
    ("b5_small_p99", "B5 key to paint, small text, p99", "oxe.key.small", "bare Qt", "qt.key.small", "p99"),
    ("b5_chunk_p50", "B5 key to paint, full chunk, p50", "oxe.key.chunk", "bare Qt", "qt.key.chunk", "p50"),
    ("b5_chunk_p99", "B5 key to paint, full chunk, p99", "oxe.key.chunk", "bare Qt", "qt.key.chunk", "p99"),
    ("b5_line_p50", "B5 key to paint, one-line chunk, p50", "oxe.key.line", "bare Qt", "qt.key.line", "p50"),
    ("b5_line_p99", "B5 key to paint, one-line chunk, p99", "oxe.key.line", "bare Qt", "qt.key.line", "p99"),
    ("b5_utf8_p50", "B5 key to paint, UTF-8 chunk, p50", "oxe.key.utf8", "bare Qt", "qt.key.utf8", "p50"),
    ("b5_utf8_p99", "B5 key to paint, UTF-8 chunk, p99", "oxe.key.utf8", "bare Qt", "qt.key.utf8", "p99"),
    ("b5_chunk_floor_p50", "B5 key to paint, full chunk, p50", "oxe.key.chunk", "Qt floor (one line repainted)",
     "floor.key", "p50"),
    ("b5_chunk_floor_p99", "B5 key to paint, full chunk, p99", "oxe.key.chunk", "Qt floor (one line repainted)",
     "floor.key", "p99"),
    ("b5_floor_qt_p50", "B5 Qt floor against the bare Qt program, full chunk, p50", "floor.key", "bare Qt",
     "qt.key.chunk", "p50"),
    ("u_undo_replace", "U undo of the replace-all of B3", "oxe.undo.replace", "its replace-all", "oxe.replace", "median"),
    ("u_undo_p50", "U undo of a typed word, key to paint, p50", "oxe.undo.small", "OXE typed key", "oxe.key.small", "p50"),
    ("u_redo_p50", "U redo of a typed word, key to paint, p50", "oxe.redo.small", "OXE typed key", "oxe.key.small", "p50"),
    ("b5_utf8_ascii_p50", "B5 UTF-8 chunk against ASCII chunk, p50", "oxe.key.utf8", "OXE, ASCII chunk", "oxe.key.chunk", "p50"),
    ("b6_oneline_vim", "B6 open and G, one 1.3 MB line", "oxe.openG.oneline", "vim -es", "vim.openG.oneline.net", "median"),
    ("b6_oneline_nvi", "B6 open and G, one 1.3 MB line", "oxe.openG.oneline", "nvi", "nvi.openG.oneline.net", "median"),
    ("b6_lineends_vim", "B6 open and G, 1.3 MB of line ends", "oxe.openG.lineends", "vim -es", "vim.openG.lineends.net", "median"),
    ("b6_lineends_nvi", "B6 open and G, 1.3 MB of line ends", "oxe.openG.lineends", "nvi", "nvi.openG.lineends.net", "median"),
    ("mem_vim", "peak memory (MB), 1.3 MB file open", "oxe.rss.mb", "vim -es", "vim.rss.mb", "median"),
    ("mem_qt", "peak memory (MB), 1.3 MB file open", "oxe.rss.mb", "bare Qt", "qt.rss.mb", "median"),
    ("j_small_p50", "J key to paint with the journal, small text, p50", "oxe.jkey.small", "OXE_JOURNAL=0",
     "oxe.nojkey.small", "p50"),
    ("j_small_p99", "J key to paint with the journal, small text, p99", "oxe.jkey.small", "OXE_JOURNAL=0",
     "oxe.nojkey.small", "p99"),
    ("j_chunk_p50", "J key to paint with the journal, full chunk, p50", "oxe.jkey.chunk", "OXE_JOURNAL=0",
     "oxe.nojkey.chunk", "p50"),
    ("j_chunk_p99", "J key to paint with the journal, full chunk, p99", "oxe.jkey.chunk", "OXE_JOURNAL=0",
     "oxe.nojkey.chunk", "p99"),
    ("j_again_chunk_p50", "J the probe's own spread: the journal against itself, full chunk, p50",
     "oxe.jkey_one.chunk", "OXE with the journal", "oxe.jkey_other.chunk", "p50"),
    ("j_again_chunk_p99", "J the probe's own spread: the journal against itself, full chunk, p99",
     "oxe.jkey_one.chunk", "OXE with the journal", "oxe.jkey_other.chunk", "p99"),
    ("j_replace_save", "J journal's part of a replace-all, 21000 hits", "oxe.journal.replace", "B4 save 1.3 MB",
     "oxe.save", "median"),
    ("exit_qt", "exit (ZZ) to process end, settings saved", "oxe.exit", "bare Qt teardown", "qt.exit", "median"),
    ("exit_settings", "exit, settings saved", "oxe.exit", "OXE, Save_settings=0 (recent files only)",
     "oxe.exit.nosave", "median"),
]


# The large files' rows, as ROWS.
ROWS_LARGE = [
    ("b7_open_100mb_vim", "B7 cost of the 100 MB log (open - empty)", "big.oxe.filecost.log", "vim -es",
     "big.vim.filecost.log", "median"),
    ("b7_open_100mb_nvi", "B7 cost of the 100 MB log (open - empty)", "big.oxe.filecost.log", "nvi",
     "big.nvi.filecost", "median"),
    ("b7_open_100mb_crlf_vim", "B7 cost of the 100 MB log, CR LF (open - empty)", "big.oxe.filecost.log_crlf",
     "vim -es", "big.vim.filecost.log_crlf", "median"),
    ("b8_search_100mb_vim", "B8 search, line 1 to the last line's word, 100 MB", "big.oxe.search.log", "vim -es",
     "big.vim.search.log.net", "median"),
    ("b8_search_100mb_crlf_vim", "B8 search, line 1 to the last line's word, 100 MB CR LF",
     "big.oxe.search.log_crlf", "vim -es", "big.vim.search.log_crlf.net", "median"),
    ("b8_goto_100mb_vim", "B8 open and G to the last line, 100 MB (- empty)", "big.oxe.openG", "vim -es",
     "big.vim.openG.net", "median"),
    ("b8_goto_100mb_nvi", "B8 open and G to the last line, 100 MB (- empty)", "big.oxe.openG", "nvi",
     "big.nvi.openG.net", "median"),
    ("b9_replace_100mb_vim", "B9 replace-all, 1.3 million hits, 100 MB", "big.oxe.replace", "vim -es",
     "big.vim.replace.net", "median"),
    ("b10_save_100mb_floor", "B10 save 100 MB after one typed key", "big.oxe.save", "write+fsync floor",
     "big.floor.fsync", "median"),
    ("mem_100mb_vim", "peak memory (MB), 100 MB log open, one edit", "big.oxe.rss.log", "vim -es",
     "big.vim.edit.rss.mb", "median"),
    ("mem_1gb_vim100", "peak memory (MB), 1 GB file open, one edit", "huge.oxe.rss", "vim -es, 100 MB log",
     "big.vim.edit.rss.mb", "median"),
    ("b5_1gb_chunk_small", "B5 key to paint, first chunk of the 1 GB file, p50", "huge.oxe.key.huge",
     "OXE, small text", "huge.oxe.key.small", "p50"),
    ("b5_1gb_chunk_small_p99", "B5 key to paint, first chunk of the 1 GB file, p99", "huge.oxe.key.huge",
     "OXE, small text", "huge.oxe.key.small", "p99"),
]
# Figures that are a value, not a ratio: (name, figure, unit, function of nothing giving it or nan).
VALUES_LARGE = [
    ("b8_G_100mb_ms", "B8 G alone, key to paint, 100 MB", "ms", lambda: med("big.oxe.G.log")),
    ("u_undo_replace_100mb_s", "U undo of the replace-all of B9, 100 MB", "s",
     lambda: med("big.oxe.undo.replace") / 1000),
    ("b7_open_1gb_extra_ms", "B7 first paint of the 1 GB file beyond an empty start", "ms",
     lambda: med("huge.oxe.start") - med("huge.oxe.start.empty")),
    ("b5_1gb_worst_key_ms", "B5 the slowest key of a session in the 1 GB file (median of sessions)", "ms",
     lambda: med("huge.oxe.key.huge.worst")),
    ("journal_1gb_1000keys_kb", "the journal after 1000 typed keys in the 1 GB file", "KB",
     lambda: med("huge.journal.kb")),
]


def derived_large():
    """The large files' sample lists made of others, as derived() does."""
    for name in ("log", "log_crlf"):
        M[f"big.oxe.filecost.{name}"] = minus(f"big.oxe.start.{name}", "big.oxe.start.empty")
        M[f"big.vim.filecost.{name}"] = minus(f"big.vim.start.{name}", "big.vim.start.empty")
        M[f"big.vim.search.{name}.net"] = minus(f"big.vim.search.{name}", f"big.vim.start.{name}")
    M["big.vim.replace.net"] = minus("big.vim.replace", "big.vim.start.log")
    M["big.nvi.filecost"] = minus("big.nvi.start.log", "big.nvi.start.empty")
    # G as B6 takes it, open and G over an empty start: a peer that reads the whole file at its
    # start has counted the lines before G, so G alone would leave out what it costs.
    base = med("big.oxe.start.empty")
    M["big.oxe.openG"] = [o - base + g for o, g in zip(M["big.oxe.start.log"], M["big.oxe.G.log"])]
    for p in ("vim", "nvi"):
        M[f"big.{p}.openG.net"] = minus(f"big.{p}.G", f"big.{p}.start.empty")
    M["big.vim.edit.rss.mb"] = [x / 1024 for x in M["big.vim.edit.rss"]]


def stat(values, kind):
    if kind == "median":
        v = statistics.median(values)
        return v, f"{v:.2f} [{min(values):.2f}-{max(values):.2f}] n={len(values)}"
    v = pct(values, int(kind[1:]))
    return v, f"{v:.2f} (p50 {pct(values, 50):.2f}, p99 {pct(values, 99):.2f}) n={len(values)}" \
        if kind == "p99" else f"{v:.2f} n={len(values)}"


def report():
    derived()
    derived_large()
    rows, ratios = [], []
    for name, title, mine, label, theirs, kind in ROWS + ROWS_LARGE:
        if not M.get(mine) or not M.get(theirs):
            continue
        a, a_text = stat(M[mine], kind)
        b, b_text = stat(M[theirs], kind)
        ratio = a / b if b > 0 else float("inf")
        rows.append((title, a_text, f"{label} {b_text}", f"{ratio:.2f}x"))
        ratios.append((name, ratio))
    for name, title, unit, value in VALUES_LARGE:
        v = value()
        if v == v:  # not nan
            rows.append((title, f"{v:.2f} {unit}", "-", "-"))
            ratios.append((name, v))
    head = ("figure", "OXE", "peer", "ratio")
    widths = [max(len(r[i]) for r in rows + [head]) for i in range(4)]
    print("Times in ms: median [min-max] of n samples, or the percentile named; peers' start-up taken off.")
    print(" | ".join(h.ljust(w) for h, w in zip(head, widths)))
    print("-+-".join("-" * w for w in widths))
    for r in rows:
        print(" | ".join(c.ljust(w) for c, w in zip(r, widths)))
    print()
    if M.get("oxe.exit") and M.get("oxe.exit.nosave"):
        print(f"exit: the settings beyond the recent files cost {med('oxe.exit') - med('oxe.exit.nosave'):.2f} ms; "
              f"exit beyond the bare Qt teardown {med('oxe.exit') - med('qt.exit'):.2f} ms")
        print()
    if M.get("oxe.journal.bytes"):
        print(f"journal: {med('oxe.journal.bytes'):.1f} bytes a typed character; its check after a key "
              f"{med('oxe.journal.check_us'):.1f} us (median, full chunk), after the key's paint")
        print()
    for name, ratio in ratios:
        print(f"ratio {name} {ratio:.3f}")
    # Every sample, for pooling runs: a p99 of a thousand keys moves by several per cent between runs.
    with open(os.path.join(ARGS.work, "samples.json"), "w") as f:
        json.dump(M, f)


def main():
    global ARGS
    ap = argparse.ArgumentParser()
    ap.add_argument("build")
    ap.add_argument("work")
    ap.add_argument("--oxe", help="the editor (default BUILD_DIR/oxe)")
    ap.add_argument("--driver", help="its in-process driver (default BUILD_DIR/bench/compare_driver)")
    ap.add_argument("--rounds", type=int, default=5)
    ap.add_argument("--keys", type=int, default=200, help="samples of each keystroke case")
    ap.add_argument("--journal-keys", type=int, default=1000,
                    help="samples of each journal keystroke case, with the journal and without")
    ap.add_argument("--key-rounds", type=int, default=2, help="rounds the keystroke samples are spread over")
    ap.add_argument("--only", default="", help="jobs to run, by name without job_ (default all)")
    ARGS = ap.parse_args()
    os.makedirs(ARGS.work, exist_ok=True)
    P.update(oxe=ARGS.oxe or os.path.join(ARGS.build, "oxe"),
             driver=ARGS.driver or os.path.join(ARGS.build, "bench", "compare_driver"),
             qt=os.path.join(ARGS.build, "bench", "compare_qt_peer"),
             floor=os.path.join(ARGS.build, "bench", "compare_qt_floor"),
             probe=os.path.join(ARGS.build, "bench", "compare_probe"))
    files = os.path.join(ARGS.work, "files")
    subprocess.run([sys.executable, os.path.join(HERE, "compare_files.py"), files], check=True)
    for name in ("text", "text_lf", "text_utf8", "oneline", "lineends", "small", "chunk", "line", "utf8"):
        F[name] = os.path.join(files, name + ".txt")
    F["ini"] = os.path.join(ARGS.work, "oxe.ini")
    home = os.path.join(ARGS.work, "home")
    os.makedirs(home, exist_ok=True)
    ENV.update({k: v for k, v in os.environ.items() if k not in ("EXINIT", "VIMINIT", "NEXINIT")})
    ENV.update(HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
               XDG_STATE_HOME=os.path.join(ARGS.work, "state"), XDG_RUNTIME_DIR=os.path.join(ARGS.work, "run"))
    os.makedirs(ENV["XDG_RUNTIME_DIR"], mode=0o700, exist_ok=True)
    named = ARGS.only.split(",") if ARGS.only else []
    jobs = [j for j in JOBS + JOBS_ONLY if j.__name__[4:] in named or (not named and j in JOBS)]
    t0 = time.time()
    try:
        for rnd in range(ARGS.rounds):
            for j in jobs:
                j(rnd)
            print(f"round {rnd + 1} of {ARGS.rounds} done ({time.time() - t0:.0f} s)", file=sys.stderr)
    finally:
        # The large files and what was made of them (journals of the text among it) go at the end.
        for path in MADE:
            if os.path.exists(path):
                os.remove(path)
        if MADE:
            shutil.rmtree(ENV["XDG_STATE_HOME"], ignore_errors=True)
    report()


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""The side-by-side comparison of bench/compare (which builds the programs and starts this under
a virtual display). Every figure is sampled in rounds that alternate the programs, so a busy
machine weighs on all of them alike; the table shows medians with their spread, and one line
`ratio NAME VALUE` a ratio.

    compare.py BUILD_DIR WORK_DIR [--oxe PATH --driver PATH] [--rounds N] [--keys N] [--only JOB,...]

BUILD_DIR holds the probe and the bare Qt program; --oxe and --driver name the editor and its
in-process driver when they are not the ones of BUILD_DIR (another version's).

Adding a figure: write a job (a function of the round number that appends samples to M under
names of its own, `M["oxe.thing"].append(ms)`), list it in JOBS, and add a row to ROWS that names
the two sample lists to compare.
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


def driver(*args):
    r = subprocess.run([P["driver"]] + [str(a) for a in args], env=ENV, capture_output=True,
                       text=True, timeout=120)
    if r.returncode != 0:
        raise RuntimeError(f"driver {' '.join(map(str, args))}: {r.stderr.strip()}")
    for line in r.stdout.splitlines():
        if line.startswith("ms "):
            return [float(v) for v in line.split()[1:]]
    raise RuntimeError(f"driver {args[0]} printed no times")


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


def scratch(name):
    path = os.path.join(ARGS.work, name)
    shutil.copyfile(F["text"], path)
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
    """B4 save of the 1.3 MB text; the write floor beside it."""
    M["oxe.save"] += driver("save", scratch("save.txt"), 3)
    out = os.path.join(ARGS.work, "out_vim.txt")
    peer_runs("vim.save", vim(F["text"], "w! " + out))
    peer_runs("nvi.save", ["nex", "-s", F["text"]], nvi_script("save", "w! " + out))
    for _ in range(3):
        r = subprocess.run([P["probe"], "floor", F["text"], os.path.join(ARGS.work, "out_floor.txt")],
                           capture_output=True, text=True, check=True)
        vals = dict(line.split() for line in r.stdout.splitlines())
        M["floor.write"].append(float(vals["write"]))
        M["floor.fsync"].append(float(vals["fsync"]))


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


def stat(values, kind):
    if kind == "median":
        v = statistics.median(values)
        return v, f"{v:.2f} [{min(values):.2f}-{max(values):.2f}] n={len(values)}"
    v = pct(values, int(kind[1:]))
    return v, f"{v:.2f} (p50 {pct(values, 50):.2f}, p99 {pct(values, 99):.2f}) n={len(values)}" \
        if kind == "p99" else f"{v:.2f} n={len(values)}"


def report():
    derived()
    rows, ratios = [], []
    for name, title, mine, label, theirs, kind in ROWS:
        if not M.get(mine) or not M.get(theirs):
            continue
        a, a_text = stat(M[mine], kind)
        b, b_text = stat(M[theirs], kind)
        ratio = a / b if b > 0 else float("inf")
        rows.append((title, a_text, f"{label} {b_text}", f"{ratio:.2f}x"))
        ratios.append((name, ratio))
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
    jobs = [j for j in JOBS if not ARGS.only or j.__name__[4:] in ARGS.only.split(",")]
    t0 = time.time()
    for rnd in range(ARGS.rounds):
        for j in jobs:
            j(rnd)
        print(f"round {rnd + 1} of {ARGS.rounds} done ({time.time() - t0:.0f} s)", file=sys.stderr)
    report()


if __name__ == "__main__":
    main()

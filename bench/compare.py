#!/usr/bin/env python3
"""Turns the samples bench/run.sh collected into the markdown table of medians and ratios, and
checks the performance targets against the figures of this run (nothing here is a fixed result:
every PASS or MISS is computed from the medians just measured).

    compare.py META SAMPLES FACTS    (tab-separated files written by run.sh)
"""
import statistics
import sys
from dataclasses import dataclass, field

MIB = 1024 * 1024
SECTIONS = [
    ("stream", "Single stream: packing corpus.tar"),
    ("decode", "Decoding corpus.tar, one thread"),
    ("tree", "The corpus tree: packing and extracting"),
    ("memory", "Memory probes"),
]


@dataclass
class Row:
    """One command: what run.sh said about it and every sample it took.

    seconds/rss_kb hold one entry per successful run; failures counts the others (a non-zero
    exit or an output that did not verify), failed_how the last reason seen."""
    ident: str
    group: str
    kind: str
    in_bytes: int
    peer: str
    command: str
    seconds: list = field(default_factory=list)
    rss_kb: list = field(default_factory=list)
    out_bytes: int | None = None
    failures: int = 0
    failed_how: str = ""

    @property
    def ok(self):
        return self.failures == 0 and bool(self.seconds)

    @property
    def median(self):
        return statistics.median(self.seconds)

    @property
    def mbps(self):
        return self.in_bytes / self.median / 1e6

    @property
    def peak_rss_bytes(self):
        return max(self.rss_kb) * 1024


def read_tsv(path):
    with open(path, encoding="utf-8") as f:
        return [line.rstrip("\n").split("\t") for line in f if line.strip()]


def load(meta_path, samples_path, facts_path):
    rows = {}
    for ident, group, kind, in_bytes, peer, command in read_tsv(meta_path):
        rows[ident] = Row(ident, group, kind, int(in_bytes), peer, command)
    for ident, _round, secs, rss, out, rc in read_tsv(samples_path):
        row = rows[ident]
        if rc == "0":
            row.seconds.append(float(secs))
            row.rss_kb.append(int(rss))
        else:
            row.failures += 1
            row.failed_how = "output does not verify" if rc == "verify" else f"exit {rc}"
        if out != "-":
            row.out_bytes = int(out)
    facts, notes = {}, []
    for key, value in read_tsv(facts_path):
        if key == "note":
            notes.append(value)
        else:
            facts[key] = value
    return rows, facts, notes


class NotMeasured(Exception):
    """A target needs a command that was not run, or that failed."""

    def __init__(self, status, why):
        super().__init__(why)
        self.status = status
        self.why = why


def need(rows, ident):
    row = rows.get(ident)
    if row is None:
        raise NotMeasured("n/a", f"{ident} not run")
    if not row.ok:
        raise NotMeasured("FAIL", f"{ident}: {row.failed_how}")
    return row


def fastest_peer(rows, names):
    """The row among the '|'-separated names with the highest MB/s; a peer that was skipped
    (not installed) is left out, one that failed makes the comparison fail."""
    present = [p for p in names.split("|") if p in rows]
    if not present:
        raise NotMeasured("n/a", f"{names} not run")
    return max((need(rows, p) for p in present), key=lambda r: r.mbps)


def fmt_bytes(n):
    return "-" if n is None else f"{n:,}"


def table(rows):
    out = []
    header = ("| command | median s | min-max s | MB/s | peak RSS MiB | output bytes | % of input "
              "| peer | speed × peer | size × peer |")
    for group, title in SECTIONS:
        members = [r for r in rows.values() if r.group == group]
        if not members:
            continue
        out += [f"### {title}", "", header, "|" + "---|" * 10]
        for r in members:
            out.append(table_line(rows, r))
        out.append("")
    return out


def table_line(rows, r):
    if not r.ok:
        why = r.failed_how or "no sample"
        return f"| `{r.command}` | FAIL ({why}) | | | | {fmt_bytes(r.out_bytes)} | | | | |"
    pct = "-" if r.out_bytes is None else f"{100 * r.out_bytes / r.in_bytes:.1f}"
    peer_name, speed, size = "-", "-", "-"
    if r.peer != "-":
        try:
            p = fastest_peer(rows, r.peer)
            peer_name = p.ident
            if "|" in r.peer:
                peer_name += " (the faster of " + r.peer.replace("|", ", ") + ")"
            speed = f"{r.mbps / p.mbps:.2f}"
            if r.out_bytes is not None and p.out_bytes is not None:
                size = f"{r.out_bytes / p.out_bytes:.3f}"
        except NotMeasured as e:
            peer_name = f"({e.why.replace('|', ' or ')})"
    # A memory probe is there for its peak RSS; its MB/s would suggest a comparison it is not.
    mbps = "-" if r.group == "memory" else f"{r.mbps:.1f}"
    return (f"| `{r.command}` | {r.median:.3f} | {min(r.seconds):.3f}-{max(r.seconds):.3f} "
            f"| {mbps} | {r.peak_rss_bytes / MIB:.1f} | {fmt_bytes(r.out_bytes)} | {pct} "
            f"| {peer_name} | {speed} | {size} |")


# ---- targets -------------------------------------------------------------------------------
# Each target is (text, function computing the measured value, comparison, limit, unit).
# The functions raise NotMeasured when a figure they need is missing.

def speed_vs(a, b):
    return lambda rows: need(rows, a).mbps / fastest_peer(rows, b).mbps


def time_vs(a, b):
    return lambda rows: need(rows, a).median / need(rows, b).median


def size_vs(a, b):
    def value(rows):
        ra, rb = need(rows, a), need(rows, b)
        if ra.out_bytes is None or rb.out_bytes is None:
            raise NotMeasured("n/a", "no output size")
        return ra.out_bytes / rb.out_bytes
    return value


def rss_minus(a, b):
    return lambda rows: (need(rows, a).peak_rss_bytes - need(rows, b).peak_rss_bytes) / MIB


def largest_rss(idents, per_thread_of=1):
    def value(rows):
        measured = [rows[i] for i in idents if i in rows]
        if not measured:
            raise NotMeasured("n/a", "none run")
        return max(need(rows, r.ident).peak_rss_bytes for r in measured) / MIB / per_thread_of
    return value


def same_bytes(facts, key):
    def value(_rows):
        v = facts.get(f"same_bytes:{key}", "n/a")
        if v == "n/a":
            raise NotMeasured("n/a", "not both archives made")
        return 1.0 if v == "same" else 0.0
    return value


def targets(facts):
    cores = int(facts["nproc"])
    single = [f"lh{m}-{lvl}" for m in (5, 7) for lvl in ("fast", "default", "best")]
    parallel = ["lh5-default-jp0", "lh7-default-jp0", "tree-jp0"]
    scaling = round(0.8 * cores, 2)
    t = []
    for m in (5, 7):
        t.append((f"decode -lh{m}-: MB/s vs libdeflate-gunzip of the same tar",
                  speed_vs(f"t-lh{m}", "ldgunzip"), ">=", 1.2, "×"))
    t += [
        ("extract the tree, one thread: time of lzh x -jp1 / time of cp -r",
         time_vs("x-tree-jp1", "cp-r"), "<=", 1.3, "×"),
        ("for comparison, the same against cp -a, which restores modes and times as lzh x does",
         time_vs("x-tree-jp1", "cp-a"), "<=", 1.3, "×"),
        ("extract the tree: time of lzh x -jp0 / time of bsdtar -xf of the deflate zip",
         time_vs("x-tree-jp0", "bsdtar-x-zip"), "<", 1.0, "×"),
        ("default level -lh5-: size vs zlib with an 8 KiB window, level 6",
         size_vs("lh5-default", "zlib8k-6"), "<=", 0.97, "×"),
        ("default level -lh5-: MB/s vs libdeflate-gzip -6",
         speed_vs("lh5-default", "ldgzip-6"), ">=", 1.0, "×"),
        ("best level -lh5-: size vs zlib with an 8 KiB window, level 9",
         size_vs("lh5-best", "zlib8k-9"), "<=", 0.95, "×"),
        ("default level -lh7-: size vs libdeflate-gzip -6",
         size_vs("lh7-default", "ldgzip-6"), "<=", 0.95, "×"),
        ("default level -lh7-: MB/s vs libdeflate-gzip -6",
         speed_vs("lh7-default", "ldgzip-6"), ">=", 1.0, "×"),
        ("best level -lh7-: size vs libdeflate-gzip -12",
         size_vs("lh7-best", "ldgzip-12"), "<=", 0.90, "×"),
        ("best level -lh7-: MB/s vs libdeflate-gzip -12",
         speed_vs("lh7-best", "ldgzip-12"), ">=", 1.0, "×"),
        ("fast level -lh7-: MB/s vs libdeflate-gzip -1",
         speed_vs("lh7-fast", "ldgzip-1"), ">=", 1.0, "×"),
        ("fast level -lh7-: size vs libdeflate-gzip -1",
         size_vs("lh7-fast", "ldgzip-1"), "<=", 1.0, "×"),
        ("fast level -lh5-: MB/s vs libdeflate-gzip -6",
         speed_vs("lh5-fast", "ldgzip-6"), ">=", 2.0, "×"),
        (f"pack the tree: speed-up of -jp0 over -jp1 (0.8 × {cores} cores)",
         speed_vs("tree-jp0", "tree-jp1"), ">=", scaling, "×"),
    ]
    for m in (5, 7):
        t.append((f"one large file, default -lh{m}-: speed-up of -jp0 over -jp1 "
                  f"(0.8 × {cores} cores)",
                  speed_vs(f"lh{m}-default-jp0", f"lh{m}-default"), ">=", scaling, "×"))
    t.append(("for comparison, pigz -6: speed-up of all cores over -p 1",
              speed_vs("pigz-6", "pigz-6-p1"), ">=", scaling, "×"))
    for key in ("tar -lh5- default", "tar -lh7- default", "tree default"):
        t.append((f"same archive bytes with -jp1 and -jp0 ({key}; 1 = identical)",
                  same_bytes(facts, key), "==", 1.0, ""))
    t += [
        ("decode memory: peak RSS of lzh t -lh5- above lzh l of the same archive",
         rss_minus("t-lh5", "mem-l-lh5"), "<", 1.0, "MiB"),
        ("decode memory growth: lzh t -lh7- of the tar above its 4 MiB prefix",
         rss_minus("t-lh7", "mem-t-small-lh7"), "<", 1.0, "MiB"),
        ("encode memory growth: lzh a -o7 -jl9 of the tar above its 4 MiB prefix",
         rss_minus("lh7-best", "mem-a-small-lh7-best"), "<", 1.0, "MiB"),
        ("encode memory, one thread: largest peak RSS of the lzh a -jp1 runs",
         largest_rss(single + ["tree-jp1"]), "<", 64.0, "MiB"),
        (f"encode memory, all cores: largest peak RSS of the -jp0 runs / {cores} threads",
         largest_rss(parallel, cores), "<", 64.0, "MiB"),
    ]
    return t


COMPARE = {">=": lambda v, lim: v >= lim, "<=": lambda v, lim: v <= lim,
           "<": lambda v, lim: v < lim, "==": lambda v, lim: v == lim}


def target_table(rows, facts):
    """Every target with its figure; in the quick mode only those its few commands measure."""
    out = ["### Targets", "", "| target | measured | needed | result |", "|---|---|---|---|"]
    unmeasured = 0
    for text, value, op, limit, unit in targets(facts):
        try:
            v = value(rows)
            result = "PASS" if COMPARE[op](v, limit) else "MISS"
            measured = f"{v:.3f} {unit}".strip()
        except NotMeasured as e:
            result, measured = e.status, e.why.replace("|", " or ")
            if facts["quick"] == "1" and result == "n/a":
                unmeasured += 1
                continue
        out.append(f"| {text} | {measured} | {op} {limit:g} {unit} | {result} |".replace("  ", " "))
    if unmeasured:
        out += ["", f"{unmeasured} more targets need commands the quick mode does not run."]
    return out + [""]


def main(argv):
    if len(argv) != 4:
        sys.exit(__doc__)
    rows, facts, notes = load(*argv[1:])
    out = [
        "## Whole-tree and single-stream comparison",
        "",
        f"Machine: {facts['nproc']} cores (nproc), {facts['cpu']}, {facts['kernel']}; "
        f"tree {facts['commit']}; {facts['date']}; rounds: {facts['rounds']} (figures are medians); "
        f"load average (1, 5, 15 min) before / after: {facts.get('load', 'not recorded')}.",
        f"Corpus: {facts['corpus']} (corpus.tar {int(facts['tar_bytes']):,} bytes, "
        f"tree {int(facts['tree_bytes']):,} bytes). MB/s = 10^6 bytes of uncompressed data "
        f"per second; speed × peer > 1 means faster than the peer; size × peer < 1 means "
        f"smaller. Peak RSS is the largest of the rounds.",
        "",
    ]
    out += [f"Note: {n}" for n in notes] + ([""] if notes else [])
    out += table(rows)
    out += target_table(rows, facts)
    print("\n".join(out))


if __name__ == "__main__":
    main(sys.argv)

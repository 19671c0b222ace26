#!/usr/bin/env python3
"""Draws the size-vs-speed charts of a bench/run.sh run: one for packing corpus.tar, one for
unpacking it. Every command is a point (MB/s of uncompressed data across, output as a share of
the input up); our levels of one method are joined into a curve, so where a peer lies above
or left of the curve it is beaten on both counts.

    chart.py META SAMPLES FACTS OUTDIR    writes OUTDIR/pack.{svg,png}, OUTDIR/unpack.{svg,png}

Needs matplotlib (Debian: python3-matplotlib).
"""
import os
import sys

import matplotlib
import matplotlib.ticker

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402  (the back end must be chosen first)

from compare import load  # noqa: E402

LEVELS = ("fast", "default", "best")


def point_label(ident):
    return ident.replace("ldgzip", "libdeflate").replace("ldgunzip", "libdeflate-gunzip")


def pack_points(rows):
    """Single-stream packing on one thread: (label, MB/s, % of input) of every command."""
    return {r.ident: (r.mbps, 100 * r.out_bytes / r.in_bytes)
            for r in rows.values()
            if r.group == "stream" and r.ok and r.out_bytes is not None}


def unpack_points(rows, facts):
    points = {}
    for r in rows.values():
        packed = int(facts.get(f"packed_bytes:{r.ident}", 0))
        if r.group == "decode" and r.ok and packed > 0:
            points[r.ident] = (r.mbps, 100 * packed / r.in_bytes)
    return points


def draw(points, curves, title, path_stem, facts):
    fig, ax = plt.subplots(figsize=(8, 5.5))
    ours = {ident for curve in curves.values() for ident in curve}
    for name, idents in curves.items():
        present = [i for i in idents if i in points]
        if present:
            ax.plot([points[i][0] for i in present], [points[i][1] for i in present],
                    marker="o", linewidth=2, label=name)
            for i in present:
                ax.annotate(i, points[i], textcoords="offset points", xytext=(5, 4), fontsize=8)
    for ident, (mbps, pct) in sorted(points.items()):
        if ident in ours:
            continue
        ax.plot([mbps], [pct], marker="s", linestyle="none", color="0.35")
        ax.annotate(point_label(ident), (mbps, pct), textcoords="offset points", xytext=(5, -10),
                    fontsize=8, color="0.25")
    ax.set_xscale("log")
    ax.xaxis.set_major_formatter(matplotlib.ticker.ScalarFormatter())
    ax.xaxis.set_minor_formatter(matplotlib.ticker.ScalarFormatter())
    ax.tick_params(axis="x", which="minor", labelsize=7)
    ax.set_xlabel("MB/s of uncompressed data (log scale; right is faster)")
    ax.set_ylabel("compressed size, % of corpus.tar (lower is smaller)")
    ax.set_title(title, fontsize=11)
    ax.grid(True, which="both", alpha=0.3)
    ax.legend(loc="best", fontsize=9)
    fig.text(0.01, 0.01, f"{facts['nproc']} cores, {facts['cpu']}; {facts['date']}; "
             f"medians of {facts['rounds']}; load {facts.get('load', '?')}", fontsize=7,
             color="0.4")
    fig.tight_layout(rect=(0, 0.03, 1, 1))
    for ext in ("svg", "png"):
        fig.savefig(f"{path_stem}.{ext}", dpi=110)
    plt.close(fig)


def main(argv):
    if len(argv) != 5:
        sys.exit(__doc__)
    rows, facts, _notes = load(*argv[1:4])
    out = argv[4]
    os.makedirs(out, exist_ok=True)
    curves = {f"lzh -lh{m}- (levels 1, 5, 9)": [f"lh{m}-{lvl}" for lvl in LEVELS] for m in (5, 7)}
    packed = {k: v for k, v in pack_points(rows).items() if not k.endswith("-jp0")
              and k not in ("pigz-6",)}
    draw(packed, curves, "Packing corpus.tar on one thread: size against speed",
         os.path.join(out, "pack"), facts)
    draw(unpack_points(rows, facts), {"lzh t -jp1": ["t-lh5", "t-lh7"]},
         "Unpacking corpus.tar on one thread: size of what is read against speed",
         os.path.join(out, "unpack"), facts)


if __name__ == "__main__":
    main(sys.argv)

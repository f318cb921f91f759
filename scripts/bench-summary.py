#!/usr/bin/python3
"""Median and range, per row, of several runs of vantixcam-bench.

Usage: scripts/bench-summary.py RUN.json RUN.json ...

Prints two Markdown tables: figure, limit and ratio of every row as
"median (min-max)" with how many runs met each goal, then every detail of a
row the same way. Rows are matched by their stable key."""
import json
import statistics
import sys


def number(value):
    magnitude = abs(value)
    if magnitude >= 100 or value == int(value):
        return f"{value:.0f}"
    if magnitude >= 10:
        return f"{value:.1f}"
    if magnitude >= 1:
        return f"{value:.2f}"
    return f"{value:.3g}"


def spread(values, unit=""):
    values = [v for v in values if v is not None]
    if not values:
        return ""
    text = number(statistics.median(values))
    if len(values) > 1:
        text += f" ({number(min(values))}-{number(max(values))})"
    return f"{text} {unit}".rstrip()


def main(paths):
    runs = [json.load(open(path)) for path in paths]
    print(f"{len(runs)} runs:")
    for path, run in zip(paths, runs):
        machine = run["machine"]
        print(f"- {run['date']} ({path}): {machine['cores']} cores ({machine['cpu']}), "
              f"cpus {machine.get('allowed_cpus', '?')}, load average "
              f"{machine.get('load_before', '?')} before, {machine.get('load_after', '?')} after")
    keys = []
    for run in runs:
        for row in run["rows"]:
            if row["key"] not in keys:
                keys.append(row["key"])
    rows = {key: [r for run in runs for r in run["rows"] if r["key"] == key] for key in keys}

    print("\n| row | figure | limit (same run) | ratio | goals met (runs) |")
    print("|---|---|---|---|---|")
    for key in keys:
        measured = [r for r in rows[key] if "error" not in r]
        if not measured:
            print(f"| {rows[key][0]['title']} | not measured: {rows[key][0]['error']} | | | |")
            continue
        unit = measured[0]["unit"]
        goals = []
        for goal in measured[0].get("goals", []):
            met = sum(1 for r in measured for g in r["goals"] if g["goal"] == goal["goal"] and g["met"])
            goals.append(f"{goal['goal']}: {met}/{len(measured)}")
        print(f"| {measured[0]['title']} | {spread([r['figure'] for r in measured], unit)} | "
              f"{spread([r['limit'] for r in measured], unit)} | {spread([r['ratio'] for r in measured])} | "
              f"{'; '.join(goals)} |")

    print("\n| row | details: median (min-max) |")
    print("|---|---|")
    for key in keys:
        measured = [r for r in rows[key] if "error" not in r]
        if not measured:
            continue
        names = list(measured[0]["details"])
        parts = [f"{name} {spread([r['details'].get(name) for r in measured])}" for name in names]
        print(f"| {key} | {', '.join(parts)} |")


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    main(sys.argv[1:])

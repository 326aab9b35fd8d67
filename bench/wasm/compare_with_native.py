#!/usr/bin/env python3
"""The engine as WebAssembly under Node against the native engine (the
release build, on its best path: AVX2 where the processor has it), case by
case, both timed in the same run on the same processor.

Each round runs the native render benchmark (Google Benchmark, the engine
only, --repetitions repetitions) and then the Node benchmark (--repetitions
batches), pinned to one processor with taskset. Prints ns per sample, best
and median, and the ratio WebAssembly / native for each, per round and over
all rounds (the best of the bests, the median of the medians).

    bench/wasm/compare_with_native.py [--cpu N] [--rounds N] [--repetitions N] [--case TEXT]
"""
import argparse
import json
import os
import statistics
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def native_times(args):
    """{case: [seconds per sample, one per repetition]} from the native bench."""
    with tempfile.NamedTemporaryFile(suffix=".json") as out:
        subprocess.run(["taskset", "-c", str(args.cpu), args.native,
                        "--benchmark_filter=%s.*/engine$" % args.case,
                        "--benchmark_repetitions=%d" % args.repetitions, "--benchmark_min_time=0.1",
                        "--benchmark_out=" + out.name, "--benchmark_out_format=json"],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        report = json.load(open(out.name))
    times = {}
    for run in report["benchmarks"]:
        if run.get("run_type") != "iteration":
            continue
        name = run["name"].split("/")[0]
        times.setdefault(name, []).append(run["ns_per_sample"])
    return times


def wasm_times(args):
    """{case: (best, median)} in seconds per sample from the Node bench."""
    command = ["taskset", "-c", str(args.cpu), "node", "--no-experimental-fetch", args.wasm,
               "--runs=%d" % args.repetitions, "--calls=1000"]
    if args.case:
        command.append("--case=" + args.case)
    text = subprocess.run(command, check=True, capture_output=True, text=True).stdout
    times = {}
    for line in text.splitlines():
        fields = line.split()
        if line.startswith("best batch"):
            break
        if len(fields) == 5 and fields[0].startswith("Render_"):
            times[fields[0]] = (float(fields[1]) * 1e-9, float(fields[2]) * 1e-9)
    return times


def print_table(title, rows):
    print(title)
    print("%-24s %12s %12s %12s %12s %8s %8s" % ("case (ns per sample)", "native best", "native med", "wasm best",
                                                 "wasm med", "best", "median"))
    for case, (nb, nm, wb, wm) in rows.items():
        print("%-24s %12.3f %12.3f %12.3f %12.3f %7.2fx %7.2fx" % (case, nb * 1e9, nm * 1e9, wb * 1e9, wm * 1e9,
                                                                   wb / nb, wm / nm))
    print()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--cpu", type=int, default=2, help="the processor both run on (taskset -c)")
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--repetitions", type=int, default=9)
    parser.add_argument("--case", default="", help="only the cases whose name holds TEXT")
    parser.add_argument("--native", default=os.path.join(ROOT, "build/release/bench/tobrin_render_bench"))
    parser.add_argument("--wasm", default=os.path.join(ROOT, "build/wasm/bench/wasm/tobrin_render_bench_node.js"))
    args = parser.parse_args()
    for program in (args.native, args.wasm):
        if not os.path.exists(program):
            sys.exit("%s is missing: build it first (make build-tests; make bench-wasm builds the other)" % program)
    rounds = []
    for round_number in range(1, args.rounds + 1):
        native = native_times(args)
        wasm = wasm_times(args)
        rows = {case: (min(native[case]), statistics.median(native[case])) + wasm[case]
                for case in wasm if case in native}
        print_table("round %d:" % round_number, rows)
        rounds.append(rows)
    overall = {}
    for case in rounds[0]:
        values = [r[case] for r in rounds if case in r]
        overall[case] = (min(v[0] for v in values), statistics.median(v[1] for v in values),
                         min(v[2] for v in values), statistics.median(v[3] for v in values))
    print_table("over %d rounds (best of the bests, median of the medians):" % len(rounds), overall)


if __name__ == "__main__":
    main()

"""Benchmark of our forest against scikit-learn and ranger, run side by side.

For every dataset of the table (and every point of the synthetic scaling
series, and the wide texture bank of texture_bank.py) each implementation
trains and predicts in its own process, at each thread count asked for (ours:
the parallel module sylvaparallel with that many threads; ranger: num.threads;
scikit-learn: n_jobs), and our exact one-thread modules (sylvafit/sylvavote,
"ours-exact") besides, all interleaved run after run so that drift of the
shared machine hits all alike. Each process reports its own fit and predict
time, the peak memory of its training call above the resident size before
it, its OOB and test error, and the size of the trained model in memory and
on disk; /usr/bin/time -v adds the whole process's wall time and peak
memory. Medians over the runs go into one table (stdout,
results/table.md) with the ratios ours/peer at equal threads and our speed-up
against one thread, the raw runs into results/table_runs.csv, the scaling
series into results/scaling.csv, scaling_runs.csv and scaling.png, the
wide dataset into results/wide.md and wide_runs.csv; --only brain trains on
10^6 voxels of a brain volume (results/brain.md), --only volume predicts ten
copies of its voxels, about 10^7 cases (results/volume.md).

Run it through run.sh, which installs the peers and builds the modules.
"""
import argparse
import math
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
DATA = os.path.join(ROOT, "bench", "data")
PEERS = ("ours", "sklearn", "ranger")
EXACT = "ours-exact"
PACKED = "ours-packed"  # ours training straight to a packed forest and predicting with it
SERIES_IMPLEMENTATIONS = ("ours", EXACT, "ranger", "sklearn")

# name, file stem in bench/data, trees, mtry (0: floor(sqrt(p)))
TABLE = [
    ("letter", "mlbench_LetterRecognition", 500, 4),
    ("segment", "weka_segment", 500, 0),
    ("glass", "weka_glass", 500, 0),
    ("iris", "weka_iris", 500, 0),
    ("votes", "mlbench_HouseVotes84", 500, 0),
]
SCALING_TREES = 50
SCALING_N = [1000, 10000, 100000, 1000000]  # with p = 10
SCALING_P = [10, 30, 100, 300, 1000, 3000, 10000]  # with n = 10000
SCALING_TEST_CASES = 2000
VOLUME_TRAIN_CASES = 10000  # voxels that train the forest predicting whole volumes
VOLUME_COPIES = 10  # the brain volume's 1 015 808 voxels this many times over
VOLUME_TREES = 100
WIDE_TRAIN_CASES = 10000  # voxels of the texture bank
WIDE_TEST_CASES = 10000
WIDE_TREES = 500
RUN_TIMEOUT_S = 3600
FIELDS = ("fit_s", "predict_s", "fit_peak_mib", "process_s", "process_peak_mib",
          "oob_error", "test_error", "model_mib", "model_disk_mib", "packed_mib",
          "packed_binary_mib", "packed_zip_mib")


def label_of(impl, threads):
    """How tables name an implementation at a thread count, e.g. ranger/2t."""
    return impl if impl == EXACT else f"{impl}/{threads}t"


def implementations(threads, exact):
    """(implementation, threads) pairs of one run: every peer at every thread
    count, and our exact modules (one thread) when asked."""
    pairs = [(impl, t) for t in threads for impl in PEERS]
    return pairs + [(EXACT, 1)] if exact else pairs


def chosen_implementations(names, threads):
    """(implementation, threads) pairs of the comma-separated `names` (ours,
    ours-exact, ranger, sklearn): every one at every thread count, except our
    exact modules, which run on one thread only."""
    wanted = [name.strip() for name in names.split(",") if name.strip()]
    unknown = sorted(set(wanted) - set(SERIES_IMPLEMENTATIONS))
    if unknown:
        sys.exit(f"peers.py: unknown implementation(s) {', '.join(unknown)}; choose from "
                 f"{', '.join(SERIES_IMPLEMENTATIONS)}")
    pairs = [(impl, t) for t in threads for impl in wanted if impl != EXACT]
    return pairs + [(EXACT, 1)] if EXACT in wanted else pairs


def default_mtry(p):
    return max(1, int(math.floor(math.sqrt(p))))


def write_part(folder, part, x, y):
    np.ascontiguousarray(x, dtype="<f8").tofile(os.path.join(folder, f"x{part}.f64"))
    np.asarray(y, dtype="<i4").tofile(os.path.join(folder, f"y{part}.i32"))


def write_dataset(folder, x, y, xts, yts, nclass, cat):
    """Case-major float64 matrices, int32 labels 1..K, and meta.txt holding
    p, K, the case counts and the category count of every variable."""
    os.makedirs(folder, exist_ok=True)
    write_part(folder, "train", x, y)
    write_part(folder, "test", xts, yts)
    with open(os.path.join(folder, "meta.txt"), "w") as meta:
        meta.write(" ".join(str(v) for v in [x.shape[1], nclass, len(y), len(yts), *cat]) + "\n")


def prepare_table_dataset(stem, folder):
    import json
    info = json.load(open(os.path.join(DATA, stem + ".json")))
    table = np.loadtxt(os.path.join(DATA, stem + ".csv"), delimiter=",", skiprows=1)
    test_rows = np.loadtxt(os.path.join(DATA, stem + ".test.txt"), dtype=int) - 1
    is_test = np.zeros(len(table), dtype=bool)
    is_test[test_rows] = True
    x, y = table[:, :-1], table[:, -1].astype(int)
    write_dataset(folder, x[~is_test], y[~is_test], x[is_test], y[is_test], info["K"], info["cat"])
    return x.shape[1]


def read_nifti(path):
    """Voxels of a gzipped NIfTI-1 volume (int16, uint8 or float32), x fastest,
    and its dimensions; enough for the ITK example volumes."""
    import gzip
    raw = gzip.open(path).read()
    dims = np.frombuffer(raw, dtype="<i2", count=8, offset=40)
    datatype = int(np.frombuffer(raw, dtype="<i2", count=1, offset=70)[0])
    offset = int(np.frombuffer(raw, dtype="<f4", count=1, offset=108)[0])
    kinds = {2: "<u1", 4: "<i2", 16: "<f4"}
    shape = tuple(int(d) for d in dims[1:1 + dims[0]])
    count = int(np.prod(shape))
    voxels = np.frombuffer(raw, dtype=kinds[datatype], count=count, offset=offset)
    return voxels.reshape(shape[::-1]).astype(float), shape


def box_mean(volume, radius):
    """Mean over the (2 radius + 1)^3 box around each voxel (edges repeated)."""
    padded = np.pad(volume, radius, mode="edge")
    total = np.zeros_like(volume)
    size = 2 * radius + 1
    for dz in range(size):
        for dy in range(size):
            for dx in range(size):
                total += padded[dz:dz + volume.shape[0], dy:dy + volume.shape[1],
                                dx:dx + volume.shape[2]]
    return total / size ** 3


def brain_voxels():
    """The voxels of the ITK examples' T1 head volume (128 x 128 x 62), each a
    case with 7 features (intensity, its 3^3 and 5^3 box means, the gradient
    magnitude, and the voxel's three coordinates), labelled by the volume's
    preliminary k-means segmentation (classes 0..6 as 1..7)."""
    source = os.path.join(ROOT, "data", "itk-examples")
    t1, _ = read_nifti(os.path.join(source, "KmeansTest_T1UCharRaw.nii.gz"))
    labels, _ = read_nifti(os.path.join(source, "KmeansTest_T1KmeansPrelimSegmentation.nii.gz"))
    gz, gy, gx = np.gradient(t1)
    z, y, x = np.meshgrid(*(np.arange(n, dtype=float) for n in t1.shape), indexing="ij")
    features = np.stack([t1, box_mean(t1, 1), box_mean(t1, 2), np.sqrt(gx**2 + gy**2 + gz**2),
                         x, y, z], axis=-1).reshape(-1, 7)
    return features, labels.reshape(-1).astype(int) + 1


def prepare_brain(folder, train_cases=1000000, seed=20261216):
    """The brain volume's voxels: a random `train_cases` voxels train, the
    others test."""
    features, classes = brain_voxels()
    order = np.random.default_rng(seed).permutation(len(classes))
    train, test = order[:train_cases], order[train_cases:]
    write_dataset(folder, features[train], classes[train], features[test], classes[test],
                  int(classes.max()), [1] * 7)


def prepare_volume(folder, train_cases=VOLUME_TRAIN_CASES, copies=VOLUME_COPIES,
                   seed=20261216):
    """A random `train_cases` voxels of the brain volume train; every voxel
    of the volume, `copies` times over (about 10^7 cases for 10 copies), is
    predicted."""
    features, classes = brain_voxels()
    train = np.random.default_rng(seed).permutation(len(classes))[:train_cases]
    write_dataset(folder, features[train], classes[train], np.tile(features, (copies, 1)),
                  np.tile(classes, copies), int(classes.max()), [1] * 7)


def run_voxels(args, work, mexdir, name, title, ntree, prepare, banner):
    """One run of each implementation of --brain-peers at every thread count
    on the voxel dataset `prepare` writes: its table into results/<name>.md,
    the runs into results/<name>_runs.csv."""
    folder = os.path.join(work, name)
    prepare(folder)
    raw = []
    print(f"{name}: {banner}", file=sys.stderr, flush=True)
    pairs = [(impl, t) for t in args.threads for impl in args.brain_peers.split(",")]
    medians = run_interleaved(name, folder, ntree, 2, 1, 1, pairs, mexdir, raw)
    text = format_table([(title, medians)], 1)
    print(text)
    with open(os.path.join(args.out, f"{name}.md"), "w") as out:
        out.write(text + "\n")
    write_raw(os.path.join(args.out, f"{name}_runs.csv"), raw)


def run_brain(args, work, mexdir):
    """500 trees on 10^6 voxels of a brain volume: fit time and peak memory of
    ours against the peers."""
    run_voxels(args, work, mexdir, "brain", "brain 10^6 voxels", args.brain_trees, prepare_brain,
               f"{args.brain_trees} trees, 10^6 voxels, 7 features")


def run_volume(args, work, mexdir):
    """Prediction of about 10^7 voxels (ten copies of the brain volume) by a
    forest of 10^4 of its voxels: predict time of ours against the peers."""
    run_voxels(args, work, mexdir, "volume", "volume 10^7 voxels", args.volume_trees,
               prepare_volume, f"{args.volume_trees} trees on {VOLUME_TRAIN_CASES} voxels, "
               f"{VOLUME_COPIES} copies of the brain volume predicted")


def prepare_wide(folder, seed=20261216):
    """The texture bank of the brain volume (texture_bank.py): 951 features
    of 10^4 training and 10^4 test voxels inside the head, five tissue
    classes. Returns the number of features."""
    import texture_bank
    source = os.path.join(ROOT, "data", "itk-examples")
    t1, _ = read_nifti(os.path.join(source, "KmeansTest_T1UCharRaw.nii.gz"))
    labels, _ = read_nifti(os.path.join(source, "KmeansTest_T1KmeansPrelimSegmentation.nii.gz"))
    x, y, xts, yts, names = texture_bank.sample(t1, labels, WIDE_TRAIN_CASES, WIDE_TEST_CASES,
                                                seed)
    write_dataset(folder, x, y, xts, yts, int(max(y.max(), yts.max())), [1] * x.shape[1])
    with open(os.path.join(folder, "features.txt"), "w") as out:
        out.write("\n".join(names) + "\n")
    return x.shape[1]


def run_wide(args, work, mexdir):
    """The texture bank, a real wide dataset: fit and predict time, memory,
    OOB and test error of each implementation asked for."""
    folder = os.path.join(work, "wide")
    print("wide: computing the texture bank", file=sys.stderr, flush=True)
    p = prepare_wide(folder)
    mtry = default_mtry(p)
    label = f"texture bank p={p}"
    print(f"{label}: {args.wide_trees} trees, mtry {mtry}", file=sys.stderr, flush=True)
    raw = []
    medians = run_interleaved(label, folder, args.wide_trees, mtry, 1, args.wide_runs,
                              chosen_implementations(args.peers, args.threads), mexdir, raw)
    text = format_table([(label, medians)], args.wide_runs)
    print(text)
    with open(os.path.join(args.out, "wide.md"), "w") as out:
        out.write(text + "\n")
    write_raw(os.path.join(args.out, "wide_runs.csv"), raw)


def prepare_synthetic(n, p, folder, seed=20261215):
    """Two classes decided by five of the p uniform variables, with noise."""
    rng = np.random.default_rng(seed + 7919 * n + p)
    total = n + SCALING_TEST_CASES
    x = rng.random((total, p))
    score = x[:, 0] + x[:, 1] - x[:, 2] * x[:, 3] + 0.5 * x[:, 4 % p] + 0.3 * rng.standard_normal(total)
    y = np.where(score > 1.0, 2, 1)
    write_dataset(folder, x[:n], y[:n], x[n:], y[n:], 2, [1] * p)


def command(impl, threads, mexdir, folder, ntree, mtry, nodesize):
    settings = [str(ntree), str(mtry), str(nodesize)]
    if impl in ("ours", PACKED, EXACT):
        extra = [] if impl == EXACT else [str(threads)] + (["pack"] if impl == PACKED else [])
        return ["octave-cli", "--no-gui", "--norc", "-q", os.path.join(HERE, "fit_ours.m"),
                mexdir, folder, *settings, *extra]
    if impl == "sklearn":
        return ["/usr/bin/python3", os.path.join(HERE, "fit_sklearn.py"), folder, *settings,
                str(threads)]
    return ["Rscript", "--vanilla", os.path.join(HERE, "fit_ranger.R"), folder, *settings,
            str(threads)]


def run_once(cmd):
    """Runs one benchmark process under /usr/bin/time -v; returns its figures."""
    timed = ["/usr/bin/time", "-v", *cmd]
    try:
        done = subprocess.run(timed, capture_output=True, text=True, timeout=RUN_TIMEOUT_S)
    except subprocess.TimeoutExpired:
        return {"error": f"timed out after {RUN_TIMEOUT_S} s"}
    found = re.search(r"^RESULT (.*)$", done.stdout, re.M)
    if done.returncode != 0 or not found:
        tail = (done.stdout + done.stderr).strip().splitlines()[-8:]
        return {"error": " | ".join(tail)}
    result = {k: float(v) for k, v in (item.split("=") for item in found.group(1).split())}
    wall = re.search(r"Elapsed \(wall clock\) time \(h:mm:ss or m:ss\): (\S+)", done.stderr).group(1)
    seconds = 0.0
    for part in wall.split(":"):
        seconds = seconds * 60 + float(part)
    result["process_s"] = seconds
    rss = re.search(r"Maximum resident set size \(kbytes\): (\d+)", done.stderr).group(1)
    result["process_peak_mib"] = int(rss) / 1024
    return result


def run_interleaved(label, folder, ntree, mtry, nodesize, runs, pairs, mexdir, raw):
    """Runs every (implementation, threads) pair `runs` times, rotating the
    order per run; returns the median of each figure per label."""
    collected = {label_of(*pair): [] for pair in pairs}
    for run in range(runs):
        order = pairs[run % len(pairs):] + pairs[:run % len(pairs)]
        for impl, threads in order:
            name = label_of(impl, threads)
            result = run_once(command(impl, threads, mexdir, folder, ntree, mtry, nodesize))
            if "error" in result:
                print(f"  {label} {name} run {run + 1}: FAILED {result['error']}", file=sys.stderr)
                continue
            collected[name].append(result)
            raw.append((label, name, run + 1, result))
            print(f"  {label} {name} run {run + 1}: fit {result['fit_s']:.3f} s, "
                  f"predict {result['predict_s']:.4f} s, fit peak {result['fit_peak_mib']:.0f} MiB",
                  file=sys.stderr, flush=True)
    return {name: {f: statistics.median(r.get(f, float("nan")) for r in results) for f in FIELDS}
            for name, results in collected.items() if results}


def ratio(a, b):
    return a / b if b > 0 else float("nan")


def thread_counts(rows):
    """The thread counts present in the rows, ascending."""
    counts = set()
    for _label, medians in rows:
        for name in medians:
            if name.endswith("t") and "/" in name:
                counts.add(int(name.rsplit("/", 1)[1][:-1]))
    return sorted(counts)


def format_table(rows, runs):
    lines = [f"Median of {runs} interleaved runs; fit and predict time inside the process, "
             "fit peak = peak resident memory of the training call above the resident size "
             "before it; process = whole process under /usr/bin/time -v; model = the trained "
             "forest in memory and saved (ours: save -v7 of the forest arrays; ranger: "
             "object.size and saveRDS; scikit-learn: tree arrays and pickle).", "",
             "| dataset | implementation | fit s | predict s | fit peak MiB | process s | "
             "process peak MiB | OOB error | test error | model MiB | model on disk MiB |",
             "|---|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|"]
    for label, medians in rows:
        for name in sorted(medians):
            m = medians[name]
            lines.append(f"| {label} | {name} | {m['fit_s']:.3f} | {m['predict_s']:.4f} | "
                         f"{m['fit_peak_mib']:.1f} | {m['process_s']:.2f} | "
                         f"{m['process_peak_mib']:.0f} | {100 * m['oob_error']:.2f} % | "
                         f"{100 * m['test_error']:.2f} % | {m['model_mib']:.2f} | "
                         f"{m['model_disk_mib']:.2f} |")
    lines += ["", "Ratios ours / peer at equal threads (below 1: ours is faster or smaller):", "",
              "| dataset | threads | fit / sklearn | fit / ranger | predict / sklearn | "
              "predict / ranger | fit peak / sklearn | fit peak / ranger | model / sklearn | "
              "model / ranger |",
              "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|"]
    for label, medians in rows:
        for t in thread_counts(rows):
            o = medians.get(f"ours/{t}t")
            if o is None:
                continue
            cells = []
            for field in ("fit_s", "predict_s", "fit_peak_mib", "model_mib"):
                for peer in ("sklearn", "ranger"):
                    m = medians.get(f"{peer}/{t}t")
                    cells.append(f"{ratio(o[field], m[field]):.2f}" if m else "n/a")
            lines.append(f"| {label} | {t} | " + " | ".join(cells) + " |")
    packed = [(label, name, m) for label, medians in rows for name, m in sorted(medians.items())
              if not math.isnan(m["packed_mib"])]
    if packed:
        lines += ["", "Our forest packed for prediction (sylvaparallel \"pack\", forest_compact; "
                  "it predicts exactly as the forest, checked in every run), against ranger's "
                  "model in memory (object.size) and saved (saveRDS, compressed):", "",
                  "| dataset | implementation | packed MiB | save -binary MiB | "
                  "save -binary -zip MiB | / ranger in memory | -binary / saveRDS | "
                  "-zip / saveRDS |", "|---|---|---:|---:|---:|---:|---:|---:|"]
        for label, name, m in packed:
            r = dict(rows)[label].get(re.sub(r"^ours(-packed)?", "ranger", name))
            cells = [f"{ratio(m[a], r[b]):.2f}" if r else "n/a"
                     for a, b in (("packed_mib", "model_mib"),
                                  ("packed_binary_mib", "model_disk_mib"),
                                  ("packed_zip_mib", "model_disk_mib"))]
            lines.append(f"| {label} | {name} | {m['packed_mib']:.2f} | "
                         f"{m['packed_binary_mib']:.2f} | {m['packed_zip_mib']:.2f} | "
                         + " | ".join(cells) + " |")
    counts = thread_counts(rows)
    if len(counts) > 1:
        lines += ["", f"Speed-up of the fit, 1 thread / {counts[-1]} threads:", "",
                  "| dataset | ours | sklearn | ranger |", "|---|---:|---:|---:|"]
        for label, medians in rows:
            cells = []
            for peer in PEERS:
                one, many = medians.get(f"{peer}/1t"), medians.get(f"{peer}/{counts[-1]}t")
                cells.append(f"{ratio(one['fit_s'], many['fit_s']):.2f}" if one and many else "n/a")
            lines.append(f"| {label} | " + " | ".join(cells) + " |")
    return "\n".join(lines)


def write_raw(path, raw):
    with open(path, "w") as out:
        out.write("case,implementation,run," + ",".join(FIELDS) + "\n")
        for label, impl, run, result in raw:
            out.write(f"{label},{impl},{run}," +
                      ",".join(f"{result.get(f, float('nan')):.6g}" for f in FIELDS) + "\n")


def run_table(args, work, mexdir):
    rows, raw = [], []
    names = args.datasets.split(",") if args.datasets else [t[0] for t in TABLE]
    for name, stem, ntree, mtry in TABLE:
        if name not in names:
            continue
        folder = os.path.join(work, name)
        p = prepare_table_dataset(stem, folder)
        ntree = args.ntree or ntree
        mtry = mtry or default_mtry(p)
        print(f"{name}: {ntree} trees, mtry {mtry}", file=sys.stderr, flush=True)
        rows.append((name, run_interleaved(name, folder, ntree, mtry, 1, args.runs,
                                           implementations(args.threads, not args.no_exact),
                                           mexdir, raw)))
    text = format_table(rows, args.runs)
    print(text)
    with open(os.path.join(args.out, "table.md"), "w") as out:
        out.write(text + "\n")
    write_raw(os.path.join(args.out, "table_runs.csv"), raw)


def table_from_runs(paths, out):
    """The table again from saved runs (table_runs.csv files of several
    sessions of the harness), medians over all of them."""
    collected = {}
    for path in paths:
        for line in list(open(path))[1:]:
            label, impl, _run, *values = line.strip().split(",")
            collected.setdefault(label, {}).setdefault(impl, []).append(
                dict(zip(FIELDS, map(float, values))))  # older files lack the model sizes
    order = [name for name, *_ in TABLE]
    rows = [(label, {impl: {f: statistics.median(r.get(f, float("nan")) for r in results)
                            for f in FIELDS}
                     for impl, results in impls.items()})
            for label, impls in sorted(collected.items(),
                                       key=lambda item: (order + [item[0]]).index(item[0]))]
    runs = min(len(results) for impls in collected.values() for results in impls.values())
    text = format_table(rows, runs)
    print(text)
    with open(os.path.join(out, "table.md"), "w") as table:
        table.write(text + "\n")
    with open(os.path.join(out, "table_runs.csv"), "w") as merged:
        merged.write("case,implementation,run," + ",".join(FIELDS) + "\n")
        for label, impls in collected.items():
            for impl, results in impls.items():
                for run, r in enumerate(results, 1):
                    merged.write(f"{label},{impl},{run}," +
                                 ",".join(f"{r.get(f, float('nan')):.6g}" for f in FIELDS) + "\n")


def scaling_points(series, max_n, max_p):
    """(series, n, p) of the synthetic series asked for: n = 10^3 ... max_n at
    p = 10, and p = 10 ... max_p at n = 10^4."""
    points = []
    if series in ("n", "both"):
        points += [("n", n, 10) for n in SCALING_N + [10 ** 7] if n <= max_n]
    if series in ("p", "both"):
        points += [("p", 10000, p) for p in SCALING_P if p <= max_p]
    return points


def run_scaling(args, work, mexdir):
    points = scaling_points(args.series, args.max_n, args.max_p)
    pairs = chosen_implementations(args.peers, args.threads)
    raw = []
    csv_path = os.path.join(args.out, "scaling.csv")
    with open(csv_path, "w") as out:
        out.write("series,n,p,implementation,fit_s,predict_s,fit_peak_mib,model_mib\n")
    measured = {}  # (n, p) -> medians; the point n = 10^4, p = 10 belongs to both series
    for series, n, p in points:
        if (n, p) not in measured:
            folder = os.path.join(work, f"synthetic_{n}_{p}")
            prepare_synthetic(n, p, folder)
            label = f"synthetic n={n} p={p}"
            print(f"{label}: {args.scaling_trees} trees, mtry {default_mtry(p)}", file=sys.stderr,
                  flush=True)
            measured[(n, p)] = run_interleaved(label, folder, args.scaling_trees,
                                               default_mtry(p), 1, args.scaling_runs, pairs,
                                               mexdir, raw)
            shutil.rmtree(folder)
        # Written point by point: a long series that stops keeps what it measured.
        with open(csv_path, "a") as out:
            for impl, m in measured[(n, p)].items():
                out.write(f"{series},{n},{p},{impl},{m['fit_s']:.6g},{m['predict_s']:.6g},"
                          f"{m['fit_peak_mib']:.6g},{m['model_mib']:.6g}\n")
        write_raw(os.path.join(args.out, "scaling_runs.csv"), raw)
    draw_scaling(csv_path, os.path.join(args.out, "scaling.png"))


def draw_scaling(csv_path, png_path):
    """Fit time against n (p = 10) and against p (n = 10^4), log-log, with gnuplot."""
    rows = [line.strip().split(",") for line in open(csv_path)][1:]
    folder = tempfile.mkdtemp()
    plots = {"n": [], "p": []}
    names = sorted({r[3] for r in rows})
    for series in plots:
        for number, impl in enumerate(names, 1):
            points = sorted((int(r[1] if series == "n" else r[2]), float(r[4]))
                            for r in rows if r[0] == series and r[3] == impl)
            if not points:
                continue
            path = os.path.join(folder, f"{series}_{number}.dat")  # names hold slashes
            with open(path, "w") as out:
                out.writelines(f"{a} {b}\n" for a, b in points)
            # One colour and marker per implementation in both panels.
            plots[series].append(f"'{path}' using 1:2 with linespoints lw 2 lc {number} "
                                 f"pt {number} title '{impl}'")
    if not plots["n"] and not plots["p"]:
        return
    script = ["set terminal pngcairo size 1200,500 font 'Sans,10'", f"set output '{png_path}'",
              "set multiplot layout 1,2 title 'Fit time (synthetic data, 2 classes; t = threads)'",
              "set logscale xy", "set format x '10^{%T}'", "set grid", "set key top left box opaque",
              "set ylabel 'fit time (s)'"]
    if plots["n"]:
        script += ["set xlabel 'training cases n (p = 10)'", "plot " + ", ".join(plots["n"])]
    if plots["p"]:
        script += ["set xlabel 'variables p (n = 10000)'", "plot " + ", ".join(plots["p"])]
    script.append("unset multiplot")
    subprocess.run(["gnuplot"], input="\n".join(script), text=True, check=True)
    shutil.rmtree(folder)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--mexdir", help="folder of the built modules (sylvafit, sylvavote, "
                                         "sylvaparallel)")
    parser.add_argument("--threads", default=f"1,{os.cpu_count()}",
                        help="comma-separated thread counts (default: 1 and every core)")
    parser.add_argument("--no-exact", action="store_true",
                        help="leave out our exact one-thread modules from the table (the "
                             "series and the wide dataset take --peers)")
    parser.add_argument("--scaling-trees", type=int, default=SCALING_TREES)
    parser.add_argument("--out", default=os.path.join(HERE, "results"))
    parser.add_argument("--runs", type=int, default=3, help="runs per implementation (table)")
    parser.add_argument("--scaling-runs", type=int, default=3)
    parser.add_argument("--only", choices=("table", "scaling", "brain", "wide", "volume"))
    parser.add_argument("--series", choices=("n", "p", "both"), default="both",
                        help="which scaling series to run (default: both)")
    parser.add_argument("--peers", default=",".join(SERIES_IMPLEMENTATIONS),
                        help="comma-separated implementations of the scaling series and the "
                             "wide dataset (default: all of " +
                             ", ".join(SERIES_IMPLEMENTATIONS) + ")")
    parser.add_argument("--brain-trees", type=int, default=500)
    parser.add_argument("--brain-peers", default="ours,ranger,sklearn",
                        help="implementations of the brain and volume runs (" + PACKED +
                             ": ours training straight to a packed forest)")
    parser.add_argument("--volume-trees", type=int, default=VOLUME_TREES)
    parser.add_argument("--wide-trees", type=int, default=WIDE_TREES)
    parser.add_argument("--wide-runs", type=int, default=1,
                        help="runs per implementation (wide dataset)")
    parser.add_argument("--datasets", help="comma-separated subset of the table")
    parser.add_argument("--ntree", type=int, help="override the table's tree counts")
    parser.add_argument("--max-n", type=int, default=max(SCALING_N))
    parser.add_argument("--max-p", type=int, default=max(SCALING_P))
    parser.add_argument("--table-from", nargs="+", metavar="CSV",
                        help="rebuild the table from saved table_runs.csv files, run nothing")
    args = parser.parse_args()
    args.threads = sorted({int(t) for t in args.threads.split(",")})
    os.makedirs(args.out, exist_ok=True)
    if args.table_from:
        table_from_runs(args.table_from, args.out)
        return
    work = tempfile.mkdtemp(prefix="sylva_peers_")
    try:
        if args.only in (None, "table"):
            run_table(args, work, args.mexdir)
        if args.only in (None, "scaling"):
            run_scaling(args, work, args.mexdir)
        if args.only in (None, "wide"):
            run_wide(args, work, args.mexdir)
        if args.only == "brain":
            run_brain(args, work, args.mexdir)
        if args.only == "volume":
            run_volume(args, work, args.mexdir)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()

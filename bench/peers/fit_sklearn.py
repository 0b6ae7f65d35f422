"""One benchmark run of scikit-learn's RandomForestClassifier (THREADS jobs,
default 1; bootstrap of n cases, fully grown trees, OOB score) on a prepared
dataset folder (see peers.py). Prints one RESULT line like the other peers;
the model's size in memory is the node and value arrays of its trees, on
disk the pickle of the fitted model.

    /usr/bin/python3 bench/peers/fit_sklearn.py DATADIR NTREE MTRY NODESIZE [THREADS]
"""
import pickle
import re
import sys
import time

import numpy as np
from sklearn.ensemble import RandomForestClassifier


def status_kib(key):
    with open("/proc/self/status") as status:
        return int(re.search(key + r":\s+(\d+)", status.read()).group(1))


def reset_peak():
    with open("/proc/self/clear_refs", "w") as refs:
        refs.write("5")


def read_part(folder, part, p):
    x = np.fromfile(f"{folder}/x{part}.f64", dtype="<f8").reshape(-1, p)
    y = np.fromfile(f"{folder}/y{part}.i32", dtype="<i4")
    return x, y


def main():
    folder, ntree, mtry, nodesize = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
    threads = int(sys.argv[5]) if len(sys.argv) > 5 else 1
    meta = open(f"{folder}/meta.txt").read().split()
    p = int(meta[0])
    x, y = read_part(folder, "train", p)
    xts, yts = read_part(folder, "test", p)
    # Categorical codes stay numbers: scikit-learn has no unordered splits.
    model = RandomForestClassifier(n_estimators=ntree, max_features=mtry, bootstrap=True,
                                   oob_score=True, n_jobs=threads, min_samples_leaf=nodesize,
                                   max_depth=None, random_state=None)
    before = status_kib("VmRSS")
    reset_peak()
    start = time.perf_counter()
    model.fit(x, y)
    fit_s = time.perf_counter() - start
    fit_peak_mib = (status_kib("VmHWM") - before) / 1024
    start = time.perf_counter()
    predicted = model.predict(xts)
    predict_s = time.perf_counter() - start
    model_bytes = 0
    for tree in model.estimators_:
        state = tree.tree_.__getstate__()
        model_bytes += state["nodes"].nbytes + state["values"].nbytes
    model_disk_bytes = len(pickle.dumps(model))
    print(f"RESULT fit_s={fit_s:.6f} predict_s={predict_s:.6f} fit_peak_mib={fit_peak_mib:.1f} "
          f"oob_error={1.0 - model.oob_score_:.6f} test_error={np.mean(predicted != yts):.6f} "
          f"model_mib={model_bytes / 2**20:.3f} model_disk_mib={model_disk_bytes / 2**20:.3f}")


if __name__ == "__main__":
    main()

"""One benchmark run of scikit-learn's RandomForestClassifier (one job,
bootstrap of n cases, fully grown trees, OOB score) on a prepared dataset
folder (see peers.py). Prints one RESULT line like the other peers.

    /usr/bin/python3 bench/peers/fit_sklearn.py DATADIR NTREE MTRY NODESIZE
"""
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
    meta = open(f"{folder}/meta.txt").read().split()
    p = int(meta[0])
    x, y = read_part(folder, "train", p)
    xts, yts = read_part(folder, "test", p)
    # Categorical codes stay numbers: scikit-learn has no unordered splits.
    model = RandomForestClassifier(n_estimators=ntree, max_features=mtry, bootstrap=True,
                                   oob_score=True, n_jobs=1, min_samples_leaf=nodesize,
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
    print(f"RESULT fit_s={fit_s:.6f} predict_s={predict_s:.6f} fit_peak_mib={fit_peak_mib:.1f} "
          f"oob_error={1.0 - model.oob_score_:.6f} test_error={np.mean(predicted != yts):.6f}")


if __name__ == "__main__":
    main()

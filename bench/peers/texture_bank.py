"""A wide dataset from a real image: a texture bank of the brain volume of the
ITK examples, the kind of feature set that radiomics and voxel classification
feed a forest with.

Every case is a voxel of the T1 head volume (128 x 128 x 62, intensities
0..255) inside the head, labelled by the volume's preliminary k-means
segmentation. Its features, all computed on the whole volume with edges
repeated (mode "nearest") and then read at the voxel, are:

- Gaussian scale space, at sigma = 0.5, 1, 1.5, 2, 3, 4 voxels: the smoothed
  intensity, its three first derivatives and their magnitude, its six second
  derivatives, the Laplacian and the three eigenvalues of the Hessian
  (15 a scale, 90);
- differences of Gaussians of consecutive scales (5);
- local statistics over 15 neighbourhoods (cube, ball and in-plane square of
  radius 1 to 5): of the intensity its mean, standard deviation, skewness,
  minimum, maximum and range (90), of the gradient magnitude at sigma = 1 its
  mean, standard deviation and maximum (45);
- patches: the raw intensities of the 7^3 neighbourhood (343), the sigma = 1
  smoothed intensities and the sigma = 1 gradient magnitudes of the 5^3
  neighbourhood (125 each), and the sigma = 2 smoothed intensities of the
  5^3 neighbourhood taken every second voxel (125);
- the voxel's three coordinates (3).

That is 951 features. The two classes the segmentation puts outside the head
(its label 1, the air around it, and label 0, 126 voxels) are left out, so the
five tissue classes (labels 2..6) remain, as 1..5.
"""
import numpy as np
from scipy import ndimage

SCALES = (0.5, 1.0, 1.5, 2.0, 3.0, 4.0)
RADII = (1, 2, 3, 4, 5)
PATCH_RADIUS = 3
SMALL_PATCH_RADIUS = 2
GRADIENT_SIGMA = 1.0
COARSE_SIGMA = 2.0
COARSE_STEP = 2
OUTSIDE_LABELS = (0, 1)
EDGES = "nearest"

# Axis orders of the derivatives, arrays being (z, y, x).
FIRST = {"z": (1, 0, 0), "y": (0, 1, 0), "x": (0, 0, 1)}
SECOND = {"zz": (2, 0, 0), "yy": (0, 2, 0), "xx": (0, 0, 2),
          "zy": (1, 1, 0), "zx": (1, 0, 1), "yx": (0, 1, 1)}


def neighbourhoods():
    """(name, footprint) of the local-statistics neighbourhoods: a cube, a
    ball and an in-plane (x, y) square of each radius."""
    shapes = []
    for r in RADII:
        offsets = np.arange(-r, r + 1)
        dz, dy, dx = np.meshgrid(offsets, offsets, offsets, indexing="ij")
        shapes.append((f"cube{r}", np.ones((2 * r + 1,) * 3, dtype=bool)))
        shapes.append((f"ball{r}", dz ** 2 + dy ** 2 + dx ** 2 <= r * r))
        shapes.append((f"square{r}", np.ones((1, 2 * r + 1, 2 * r + 1), dtype=bool)))
    return shapes


def local_mean(volume, footprint):
    if footprint.all():  # boxes are separable
        return ndimage.uniform_filter(volume, size=footprint.shape, mode=EDGES)
    weights = footprint / footprint.sum()
    return ndimage.correlate(volume, weights, mode=EDGES)


def patch(volume, points, radius, step=1):
    """Values of `volume` at every offset of a (2 radius + 1)^3 patch around
    each point, `step` voxels apart, edges repeated."""
    z, y, x = points
    offsets = range(-radius * step, radius * step + 1, step)
    columns, names = [], []
    upper = np.array(volume.shape) - 1
    for dz in offsets:
        for dy in offsets:
            for dx in offsets:
                columns.append(volume[np.clip(z + dz, 0, upper[0]), np.clip(y + dy, 0, upper[1]),
                                      np.clip(x + dx, 0, upper[2])])
                names.append(f"{dz:+d},{dy:+d},{dx:+d}")
    return columns, names


def features(volume, points):
    """The texture bank at the voxels `points` (z, y, x index arrays):
    a (points, 951) matrix and the name of every column."""
    columns, names = [], []

    def add(values, name):
        columns.append(values[points] if values.shape == volume.shape else values)
        names.append(name)

    smoothed = {}
    for sigma in SCALES:
        g = ndimage.gaussian_filter(volume, sigma, mode=EDGES)
        smoothed[sigma] = g
        add(g, f"gauss{sigma}")
        first = {axis: ndimage.gaussian_filter(volume, sigma, order=o, mode=EDGES)[points]
                 for axis, o in FIRST.items()}
        for axis, values in first.items():
            add(values, f"d{axis}@{sigma}")
        add(np.sqrt(sum(v ** 2 for v in first.values())), f"gradmag@{sigma}")
        second = {axes: ndimage.gaussian_filter(volume, sigma, order=o, mode=EDGES)[points]
                  for axes, o in SECOND.items()}
        for axes, values in second.items():
            add(values, f"d{axes}@{sigma}")
        add(second["zz"] + second["yy"] + second["xx"], f"laplacian@{sigma}")
        hessian = np.stack([np.stack([second["zz"], second["zy"], second["zx"]], -1),
                            np.stack([second["zy"], second["yy"], second["yx"]], -1),
                            np.stack([second["zx"], second["yx"], second["xx"]], -1)], -2)
        for k, values in enumerate(np.linalg.eigvalsh(hessian).T):
            add(values, f"hessian_eig{k}@{sigma}")
    for fine, coarse in zip(SCALES, SCALES[1:]):
        add(smoothed[fine] - smoothed[coarse], f"dog{fine}-{coarse}")

    gradient = ndimage.gaussian_gradient_magnitude(volume, GRADIENT_SIGMA, mode=EDGES)
    for shape, footprint in neighbourhoods():
        mean = local_mean(volume, footprint)[points]
        second_moment = local_mean(volume ** 2, footprint)[points]
        third_moment = local_mean(volume ** 3, footprint)[points]
        variance = np.maximum(second_moment - mean ** 2, 0.0)
        std = np.sqrt(variance)
        third_central = third_moment - 3 * mean * second_moment + 2 * mean ** 3
        skewness = np.divide(third_central, std ** 3, out=np.zeros_like(std), where=std > 1e-6)
        low = ndimage.minimum_filter(volume, footprint=footprint, mode=EDGES)[points]
        high = ndimage.maximum_filter(volume, footprint=footprint, mode=EDGES)[points]
        for values, stat in ((mean, "mean"), (std, "std"), (skewness, "skew"), (low, "min"),
                             (high, "max"), (high - low, "range")):
            add(values, f"{stat}_{shape}")
        gmean = local_mean(gradient, footprint)[points]
        gvariance = np.maximum(local_mean(gradient ** 2, footprint)[points] - gmean ** 2, 0.0)
        ghigh = ndimage.maximum_filter(gradient, footprint=footprint, mode=EDGES)[points]
        for values, stat in ((gmean, "mean"), (np.sqrt(gvariance), "std"), (ghigh, "max")):
            add(values, f"gradmag_{stat}_{shape}")

    for source, radius, step, prefix in ((volume, PATCH_RADIUS, 1, "raw"),
                                         (smoothed[GRADIENT_SIGMA], SMALL_PATCH_RADIUS, 1, "gauss1"),
                                         (gradient, SMALL_PATCH_RADIUS, 1, "gradmag1"),
                                         (smoothed[COARSE_SIGMA], SMALL_PATCH_RADIUS, COARSE_STEP,
                                          "gauss2")):
        values, offsets = patch(source, points, radius, step)
        columns += values
        names += [f"{prefix}[{o}]" for o in offsets]

    for axis, coordinate in zip("zyx", points):
        add(coordinate.astype(float), axis)
    return np.stack(columns, axis=1), names


def sample(volume, labels, train_cases, test_cases, seed):
    """Features and labels 1..5 of `train_cases` + `test_cases` voxels drawn
    without replacement from those inside the head; returns
    (x_train, y_train, x_test, y_test, names)."""
    inside = np.flatnonzero(~np.isin(labels, OUTSIDE_LABELS))
    chosen = np.random.default_rng(seed).choice(inside, train_cases + test_cases, replace=False)
    points = np.unravel_index(chosen, volume.shape)
    x, names = features(volume, points)
    tissue = np.unique(labels.reshape(-1)[inside])
    y = np.searchsorted(tissue, labels.reshape(-1)[chosen]) + 1
    return x[:train_cases], y[:train_cases], x[train_cases:], y[train_cases:], names

## End-to-end test of sylva_segment on small synthetic files in three
## formats: a library of four subjects (NRRD images, NIfTI label maps, given
## as list files), each a whole-voxel shift of one two-label anatomy with its
## own gain, gamma and noise, and a target (compressed NIfTI with a rotated
## direction) shifted once more. The segmentation must come back on the
## target's grid, be written there with the target's geometry, reach Dice
## floors for both labels that a misplaced box, a lost alignment or a wrong
## paste cannot reach, and report every step; the temporary work folder must
## be gone afterwards. A failing atlasprep must raise an error.
##
## Usage: octave-cli --eval "exit (segment_test (ATLASPREP))"

function status = segment_test (atlasprep)
  folder = tempname ();
  mkdir (folder);
  cleanup = onCleanup (@() remove_folder (folder));
  dims = [40 36 20];
  geometry = struct ("spacing", [1.5 1.5 2.5], "origin", [5 -3 10],
                     "direction", [0 -1 0; 1 0 0; 0 0 1]);
  shifts = [2 -1 0; -1 2 1; 0 0 0; 1 1 -1];
  randn ("state", 5);
  images = cell (1, 4);
  labelmaps = cell (1, 4);
  for s = 1:4
    [image, labels] = anatomy (dims, shifts(s, :), 0.8 + 0.1 * s, 0.9 + 0.05 * s);
    images{s} = fullfile (folder, sprintf ("subject%d.nrrd", s));
    labelmaps{s} = fullfile (folder, sprintf ("subject%d_labels.nii", s));
    image_write (images{s}, image, geometry);
    image_write (labelmaps{s}, labels, geometry);
  endfor
  sylva_write_list (fullfile (folder, "images.txt"), images);
  sylva_write_list (fullfile (folder, "labels.txt"), labelmaps);
  [target_image, truth] = anatomy (dims, [1 0 -1], 1.2, 1.1);
  target = fullfile (folder, "target.nii.gz");
  image_write (target, target_image, geometry);
  output = fullfile (folder, "segmentation.nii.gz");

  [seg, model, timings, details] = sylva_segment (
      target, fullfile (folder, "images.txt"), fullfile (folder, "labels.txt"),
      "atlasprep", atlasprep, "select", 3, "samples", 3000, "forest", {"ntree", 20},
      "output", output, "verbose", false);
  dice = dice_score (double (seg), truth, [2 3]);
  majority_dice = dice_score (double (details.majority), truth, [2 3]);
  printf ("Dice forest %s, majority vote %s\n", mat2str (dice, 3), mat2str (majority_dice, 3));
  [written, written_info] = image_read (output);
  steps = {"target grid", "SubSel", "alignment", "Bounding + Extract", "features", "forest_train", ...
           "forest_predict + Fill", "majority vote"};

  status = 0;
  status += test_check (isequal (size (seg), dims) && strcmp (class (seg), "uint8"),
                        "segmentation on the target's grid, as uint8");
  status += test_check (all (ismember (unique (seg), [0 2 3])), "only the labels and 0");
  status += test_check (isequal (details.labels, [2 3]), "labels found in the label maps");
  status += test_check (all (dice > 0.9), "forest Dice above 0.9 for both labels");
  status += test_check (all (majority_dice > 0.9), "majority vote Dice above 0.9 (aligned)");
  status += test_check (isequal (written, seg), "written segmentation equals the result");
  status += test_check (max (abs ([written_info.spacing - geometry.spacing, ...
                                   written_info.origin - geometry.origin, ...
                                   written_info.direction(:)' - geometry.direction(:)'])) < 1e-6,
                        "written with the target's geometry");
  status += test_check (numel (unique (details.selected)) == 3
                        && all (ismember (details.selected, 1:4)), "three subjects chosen");
  status += test_check (isequal ({timings.step}, steps) && all ([timings.seconds] >= 0),
                        "every step timed");
  status += test_check (isempty (details.work_dir), "temporary work folder reported removed");
  status += test_check (model.ntree == 20 && numel (details.training_subjects) == 4
                        && details.training_voxels <= 4 * 3000,
                        "forest options and samples passed on, one more training subject");
  again = sylva_segment (target, fullfile (folder, "images.txt"), fullfile (folder, "labels.txt"),
                         "atlasprep", atlasprep, "select", 3, "samples", 3000,
                         "forest", {"ntree", 20}, "verbose", false);
  status += test_check (isequal (again, seg), "the same seed gives the same labels");
  ## The default search of 2 voxels along the 1.5 mm axes (3 mm) reaches 1
  ## voxel along the 2.5 mm axis, and the patch of 1 voxel (1.5 mm) none:
  ## given so per axis, the fusion features and so the forest are the same.
  [~, per_axis] = sylva_segment (target, images, labelmaps, "atlasprep", atlasprep, "select", 3,
                            "samples", 3000, "forest", {"ntree", 20}, "search", [2 2 1],
                            "patch", [1 1 0], "verbose", false);
  status += test_check (isequal (per_axis, model), "fusion radii scaled along the thick axis");
  try
    sylva_segment (target, images, labelmaps, "atlasprep", atlasprep, "search", [1 1],
                   "verbose", false);
    status += test_check (false, "a search radius for 2 of 3 axes is refused");
  catch err
    status += test_check (strcmp (err.identifier, "sylva_segment:badOption"),
                          "a search radius for 2 of 3 axes is refused");
  end_try_catch
  status += flat_library_test (folder, atlasprep);
  status += other_grid_test (folder, atlasprep, target, truth, geometry, dims);
  try
    sylva_segment (target, images, labelmaps, "atlasprep", fullfile (folder, "no_atlasprep"),
                   "verbose", false);
    status += test_check (false, "a missing atlasprep raises an error");
  catch err
    status += test_check (strcmp (err.identifier, "sylva:atlasprepFailed"),
                          sprintf ("a missing atlasprep raises sylva:atlasprepFailed (%s)",
                                   err.identifier));
  end_try_catch
  status = double (status > 0);
endfunction

## A 2-D library (PNG images, NRRD label maps) of slices of the anatomy
## and a 2-D target, where subjects are chosen without atlasprep SubSel.
function status = flat_library_test (folder, atlasprep)
  dims = [40 36 20];
  images = cell (1, 4);
  labelmaps = cell (1, 4);
  shifts = [2 -1 0; -1 2 0; 0 1 0; 1 -2 0];
  for s = 1:4
    [image, labels] = anatomy (dims, shifts(s, :), 0.8 + 0.1 * s, 0.9 + 0.05 * s);
    images{s} = fullfile (folder, sprintf ("flat%d.png", s));
    labelmaps{s} = fullfile (folder, sprintf ("flat%d_labels.nrrd", s));
    image_write (images{s}, uint8 (image(:, :, 10)));
    image_write (labelmaps{s}, labels(:, :, 10));
  endfor
  [target_image, truth] = anatomy (dims, [1 0 0], 1.2, 1.1);
  target = fullfile (folder, "flat_target.png");
  image_write (target, uint8 (target_image(:, :, 10)));
  [seg, ~, timings, details] = sylva_segment (target, images, labelmaps, "atlasprep", atlasprep,
                                              "select", 3, "samples", 2000,
                                              "forest", {"ntree", 20}, "verbose", false);
  dice = dice_score (double (seg), truth(:, :, 10), [2 3]);
  printf ("2-D library: Dice forest %s\n", mat2str (dice, 3));
  status = test_check (isequal (size (seg), dims(1:2)) && all (dice > 0.85),
                       "a 2-D library segments a 2-D target on its grid");
  status += test_check (numel (details.selected) == 3 && strcmp (timings(2).step, "SubSel"),
                        "subjects chosen for a 2-D target");
endfunction

## Subjects stored on other grids than the target's: axis i reversed (its
## direction negated, the origin at the far end) and two more voxels before
## the first along axis j. Resampled onto the target's grid they are the
## anatomy again, so the forest must reach the floor of aligned subjects.
function status = other_grid_test (folder, atlasprep, target, truth, geometry, dims)
  shifts = [2 -1 0; -1 2 1; 0 0 0; 1 1 -1];
  other = geometry;
  other.direction(:, 1) = -geometry.direction(:, 1);
  other.origin = geometry.origin(:) ...
                 + (dims(1) - 1) * geometry.spacing(1) * geometry.direction(:, 1) ...
                 - 2 * geometry.spacing(2) * geometry.direction(:, 2);
  images = cell (1, 4);
  labelmaps = cell (1, 4);
  for s = 1:4
    [image, labels] = anatomy (dims, shifts(s, :), 0.8 + 0.1 * s, 0.9 + 0.05 * s);
    image = image(end:-1:1, [1 1 1:end], :);
    labels = labels(end:-1:1, [1 1 1:end], :);
    image(:, 1:2, :) = 0;
    labels(:, 1:2, :) = 0;
    images{s} = fullfile (folder, sprintf ("other%d.nii", s));
    labelmaps{s} = fullfile (folder, sprintf ("other%d_labels.nii", s));
    image_write (images{s}, image, other);
    image_write (labelmaps{s}, labels, other);
  endfor
  [seg, ~, ~, details] = sylva_segment (target, images, labelmaps, "atlasprep", atlasprep,
                                        "select", 3, "samples", 3000,
                                        "forest", {"ntree", 20}, "verbose", false);
  dice = dice_score (double (seg), truth, [2 3]);
  printf ("subjects on another grid: Dice forest %s\n", mat2str (dice, 3));
  status = test_check (isequal (size (seg), dims) && all (dice > 0.9),
                       "subjects on another grid are resampled onto the target's");
endfunction

## An ellipsoid (label 2) around a smaller one (label 3) on a dark
## background, moved by SHIFT voxels, with intensities changed by a GAIN and
## a GAMMA and a little noise.
function [image, labels] = anatomy (dims, shift, gain, gamma)
  [i, j, k] = ndgrid (1:dims(1), 1:dims(2), 1:dims(3));
  i -= shift(1);
  j -= shift(2);
  k -= shift(3);
  outer = ((i - 20) / 12) .^ 2 + ((j - 18) / 10) .^ 2 + ((k - 10) / 6) .^ 2 < 1;
  inner = ((i - 22) / 6) .^ 2 + ((j - 17) / 5) .^ 2 + ((k - 10) / 3) .^ 2 < 1;
  labels = uint8 (2 * outer + inner);
  base = 10 + 90 * outer + 60 * inner;
  image = single (200 * gain * (base / 200) .^ gamma + randn (dims));
endfunction

## Smoke test of the segmentation demo on a small setting: it must finish,
## write its report and pictures, and segment the target's brain tissues
## with Dice scores above floors that a broken step cannot reach: one label
## predicted over the whole crop scores at most about 0.23 for that label
## and 0 for the others, a prediction pasted at the wrong place far less;
## the small setting itself scores about 0.83 for the thin dark tissue
## (label 4) and 0.88 to 0.92 for the other two, about 0.66, 0.82 and 0.88
## without its patch-fusion features. The forest must beat the majority
## vote of the same two subjects, which scores about 0.5.
##
## Usage: octave-cli --eval "exit (demo_smoke_test (ATLASPREP, DATA_DIR, OUT_DIR))"

function status = demo_smoke_test (atlasprep, data_dir, out_dir)
  label_floor = 0.7;
  mean_floor = 0.8;
  if (exist (out_dir, "dir"))
    remove_folder (out_dir);
  endif
  result = sylva_segmentation_demo ("atlasprep", atlasprep, "data_dir", data_dir,
                                    "out_dir", out_dir, "subjects", 4, "select", 2,
                                    "samples", 1500, "ntree", 15);
  report = fileread (fullfile (out_dir, "report.txt"));
  pictures_written = all (cellfun (@(f) exist (f, "file") == 2, result.pictures));
  printf ("Dice %s, mean %.3f; majority vote %s, mean %.3f\n", mat2str (result.dice, 3),
          result.mean_dice, mat2str (result.majority_dice, 3), result.majority_mean_dice);
  status = 0;
  status += test_check (numel (result.dice) == 3, "three tissue labels scored");
  status += test_check (all (result.dice > label_floor),
                   sprintf ("every Dice above %.2f", label_floor));
  status += test_check (result.mean_dice > mean_floor,
                   sprintf ("mean Dice above %.2f", mean_floor));
  status += test_check (numel (result.majority_dice) == 3
                        && result.mean_dice > result.majority_mean_dice,
                        "the forest beats the majority vote on the mean");
  status += test_check (! isempty (strfind (report, "Dice against the hidden labels"))
                        && ! isempty (strfind (report, "majority vote")), "report written");
  status += test_check (! isempty (strfind (report, "OOB error")), "OOB error reported");
  status += test_check (result.oob_error >= 0 && result.oob_error < 0.3, "OOB error plausible");
  status += test_check (numel (result.pictures) == 4 && pictures_written, "four pictures written");
  status = double (status > 0);
endfunction

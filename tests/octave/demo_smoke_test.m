## Smoke test of the segmentation demo on a small setting: it must finish,
## write its report and pictures, and segment the target's brain tissues
## with a mean Dice score above a floor that a broken step cannot reach
## (labels scattered at random score about 0.2, an empty prediction 0).
##
## Usage: octave-cli --eval "exit (demo_smoke_test (ATLASPREP, DATA_DIR, OUT_DIR))"

function status = demo_smoke_test (atlasprep, data_dir, out_dir)
  dice_floor = 0.7;
  if (exist (out_dir, "dir"))
    confirm_recursive_rmdir (false, "local");
    rmdir (out_dir, "s");
  endif
  result = sylva_segmentation_demo ("atlasprep", atlasprep, "data_dir", data_dir,
                                    "out_dir", out_dir, "subjects", 4, "select", 2,
                                    "samples", 1500, "ntree", 15);
  report = fileread (fullfile (out_dir, "report.txt"));
  checks = {numel (result.dice) == 3, "three tissue labels scored";
            all (result.dice > dice_floor), sprintf("every Dice above %.2f", dice_floor);
            ! isempty (strfind (report, "Dice against the hidden labels")), "report written";
            ! isempty (strfind (report, "OOB error")), "OOB error reported";
            result.oob_error >= 0 && result.oob_error < 0.3, "OOB error plausible";
            all (cellfun (@(f) exist (f, "file") == 2, result.pictures)), "pictures written";
            numel (result.pictures) == 3, "three pictures"};
  status = 0;
  for k = 1:rows (checks)
    if (! checks{k, 1})
      printf ("FAILED: %s\n", checks{k, 2});
      status = 1;
    endif
  endfor
endfunction

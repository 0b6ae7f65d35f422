## Checks image_write and image_read against atlasprep, which reads and
## writes through ITK's own reader and writer: a volume with a rotated
## direction, anisotropic spacing and an offset origin is written by Octave
## as NIfTI, cropped by `atlasprep Extract` into a NRRD file (ITK reads it,
## crops, writes float voxels), and read back. The crop must hold the same
## voxels, keep spacing and direction, and have its origin at the physical
## position of the region's first voxel.
##
## Usage: octave-cli --eval "exit (image_itk_test (ATLASPREP))"

function status = image_itk_test (atlasprep)
  folder = tempname ();
  mkdir (folder);
  cleanup = onCleanup (@() remove_folder (folder));
  vol = int16 (reshape (0:(6 * 5 * 4 - 1), 6, 5, 4));
  info = struct ("spacing", [2 1.5 3], "origin", [10 -20 5],
                 "direction", [0 1 0; -1 0 0; 0 0 1]);
  source = fullfile (folder, "source.nii.gz");
  crop = fullfile (folder, "crop.nrrd");
  image_write (source, vol, info);
  region = fullfile (folder, "region.txt");
  sylva_write_region (region, [1 2 1], [3 2 2]);
  pairs = fullfile (folder, "pairs.txt");
  sylva_write_list (pairs, {source, crop});
  [code, output] = system (sprintf ("'%s' Extract 3 '%s' '%s' 2>&1", atlasprep, pairs, region));
  if (code != 0 || ! exist (crop, "file"))
    printf ("FAILED: atlasprep Extract (status %d): %s\n", code, output);
    status = 1;
    return;
  endif
  [got, got_info] = image_read (crop);
  start = [1 2 1];
  expected_origin = info.origin(:) + info.direction * (start(:) .* info.spacing(:));
  status = 0;
  status += test_check (strcmp (class (got), "single"), "atlasprep writes float voxels");
  status += test_check (isequal (double (got), double (vol(2:4, 3:4, 2:3))), "crop voxels");
  status += test_check (max (abs (got_info.spacing - info.spacing)) < 1e-9, "spacing");
  status += test_check (max (abs (got_info.direction(:) - info.direction(:))) < 1e-9, "direction");
  status += test_check (max (abs (got_info.origin(:) - expected_origin)) < 1e-6,
                   sprintf ("origin %s, expected %s", mat2str (got_info.origin),
                            mat2str (expected_origin')));
  status = double (status > 0);
endfunction

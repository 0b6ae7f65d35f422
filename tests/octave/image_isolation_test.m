## Checks that image_read and image_write keep ITK's faults out of Octave:
## a DICOM file on which ITK's GDCM reader aborts gives an error with the
## identifier sylva_imageio:cannotRead and this session reads on, and so
## does one whose header makes GDCM allocate 4 GiB; writes cut
## short by a file-size limit (in formats whose ITK writers report success
## on a short write) raise sylva_imageio:cannotWrite and leave no file; a
## truncated file beyond the eight header-checked families is refused, and
## so are a header whose spacing or origin is not finite or whose spacing
## is 0, one claiming more voxels than the file could hold compressed, and
## one whose dimension length the MINC library cannot determine.
##
## Usage: octave-cli --eval "exit (image_isolation_test (INST_DIR, OCTAVE_CLI, DATA_DIR))"

function status = image_isolation_test (inst_dir, octave_cli, data_dir)
  folder = tempname ();
  mkdir (folder);
  cleanup = onCleanup (@() remove_folder (folder));
  status = 0;

  id = "";
  try
    image_read (fullfile (data_dir, "gdcm_abort.dcm"));
  catch err
    id = err.identifier;
    status += test_check (! isempty (strfind (err.message, "did not finish")), err.message);
  end_try_catch
  status += test_check (strcmp (id, "sylva_imageio:cannotRead"), "the aborting reader's error");
  whole = image_read (fullfile (data_dir, "slice.dcm"));
  status += test_check (isequal (whole, reshape (int16 (0:255), 16, 16)), "a read after the abort");

  ## A DICOM file whose (deflated) pixel data claims almost 4 GiB: GDCM would
  ## allocate and zero that much; the reading process may map what the file
  ## needs plus a margin, so the read fails there. Builds with a sanitizer
  ## (run with ASAN_OPTIONS set) have no such cap: there GDCM's warning about
  ## the missing data refuses the file, or the reader runs out of its time
  ## while it zeroes the 4 GiB.
  huge = fullfile (data_dir, "deflated_4gib_element.dcm");
  refusals = "Not enough memory|[Ii]ncomplete";
  if (! isempty (getenv ("ASAN_OPTIONS")))
    refusals = [refusals "|ran out of time"];
  endif
  id = "";
  try
    image_read (huge);
  catch err
    id = err.identifier;
    status += test_check (! isempty (regexp (err.message, refusals, "once")), err.message);
  end_try_catch
  status += test_check (strcmp (id, "sylva_imageio:cannotRead"), "a header claiming 4 GiB");

  ## 64^3 int16 voxels (512 KiB) under a limit of 100 KiB per file.
  for name = {"out.gipl", "out.spr", "out.h5", "out.mnc", "out.mrc", "out.nii"}
    file = fullfile (folder, name{1});
    code = sprintf (["addpath ('%s'); try image_write ('%s', reshape (int16 (1:64^3), 64, 64, 64));", ...
                     " disp ('written'); catch err; disp (err.identifier); end"], inst_dir, file);
    [~, output] = system (sprintf ("ulimit -f 100; '%s' --norc --no-history --quiet --eval \"%s\" 2>&1",
                                   octave_cli, code));
    status += test_check (! isempty (strfind (output, "sylva_imageio:cannotWrite")),
                          sprintf ("%s under a file-size limit: %s", name{1}, output));
    status += test_check (! exist (file, "file"), sprintf ("%s left behind", name{1}));
  endfor

  for name = {"cut.gipl", "cut.mrc"}
    file = fullfile (folder, name{1});
    image_write (file, reshape (int16 (1:512), 8, 8, 8));
    bytes = fileread (file);
    fid = fopen (file, "w");  fwrite (fid, bytes(1:end-10));  fclose (fid);
    id = "";
    try
      image_read (file);
    catch err
      id = err.identifier;
    end_try_catch
    status += test_check (strcmp (id, "sylva_imageio:cannotRead"), [name{1} " cut short"]);
  endfor

  ## Headers whose spacing or origin ITK reads as not finite, or a spacing
  ## of 0: the tool refuses them, and so must image_read (it returned them
  ## as they were).
  image_write (fullfile (folder, "gipl.gipl"), reshape (int16 (1:120), 6, 5, 4));
  image_write (fullfile (folder, "origin.spr"), reshape (single (1:120), 6, 5, 4));
  gipl = fileread (fullfile (folder, "gipl.gipl"));
  gipl(19:22) = char ([255 128 0 0]);  # the third spacing, a big-endian float: -inf
  write_bytes (fullfile (folder, "spacing.gipl"), gipl);
  gipl(19:22) = char ([0 0 0 0]);
  write_bytes (fullfile (folder, "zero.gipl"), gipl);
  header = regexprep (fileread (fullfile (folder, "origin.spr")), "origin:[^\n]*",
                      "origin: 0 nan 1e30");
  write_bytes (fullfile (folder, "origin.spr"), header);
  ## A 13 KB HDF5 file claiming 4 GB of voxels is refused before HDF5's
  ## reader allocates and zeroes them, as the tool refuses it. A MINC file
  ## whose dimension length MINC's library cannot determine: ITK's reader
  ## went on with a length it never set, which read as 0, as billions or as
  ## a length that fits, from process to process.
  cases = {fullfile(folder, "spacing.gipl"), "not a finite number", "spacing.gipl";
           fullfile(folder, "zero.gipl"), "spacing is 0", "zero.gipl";
           fullfile(folder, "origin.spr"), "not a finite number", "origin.spr";
           fullfile(data_dir, "hdf5_4gb_claim.h5"), "more than any compression", ...
           "an HDF5 file claiming 4 GB";
           fullfile(data_dir, "minc_unknown_length.mnc"), "header damaged", ...
           "a MINC file of unknown length"};
  for k = 1:rows (cases)
    message = "";
    try
      image_read (cases{k, 1});
    catch err
      message = err.message;
    end_try_catch
    status += test_check (! isempty (strfind (message, cases{k, 2})),
                          sprintf ("%s: %s", cases{k, 3}, message));
  endfor
  status = double (status > 0);
endfunction

function write_bytes (file, bytes)
  fid = fopen (file, "w");
  fwrite (fid, bytes);
  fclose (fid);
endfunction

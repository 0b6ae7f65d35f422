## Private helper of the sylva package: the voxel counts of a NIfTI-1 file.
##
## DIMS = nifti_dims (FILENAME) reads the header of a .nii or .nii.gz file
## and returns the sizes of its spatial axes (1 x 3; 1 for missing axes).
## Only the header is interpreted; the voxels are read by atlasprep.

function dims = nifti_dims (filename)
  header_bytes = 348;
  dim_offset = 40;
  path = filename;
  if (numel (filename) > 3 && strcmp (filename(end-2:end), ".gz"))
    unpacked = tempname ();
    mkdir (unpacked);
    cleanup = onCleanup (@() remove_folder (unpacked));
    path = gunzip (filename, unpacked){1};
  endif
  fid = fopen (path, "r", "ieee-le");
  if (fid < 0)
    error ("sylva:badNifti", "cannot open the NIfTI file '%s'", filename);
  endif
  header = fread (fid, header_bytes, "uint8=>uint8");
  fclose (fid);
  if (numel (header) != header_bytes)
    error ("sylva:badNifti", "'%s' is too short for a NIfTI-1 header", filename);
  endif
  ## The first field is the header size, 348, in the file's byte order.
  if (typecast (header(1:4), "int32") != header_bytes)
    header(dim_offset+1:dim_offset+16) = ...
        reshape (flipud (reshape (header(dim_offset+1:dim_offset+16), 2, 8)), [], 1);
  endif
  dim = double (typecast (header(dim_offset+1:dim_offset+16), "int16"));
  if (dim(1) < 1 || dim(1) > 7 || any (dim(2:dim(1)+1) < 1))
    error ("sylva:badNifti", "'%s' has no valid NIfTI-1 dimensions", filename);
  endif
  dims = ones (1, 3);
  count = min (dim(1), 3);
  dims(1:count) = dim(2:count+1);
endfunction

function remove_folder (folder)
  confirm_recursive_rmdir (false, "local");
  rmdir (folder, "s");
endfunction

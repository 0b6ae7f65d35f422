## -*- texinfo -*-
## @deftypefn  {} {} mha_write (@var{filename}, @var{vol})
## @deftypefnx {} {} mha_write (@var{filename}, @var{vol}, @var{info})
## Write the array @var{vol} as an uncompressed MetaImage file.
##
## Element (i+1, j+1, k+1) of @var{vol} becomes voxel (i, j, k).  The voxel
## type follows the class of @var{vol} (@code{single} gives
## @code{MET_FLOAT}, @code{double} gives @code{MET_DOUBLE}, @code{uint8}
## gives @code{MET_UCHAR}, and so on; logical is written as
## @code{MET_UCHAR}).  The optional struct @var{info} gives the geometry
## as @code{mha_read} returns it: @code{spacing}, @code{origin},
## @code{direction}, and @code{dims} to fix the number of axes (so that a
## volume of one slice stays 3-D).  Missing fields mean spacing 1, origin
## 0 and identity direction.  A name ending in @file{.mhd} puts the voxels
## into a @file{.raw} file beside it; any other name keeps them in the same
## file.
## @seealso{mha_read}
## @end deftypefn

## Writes MetaImage files (.mha with the data after the header, or .mhd with
## a separate .raw file) that ITK's MetaImage reader, and so atlasprep, reads.
function mha_write (filename, vol, info)
  if (nargin < 2 || ! ischar (filename))
    print_usage ();
  endif
  if (nargin < 3)
    info = struct ();
  endif
  if (islogical (vol))
    vol = uint8 (vol);
  endif
  if (! (isnumeric (vol) && isreal (vol)))
    error ("mha_write:badImage", "mha_write: VOL must be a real numeric array");
  endif
  if (isfield (info, "dims"))
    dims = double (info.dims(:)');
    nd = numel (dims);
    shape = [size(vol), ones(1, nd)](1:max (nd, ndims (vol)));
    if (! isequal (shape, [dims, ones(1, numel (shape) - nd)]))
      error ("mha_write:badImage", "mha_write: VOL does not match info.dims");
    endif
  else
    dims = size (vol);
    nd = numel (dims);
  endif
  spacing = geometry_field (info, "spacing", ones (1, nd), nd);
  origin = geometry_field (info, "origin", zeros (1, nd), nd);
  direction = geometry_field (info, "direction", eye (nd), nd * nd);

  [~, base, ext] = fileparts (filename);
  separate = strcmpi (ext, ".mhd");
  if (separate)
    data_name = [base ".raw"];
  else
    data_name = "LOCAL";
  endif

  [fid, msg] = fopen (filename, "w");
  if (fid < 0)
    error ("mha_write:cannotOpen", "mha_write: cannot create '%s': %s", filename, msg);
  endif
  cleanup = onCleanup (@() fclose (fid));
  fprintf (fid, "ObjectType = Image\n");
  fprintf (fid, "NDims = %d\n", nd);
  fprintf (fid, "BinaryData = True\n");
  fprintf (fid, "BinaryDataByteOrderMSB = False\n");
  fprintf (fid, "CompressedData = False\n");
  fprintf (fid, "TransformMatrix =%s\n", sprintf (" %.17g", direction));
  fprintf (fid, "Offset =%s\n", sprintf (" %.17g", origin));
  fprintf (fid, "CenterOfRotation =%s\n", sprintf (" %d", zeros (1, nd)));
  fprintf (fid, "ElementSpacing =%s\n", sprintf (" %.17g", spacing));
  fprintf (fid, "DimSize =%s\n", sprintf (" %d", dims));
  fprintf (fid, "ElementType = %s\n", element_type (vol));
  fprintf (fid, "ElementDataFile = %s\n", data_name);

  if (separate)
    data_path = fullfile (fileparts (filename), data_name);
    data_fid = fopen (data_path, "w");
    if (data_fid < 0)
      error ("mha_write:cannotOpen", "mha_write: cannot create '%s'", data_path);
    endif
    data_cleanup = onCleanup (@() fclose (data_fid));
  else
    data_fid = fid;
  endif
  written = fwrite (data_fid, vol(:), class (vol), 0, "ieee-le");
  if (written != numel (vol))
    error ("mha_write:writeFailed", "mha_write: could not write the voxels of '%s'",
           filename);
  endif
endfunction

function v = geometry_field (info, name, default, count)
  if (isfield (info, name))
    v = double (info.(name)(:)');
    if (numel (v) != count || ! all (isfinite (v)))
      error ("mha_write:badInfo", "mha_write: info.%s must hold %d finite numbers",
             name, count);
    endif
  else
    v = default(:)';
  endif
endfunction

function t = element_type (vol)
  types = {"uint8", "int8", "uint16", "int16", "uint32", "int32", "uint64", ...
           "int64", "single", "double"};
  names = {"MET_UCHAR", "MET_CHAR", "MET_USHORT", "MET_SHORT", "MET_UINT", ...
           "MET_INT", "MET_ULONG_LONG", "MET_LONG_LONG", "MET_FLOAT", "MET_DOUBLE"};
  t = names{strcmp (class (vol), types)};
endfunction

%!test
%! ## Every voxel type survives a round trip with its class and values.
%! file = [tempname() ".mha"];
%! unwind_protect
%!   types = {"uint8", "int8", "uint16", "int16", "uint32", "int32", ...
%!            "single", "double"};
%!   for k = 1:numel (types)
%!     vol = cast (reshape (mod (0:23, 7) - 2 * (k > 1 && types{k}(1) != "u"), 2, 3, 4), types{k});
%!     mha_write (file, vol);
%!     got = mha_read (file);
%!     assert (class (got), types{k});
%!     assert (got, vol);
%!   endfor
%! unwind_protect_cleanup
%!   unlink (file);
%! end_unwind_protect

%!test
%! ## Geometry round trip, a one-slice volume kept 3-D, and the .mhd form.
%! dir = tempname ();
%! mkdir (dir);
%! unwind_protect
%!   vol = single (rand (4, 5));
%!   geo = struct ("dims", [4 5 1], "spacing", [2 2 3], "origin", [-1.5 0.25 7], ...
%!                 "direction", [0 1 0; 1 0 0; 0 0 -1]);
%!   for name = {"a.mha", "b.mhd"}
%!     mha_write (fullfile (dir, name{1}), vol, geo);
%!     [got, info] = mha_read (fullfile (dir, name{1}));
%!     assert (got, vol);
%!     assert (info.dims, [4 5 1]);
%!     assert (info.spacing, geo.spacing);
%!     assert (info.origin, geo.origin);
%!     assert (info.direction, geo.direction);
%!     assert (info.element_type, "MET_FLOAT");
%!   endfor
%!   assert (exist (fullfile (dir, "b.raw"), "file"), 2);
%!   ## Logical volumes are written as bytes.
%!   mha_write (fullfile (dir, "m.mha"), logical ([1 0; 0 1]));
%!   assert (mha_read (fullfile (dir, "m.mha")), uint8 ([1 0; 0 1]));
%! unwind_protect_cleanup
%!   confirm_recursive_rmdir (false, "local");
%!   rmdir (dir, "s");
%! end_unwind_protect

%!error <does not match> mha_write ([tempname() ".mha"], zeros (2, 3), struct ("dims", [3 2]))
%!error <must hold 3 finite> mha_write ([tempname() ".mha"], zeros (2, 2, 2), struct ("spacing", [1 1]))
%!error <cannot create> mha_write (fullfile (tempname (), "missing", "x.mha"), 1)
%!error <real numeric> mha_write ([tempname() ".mha"], {1})

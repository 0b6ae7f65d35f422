## -*- texinfo -*-
## @deftypefn  {} {@var{vol} =} mha_read (@var{filename})
## @deftypefnx {} {[@var{vol}, @var{info}] =} mha_read (@var{filename})
## Read a MetaImage file.
##
## @var{vol} is an array of the file's voxel type (for example
## @code{single} for @code{MET_FLOAT}) whose size is the file's
## @code{DimSize}: voxel index (i, j, k) of the file is
## @code{@var{vol}(i+1, j+1, k+1)}.  @var{info} holds the geometry:
## @code{dims}, @code{spacing}, @code{origin} (row vectors),
## @code{direction} (an NDims x NDims matrix; column d is the direction of
## axis d) and @code{element_type} (the MetaImage type name).
## Compressed and multi-channel images are not supported.
## @seealso{mha_write}
## @end deftypefn

## Reads MetaImage files (.mha with the data in the same file, or .mhd with
## a separate raw data file), the hand-over format between Octave and the
## atlasprep tool.  Uncompressed scalar images of any dimension.
function [vol, info] = mha_read (filename)
  if (nargin != 1 || ! ischar (filename))
    print_usage ();
  endif
  [fid, msg] = fopen (filename, "r");
  if (fid < 0)
    error ("mha_read:cannotOpen", "mha_read: cannot open '%s': %s", filename, msg);
  endif
  cleanup = onCleanup (@() fclose (fid));
  header = read_header (fid, filename);

  nd = header_number (header, "NDims", filename);
  dims = header_number (header, "DimSize", filename);
  if (numel (nd) != 1 || numel (dims) != nd || any (dims < 0))
    error ("mha_read:badHeader", "mha_read: '%s' has an inconsistent DimSize", filename);
  endif
  if (strcmpi (header_text (header, "CompressedData", "False"), "True"))
    error ("mha_read:unsupported", "mha_read: '%s' is compressed; not supported", filename);
  endif
  if (header_value (header, "ElementNumberOfChannels", 1) != 1)
    error ("mha_read:unsupported", "mha_read: '%s' has several channels; not supported",
           filename);
  endif
  element_type = header_text (header, "ElementType", "");
  [octave_type, bytes] = element_class (element_type, filename);
  msb = strcmpi (header_text (header, "BinaryDataByteOrderMSB",
                              header_text (header, "ElementByteOrderMSB", "False")),
                 "True");

  info.dims = dims(:)';
  info.spacing = header_value (header, "ElementSpacing", ones (1, nd))(:)';
  info.origin = header_value (header, "Offset",
                              header_value (header, "Origin",
                                            header_value (header, "Position",
                                                          zeros (1, nd))))(:)';
  info.direction = reshape (header_value (header, "TransformMatrix", eye (nd)(:)),
                            nd, nd);
  info.element_type = element_type;

  data_file = header.ElementDataFile;
  count = prod (dims);
  if (strcmpi (data_file, "LOCAL"))
    data_fid = fid;
  else
    data_path = fullfile (fileparts (filename), data_file);
    data_fid = fopen (data_path, "r");
    if (data_fid < 0)
      error ("mha_read:cannotOpen", "mha_read: cannot open the data file '%s'", data_path);
    endif
    data_cleanup = onCleanup (@() fclose (data_fid));
    skip_header (data_fid, header_value (header, "HeaderSize", 0), count * bytes);
  endif
  if (msb)
    order = "ieee-be";
  else
    order = "ieee-le";
  endif
  [values, got] = fread (data_fid, count, [octave_type "=>" octave_type], 0, order);
  if (got != count)
    error ("mha_read:truncated", "mha_read: '%s' holds %d of %d voxels",
           filename, got, count);
  endif
  if (nd == 1)
    vol = values;
  else
    vol = reshape (values, dims(:)');
  endif
endfunction

## Reads "Key = Value" lines up to and including ElementDataFile, which
## MetaImage requires to be the last header line; the file position is then
## at the first data byte of a LOCAL file.
function header = read_header (fid, filename)
  header = struct ();
  while (true)
    line = fgetl (fid);
    if (! ischar (line))
      error ("mha_read:badHeader", "mha_read: '%s' has no ElementDataFile line",
             filename);
    endif
    eq = index (line, "=");
    if (eq == 0)
      continue;
    endif
    key = strtrim (line(1:eq-1));
    value = strtrim (line(eq+1:end));
    if (isvarname (key))
      header.(key) = value;
    endif
    if (strcmp (key, "ElementDataFile"))
      break;
    endif
  endwhile
endfunction

function v = header_value (header, key, default)
  if (isfield (header, key))
    v = sscanf (header.(key), "%f")';
  else
    v = default;
  endif
endfunction

function v = header_number (header, key, filename)
  if (! isfield (header, key))
    error ("mha_read:badHeader", "mha_read: '%s' has no %s", filename, key);
  endif
  v = sscanf (header.(key), "%f")';
endfunction

function t = header_text (header, key, default)
  if (isfield (header, key))
    t = header.(key);
  else
    t = default;
  endif
endfunction

## HeaderSize -1 means that the data are the last bytes of the file.
function skip_header (fid, header_size, data_bytes)
  if (header_size == -1)
    fseek (fid, -data_bytes, "eof");
  else
    fseek (fid, header_size, "bof");
  endif
endfunction

function [octave_type, bytes] = element_class (element_type, filename)
  names = {"MET_UCHAR", "MET_CHAR", "MET_USHORT", "MET_SHORT", "MET_UINT", ...
           "MET_INT", "MET_ULONG_LONG", "MET_LONG_LONG", "MET_FLOAT", "MET_DOUBLE"};
  types = {"uint8", "int8", "uint16", "int16", "uint32", "int32", "uint64", ...
           "int64", "single", "double"};
  sizes = [1 1 2 2 4 4 8 8 4 8];
  k = find (strcmp (element_type, names));
  if (isempty (k))
    error ("mha_read:unsupported", "mha_read: '%s' has the unsupported ElementType '%s'",
           filename, element_type);
  endif
  octave_type = types{k};
  bytes = sizes(k);
endfunction

%!function write_file (name, header, data, order)
%!  fid = fopen (name, "w");
%!  fputs (fid, header);
%!  fwrite (fid, data, class (data), 0, order);
%!  fclose (fid);
%!endfunction

%!test
%! ## Big-endian data, the Origin key, a .mhd with HeaderSize -1 and a
%! ## header key that is not a valid name (ignored).
%! dir = tempname ();
%! mkdir (dir);
%! unwind_protect
%!   vol = int16 (reshape (-3:8, 3, 4));
%!   write_file (fullfile (dir, "be.mha"), ...
%!               ["ObjectType = Image\nNDims = 2\nDimSize = 3 4\nOrigin = 1 2\n", ...
%!                "Comment-Line = x\nElementByteOrderMSB = True\n", ...
%!                "ElementType = MET_SHORT\nElementDataFile = LOCAL\n"], vol, "ieee-be");
%!   [got, info] = mha_read (fullfile (dir, "be.mha"));
%!   assert (got, vol);
%!   assert (info.origin, [1 2]);
%!   assert (info.spacing, [1 1]);
%!   assert (info.direction, eye (2));
%!   write_file (fullfile (dir, "v.mhd"), ...
%!               ["NDims = 3\nDimSize = 2 2 3\nHeaderSize = -1\n", ...
%!                "ElementType = MET_UCHAR\nElementDataFile = v.raw\n"], uint8 (0), "ieee-le");
%!   write_file (fullfile (dir, "v.raw"), "", uint8 ([99, 1:12]), "ieee-le");
%!   assert (mha_read (fullfile (dir, "v.mhd")), uint8 (reshape (1:12, 2, 2, 3)));
%! unwind_protect_cleanup
%!   confirm_recursive_rmdir (false, "local");
%!   rmdir (dir, "s");
%! end_unwind_protect

%!test
%! ## Unsupported or broken files are refused with a clear error.
%! file = [tempname() ".mha"];
%! unwind_protect
%!   cases = {"NDims = 2\nDimSize = 2 2\nCompressedData = True\nElementType = MET_FLOAT\nElementDataFile = LOCAL\n", "compressed";
%!            "NDims = 2\nDimSize = 2 2\nElementType = MET_STRING\nElementDataFile = LOCAL\n", "unsupported ElementType";
%!            "NDims = 3\nDimSize = 2 2\nElementType = MET_FLOAT\nElementDataFile = LOCAL\n", "inconsistent DimSize";
%!            "NDims = 2\nDimSize = 2 2\nElementType = MET_FLOAT\n", "no ElementDataFile";
%!            "NDims = 2\nDimSize = 2 2\nElementType = MET_FLOAT\nElementDataFile = LOCAL\n", "holds 3 of 4"};
%!   for k = 1:rows (cases)
%!     write_file (file, cases{k, 1}, single ([1 2 3]), "ieee-le");
%!     try
%!       mha_read (file);
%!       error ("no error for case %d", k);
%!     catch err
%!       assert (index (err.message, cases{k, 2}) > 0, err.message);
%!     end_try_catch
%!   endfor
%! unwind_protect_cleanup
%!   unlink (file);
%! end_unwind_protect

%!error <cannot open> mha_read (fullfile (tempname (), "none.mha"))

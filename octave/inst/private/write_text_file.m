## Private helper of the sylva package: writes a text file.
##
## write_text_file (CALLER, FILENAME, TEXT) writes the char row TEXT to
## FILENAME, replacing the file.  A file that cannot be opened, or whose
## writes fail when it is closed, raises CALLER:cannotWrite naming it.

function write_text_file (caller, filename, text)
  [fid, msg] = fopen (filename, "w");
  if (fid < 0)
    error ([caller ":cannotWrite"], "%s: cannot write '%s': %s", caller, filename, msg);
  endif
  fwrite (fid, text);
  if (fclose (fid) != 0)
    error ([caller ":cannotWrite"], "%s: cannot write '%s'", caller, filename);
  endif
endfunction

## remove_folder (folder)
## Deletes a test's scratch folder and everything in it without asking.
function remove_folder (folder)
  confirm_recursive_rmdir (false, "local");
  rmdir (folder, "s");
endfunction

## -*- texinfo -*-
## @deftypefn {} {@var{model} =} sylva_forest (@var{fields})
## The class of the models that @code{forest_train} and
## @code{forest_merge} return: a struct of fields (@code{@var{model}.oob},
## @code{@var{model}.forest}, @dots{}) that prints as a short summary.
##
## Fields are read and set as in a struct (@code{@var{model}.oob.error}),
## @code{isfield} and @code{fieldnames} work as for a struct,
## @code{struct (@var{model})} returns the plain struct, and @code{save} /
## @code{load} keep a model whole in every format.  Users do not call the
## constructor: it wraps the struct @var{fields} built by the training
## functions.
## @seealso{forest_train, forest_merge, forest_predict}
## @end deftypefn

function model = sylva_forest (fields)
  if (nargin != 1 || ! isstruct (fields) || ! isscalar (fields))
    print_usage ();
  endif
  ## Every object of an old-style class holds the same fields, so the
  ## model's own fields (which vary with the options) sit in one of them.
  model = class (struct ("fields", fields), "sylva_forest");
endfunction

%!test
%! m = sylva_forest (struct ("type", "part", "ntree", 4, "trees", [1 2], "seed", 7,
%!                           "nvar", 2, "ncase", 10, "classes", {{"a"; "b"}},
%!                           "engine", "parallel"));
%! assert (m.trees, [1 2]);
%! assert (isfield (m, "seed") && ! isfield (m, "oob"));
%! assert (isfield (m, {"seed", "x"}), [true false]);
%! assert (fieldnames (m), fieldnames (struct (m)));
%! m.seed = 8;
%! m.extra.deep = 1;
%! assert (m.seed, 8);
%! assert (m.extra.deep, 1);
%! text = evalc ("m");
%! assert (! isempty (strfind (text, "trees 1-2 of 4")));
%! assert (! isempty (strfind (text, "seed 8")));

%!error sylva_forest (1)

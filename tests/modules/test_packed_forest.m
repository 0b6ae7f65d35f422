## sylvaparallel's packed forests: "pack" then "unpack" gives the forest
## back (a categorical dataset and a numeric one), "predict" gives the same
## five results with the packed forest, and a packed or trained forest that
## no training could write is refused with the reason and the place.
function test_packed_forest ()
  for name = {"mlbench_HouseVotes84", "weka_glass"}
    [x, y, cat, nclass] = load_dataset (name{1});
    o = struct ("nclass", nclass, "cat", cat, "ntree", 30, "mtry", 2, "nodesize", 1,
                "replace", true, "sampsize", int32 (columns (x)), "strata", int32 ([]),
                "classwt", [], "cutoff", ones (nclass, 1) / nclass, "importance", false,
                "localImp", false, "proximity", false, "oobProx", false, "keepInbag", false,
                "unsupervised", false, "xtest", [], "ytest", int32 ([]), "seed", 8,
                "trees", [1 30], "threads", 2, "trace", 0);
    forest = sylvaparallel ("train", x, y, o).forest;
    shape = struct ("nclass", nclass, "cat", cat);
    packed = sylvaparallel ("pack", forest, shape);
    assert (isequal (sylvaparallel ("unpack", packed, shape), forest),
            "%s: unpacking does not give the forest back", name{1});
    assert (class (packed.variable), "uint8");
    assert (isempty (packed.code32), "%s: codes wider than the tables need", name{1});
    po = struct ("nclass", nclass, "cat", cat, "cutoff", o.cutoff, "threads", 2,
                 "keepPred", true, "nodes", true, "proximity", true);
    wanted = cell (1, 5);
    got = cell (1, 5);
    [wanted{:}] = sylvaparallel ("predict", forest, x, po);
    [got{:}] = sylvaparallel ("predict", packed, x, po);
    assert (isequal (got, wanted), "%s: the packed forest predicts otherwise", name{1});
  endfor

  ## Broken packed forests of the last dataset (numeric variables, every
  ## code one byte: tables under 256 values, 7 classes), so node k's code
  ## is code8(k).
  assert (isempty (packed.code16) && isempty (packed.code32));
  leaf = find (packed.variable == 0, 1);
  split = find (packed.variable != 0, 1, "last");
  cases = {
    "codes of class double", @(p) setfield (p, "code8", double (p.code8)), "sylvaparallel:wrongClass"
    "a code missing", @(p) setfield (p, "code8", p.code8(1:end-1)), "sylvaparallel:wrongSize"
    "an even node count", @(p) setfield (p, "nodes", p.nodes + int32 ([1; zeros(29, 1)])), "sylvaparallel:badForest"
    "a leaf class above nclass", @(p) set_code (p, "code8", leaf, nclass + 1), "sylvaparallel:badForest"
    "a split variable above p", @(p) set_code (p, "variable", split, rows (x) + 1), "sylvaparallel:badForest"
    "a split value beyond its table", @(p) set_code (p, "code8", split, p.splitcount(p.variable(split))), "sylvaparallel:badForest"
    "a leaf made a split", @(p) set_code (p, "variable", leaf, 1), "sylvaparallel:badForest"
    "tables that do not add up", @(p) setfield (p, "splits", p.splits(2:end)), "sylvaparallel:wrongSize"
    "a missing field", @(p) rmfield (p, "splitcount"), "sylvaparallel:badOptions"
  };
  for k = 1:rows (cases)
    broken = cases{k, 2} (packed);
    expect_error (["predict with " cases{k, 1}], cases{k, 3},
                  @() sylvaparallel ("predict", broken, x, po));
    expect_error (["unpack with " cases{k, 1}], cases{k, 3},
                  @() sylvaparallel ("unpack", broken, shape));
  endfor

  ## A split made a leaf leaves the daughters of the later splits below
  ## them: refused rather than followed into a loop.
  first_split = find (packed.variable(1:packed.nodes(1)) != 0, 2)(2);
  looping = set_code (packed, "variable", first_split, 0);
  looping = set_code (looping, "variable", packed.nodes(1), 1);
  expect_error ("a tree whose daughters lie above their split", "sylvaparallel:badForest",
                @() sylvaparallel ("predict", looping, x, po));

  ## Trees numbered otherwise than training numbers them are not packed.
  swapped = forest;
  swapped.treemap(1:2, 1) = swapped.treemap([2 1], 1);
  try
    sylvaparallel ("pack", swapped, shape);
    error ("a tree with swapped daughters was packed");
  catch err
    assert (err.identifier, "sylvaparallel:badForest");
    assert (! isempty (strfind (err.message, "node 1 of tree 1 has the daughters 3 and 2")),
            err.message);
  end_try_catch
endfunction

## Sets one code, which its class must hold.
function p = set_code (p, name, at, code)
  p.(name)(at) = code;
  assert (double (p.(name)(at)), double (code));
endfunction

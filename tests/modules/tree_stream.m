## u = tree_stream (seed, t, count): the first COUNT uniform draws (1 x
## count, at most 227) of tree T's stream (0-based) in a forest of SEED, as
## the engine document states it: MT19937 whose 624 state words are the
## high halves of SplitMix64 started at seed XOR (t * 0xD1B54A32D192ED03),
## regenerated before the first draw; each draw is the tempered 32-bit
## output divided by 2^32 - 1.  Written from the document alone, in 16-bit
## limbs, so that it checks the module rather than repeating its code.

function u = tree_stream (seed, t, count)
  if (count > 227)
    error ("tree_stream: draws beyond 227 need state words the first twist rewrote");
  endif
  start = bitxor (uint64 (seed), mul64 (uint64 (t), u64 ("D1B54A32", "D192ED03")));
  ## Draw k (0-based) needs the state words k, k + 1 and k + 397.
  needed = unique ([0:count, (0:count - 1) + 397]);
  word = zeros (1, 624);
  word(needed + 1) = splitmix_words (start, needed);
  u = zeros (1, count);
  for k = 0:count - 1
    y = bitor (bitand (word(k + 1), 2^31), bitand (word(k + 2), 2^31 - 1));
    v = bitxor (word(k + 398), floor (y / 2));
    if (mod (y, 2))
      v = bitxor (v, hex2dec ("9908B0DF"));
    endif
    v = bitxor (v, floor (v / 2^11));
    v = bitxor (v, bitand (mod (v * 2^7, 2^32), hex2dec ("9D2C5680")));
    v = bitxor (v, bitand (mod (v * 2^15, 2^32), hex2dec ("EFC60000")));
    v = bitxor (v, floor (v / 2^18));
    u(k + 1) = v / 4294967295;
  endfor
endfunction

## High halves of SplitMix64's outputs K (0-based) from state START.
function w = splitmix_words (start, k)
  z = add64 (start, mul64 (uint64 (k(:) + 1), u64 ("9E3779B9", "7F4A7C15")));
  z = mul64 (bitxor (z, bitshift (z, -30)), u64 ("BF58476D", "1CE4E5B9"));
  z = mul64 (bitxor (z, bitshift (z, -27)), u64 ("94D049BB", "133111EB"));
  z = bitxor (z, bitshift (z, -31));
  w = double (bitshift (z, -32))';
endfunction

function x = u64 (high, low)
  x = bitor (bitshift (uint64 (hex2dec (high)), 32), uint64 (hex2dec (low)));
endfunction

## Octave's uint64 arithmetic saturates; sums and products modulo 2^64 go
## through four 16-bit limbs held in doubles, one row per value.
function l = limbs (x)
  l = zeros (numel (x), 4);
  for k = 0:3
    l(:, k + 1) = double (bitand (bitshift (x(:), -16 * k), uint64 (65535)));
  endfor
endfunction

function x = from_limbs (acc)
  x = zeros (rows (acc), 1, "uint64");
  carry = 0;
  for k = 0:3
    v = acc(:, k + 1) + carry;
    carry = floor (v / 65536);
    x = bitor (x, bitshift (uint64 (mod (v, 65536)), 16 * k));
  endfor
endfunction

function x = add64 (a, b)
  x = from_limbs (limbs (a) + limbs (b));
endfunction

function x = mul64 (a, b)
  la = limbs (a);
  lb = limbs (b);
  acc = zeros (max (rows (la), rows (lb)), 4);
  for i = 1:4
    for j = 1:(5 - i)
      acc(:, i + j - 1) += la(:, i) .* lb(:, j);
    endfor
  endfor
  x = from_limbs (acc);
endfunction

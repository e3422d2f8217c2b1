// The seed machine's tap rule, in the one place it is stated. The machine screen derives its
// tapsToBreak from it; tools/tablegen reads it for the balance note's player model, and tests and
// host scripts that tap a machine open derive their counts from it.
#pragma once

// The counted tap on which a fresh machine breaks open (the taps before it only damage it).
inline constexpr int kMachineBreakingTap = 42;

// What native programs (tests) can set in the native host.
#pragma once

namespace host {

// Makes interruptRequested() answer `requested` from now on, as a user's
// Ctrl-C would in the Octave host.
void requestInterrupt(bool requested);

// Makes interruptRequested() answer true from its `polls`-th call on (1: the
// next call), as a Ctrl-C that arrives while a call runs would.
void requestInterruptAtPoll(int polls);

}  // namespace host

// What native programs (tests) can set in the native host.
#pragma once

namespace host {

// Makes interruptRequested() answer `requested` from now on, as a user's
// Ctrl-C would in the Octave host.
void requestInterrupt(bool requested);

}  // namespace host

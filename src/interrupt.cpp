// Interrupt polling of the drivers (see interrupt.h).
#include "interrupt.h"

#include "host.h"

namespace engine {

bool interruptRequested() { return host::interruptRequested(); }

void stopIfInterrupted() {
  if (host::interruptRequested()) throw Interrupted();
}

}  // namespace engine

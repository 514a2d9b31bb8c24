/*
 * Defines the shared capability record; its starting transfer mechanism, index 2, is memory.
 */
#include "protocol/capability_state.h"

CapabilityState g_caps{2, 2, 0, 0, 1, 0, 0, 0, 0};

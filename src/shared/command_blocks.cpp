/*
 * Holds the single, initially zeroed set of command blocks that callers share.
 */
#include "shared/command_blocks.h"

CommandBlocks g_blocks;

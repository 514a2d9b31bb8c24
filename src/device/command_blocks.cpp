/*
 * Defines the shared command blocks, among them the stop command sent when an image is aborted.
 */
#include "device/command_blocks.h"

CommandBlocks g_blocks;

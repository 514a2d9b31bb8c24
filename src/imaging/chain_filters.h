// Blur and sharpen of whole blocks: every output depends on its already filtered left neighbour,
// so one line is one chain of dependent steps; these run many lines side by side instead. Same
// results as SmoothLine and SharpenLine on every line of the block.
#pragma once
#include <cstddef>
#include <cstdint>

// lineCount lines of lineBytes bytes, `channels` (1 or 3) bytes a pixel; bytes after the last
// whole pixel of a line stay. Other channel counts, and lines of fewer than 3 pixels, go line by
// line.
void SmoothLines(uint8_t* lines, uint32_t lineBytes, uint32_t lineCount, uint32_t channels, uint32_t applications);
void SharpenLines(uint8_t* lines, uint32_t lineBytes, uint32_t lineCount, uint32_t channels, uint32_t threshold,
                  uint32_t applications);

// The middle of one grey line under one application of blur: pixels 1 .. lastPixel - 1, with
// line[0] already its own result. Returns the first pixel it did not reach (it stops at whole
// groups of eight) and leaves that pixel's left neighbour, its own last result, in line.
size_t BlurGreyLineGroups(uint8_t* line, size_t lastPixel);

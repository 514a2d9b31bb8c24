// Memory and file transfers: the rules that size strips and describe the files, platform-free
// (memory_file_transfer.cpp); the driver itself is memory_file_transfer_win.cpp.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "acquire/scan_plan.h"
#include "files/bmp_layout.h"
#include "files/image_geometry.h"
#include "files/tiff_layout.h"


// Rows one interpolated input line becomes: 2 for codes 0 and 1, 2 x code for 2 to 4; 1 when
// not interpolating (0 for a code that produces nothing).
uint32_t DeliveryFactor(bool interpolating, uint16_t code);

struct ReadBackInputs {
    uint32_t hostLength;     // bytes of the host's buffer
    uint32_t rowBytes;       // bytes of one delivered row
    uint16_t scanMode;
    bool interpolating;
    uint16_t code;
    uint32_t internalRows;   // rows the read-back and interpolation buffers can give at once
};
// Rows of one strip read back from a spool file: the host's buffer in whole rows, less 2 for
// line art and halftone (2 or fewer become 0), made even (code 0) or a multiple of 2 x code
// when interpolating, never more than the internal buffers give. 0: the buffer is too small.
uint32_t ReadBackStripCapacity(const ReadBackInputs& in);

// Whether a host buffer of `hostLength` bytes holds one strip of the planned image by the
// route it takes: rows read back from the spool file with a filter, else rows straight from
// the scan (the reduced rows too with descreen reduction). The internal buffers do not count:
// this is the host's part of the strip capacity.
bool HostBufferHoldsAStrip(uint32_t hostLength, const ScanPlan& plan, uint16_t scanMode, uint16_t code);

struct DeliveredImageInputs {
    uint16_t scanMode;
    uint32_t lineBytes;      // outputBytesPerLine: the lines the scan produces
    uint32_t lines;          // linesToScan
    uint16_t scanResolution; // what the scanner and the widening really produce
    bool interpolating;
    uint16_t code;
};
// The image a file or native transfer really delivers: f x the line, f x the lines, at
// f x the scanned resolution (f = 1 without interpolation). Kind none when nothing fits.
FileImage DeliveredImage(const DeliveredImageInputs& in);

// Input lines a read-back strip needs for `rows` delivered rows (at least 1).
uint32_t InputLinesFor(uint32_t rows, uint32_t factor);

// The spool file name of an image of `kind`, in `directory` (empty, or ending in a
// backslash): "Xfer_C.Tmp" for colour, "Xfer_G.Tmp" for the other kinds. A spool never takes
// the name of a file the host may hold (its output, a file it wrote under the default transfer
// name): a name equal to one of `hostNames`, letter case aside, gets a number before its
// extension ("Xfer_C1.Tmp", ...) until it is free.
std::string ChooseSpoolName(std::string_view directory, ImageKind kind, std::span<const std::string> hostNames);

// Line acquisition: the block reader shared by the three loops, the memory-strip loop, the
// whole-image loop of file transfers and filtered scans, and the native-bitmap loop. The
// sizing rules are platform-free (acquisition.cpp); the loops are acquisition_win.cpp.
#pragma once
#include <cstdint>
#include <span>

#include "imaging/colour_assembly.h"
#include "imaging/descreen.h"
#include "shared/clock.h"

struct AcquisitionState {
    uint32_t newImage = 1;       // the next transfer call starts a new image
    uint32_t readNeeded = 0;     // 1 while the current block still has lines for strips
    uint16_t linesRead = 0;
    uint16_t blockLines = 0;
    uint16_t blockUsed = 0;
    uint16_t stripFirst = 0;
    uint16_t linesDelivered = 0;
    uint16_t reducedAvailable = 0;
    uint16_t reducedUsed = 0;
    uint32_t progressLines = 0;
    uint32_t restartLinePointer = 0;
    uint8_t* linePointer = nullptr;
    uint32_t stripTooSmall = 0;     // the last strip failed for a host buffer that held no row
    uint32_t blockDescreened = 0;   // the descreen steps already ran on the current block
    uint32_t rowsDelivered = 0;     // rows handed to the host in this image (interpolated rows too)
    WaitRun pacing;                 // the image's pacing waits, which make up for each other's overrun
};
extern AcquisitionState g_acq;

// Descreen selection maps of the current scan (built by the planning).
extern DescreenMaps g_descreenMaps;

// ---- Sizing rules ----

struct StripCapacity {
    uint32_t rows;         // S
    uint32_t reducedRows;  // S2
};
struct StripInputs {
    uint32_t hostLength;           // bytes of the host's buffer
    uint32_t deliveredBytesPerRow;
    uint32_t reducedLineBytes;     // 0 without reduction
    uint16_t scanMode;
    bool interpolating;
    uint16_t code;
    uint32_t internalRows;         // rows the internal buffers can deliver per strip
};
// S and S2 of a strip; S is 0 when the host's buffer holds no whole row (the strip fails).
StripCapacity ComputeStripCapacity(const StripInputs& in);

struct BlockInputs {
    uint32_t remaining;      // lines still to read
    uint32_t bufferLines;
    bool memoryLoop;
    bool highResolution;
    uint32_t outputLines;    // lines the output buffer holds
};
// Block lines of a non-colour block (colour: the assembly counts lines), limited to the output
// buffer; 0 when nothing is left or nothing fits.
uint32_t NonColourBlockLines(const BlockInputs& in);
// The remaining-lines rule for colour blocks too: 0 means "count them with the assembly".
uint32_t ShortBlockLines(const BlockInputs& in);

// Whether the pacing wait runs for the line of `index`.
bool PacesLine(uint32_t pacing, uint32_t deMoire, uint16_t scanRes, uint16_t period, uint32_t index);

// ---- Loops (Windows) ----
// On 0 the return and condition codes are set and the user has been told; the transfer
// driver releases the buffers (ReleaseTransferBuffers).

// Fills one host strip (DAT_IMAGEMEMXFER without filter). 1 when a strip (possibly empty or
// the last) was produced, 0 on failure or cancel; sets the return code.
int TransferMemoryStrip();
// Reads the whole image into the output or spool files (file transfers, filtered scans).
int ScanWholeImage();
// Reads the whole image for a native transfer, handing every block to `placeLines` with the
// block's first and last image line (from 0) and the line length.
using PlaceLinesFn = void (*)(uint16_t firstLine, uint16_t lastLine, uint32_t lineBytes);
int ScanIntoDib(PlaceLinesFn placeLines);
// The block reader; first = 1 for the first block of the image. 1 when a block was read.
int ReadBlock(uint32_t first);
// Copies lines first .. last of the output buffer to the host buffer (or the interpolation
// source), with colour correction and balance.
void CopyLinesToHost(uint16_t first, uint16_t last, uint32_t lineBytes);
uint8_t* NextLinePointer(uint32_t lineIndex, uint32_t lineBytes);
// Lines first .. last of the output buffer taken as one run: the first line's address, when no
// pacing wait can fall between them, with the line pointer left on the last line as taking them
// one by one leaves it; null when they must be taken one by one.
uint8_t* LineRun(uint32_t first, uint32_t last, uint32_t lineBytes);

// The colour steps every delivered colour line gets, settled once for a run of lines: the
// correction matrix with Output Matching, and the balance tables unless they are the identity
// (which changes no byte).
struct LineCorrection {
    bool matrix = false;
    bool balance = false;
};
LineCorrection LineCorrectionNow();
// The steps on `count` lines of `lineBytes` bytes that follow one another, as on each line.
void CorrectLines(const LineCorrection& c, uint8_t* lines, uint32_t lineBytes, uint32_t count);
// Clears the counters and the read block for a new image.
void ResetAcquisition();

// Where the host's strip goes (the memory driver points it at the host's buffer).
struct HostStrip {
    uint8_t* buffer;
    uint32_t length;
    uint8_t* cursor;    // where the next copied line goes
    uint32_t rows;      // rows put into the buffer by the last strip
    uint32_t bytesPerRow;
};
extern HostStrip g_hostStrip;

// Files the whole-image loop writes to (opened by the memory/file driver).
struct LoopFiles {
    void* output;      // output file of line art, halftone and grey
    void* greySpool;   // spool file of filtered line art, halftone and grey
    void* colourImage; // colour image file
};
extern LoopFiles g_loopFiles;

// The sequence of the current scan: the plan's scan resolution and the base line rate and delays
// the set-window block keeps from the scanner's last image-status reply.
LineSequence CurrentLineSequence();

// InterpolateLines with the interpolation code and scan mode of the settings record and the
// carried line of the current transfer. The busy cursor is the Windows caller's business.
int InterpolateLines(uint16_t dataKind, std::span<const uint8_t> input, std::span<uint8_t> output,
                     uint16_t pixelsPerLine, uint16_t lineCount);
// Releases the carried line; the transfer drivers call it when a transfer ends, whatever its
// outcome.
void ReleaseCarriedLine();

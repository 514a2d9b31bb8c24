// What the memory, file and native transfer drivers hold for the image in progress: the
// output and spool files with their names, the route the image takes and the read-back
// counters. One record, process-wide; everything in it is released when the image ends,
// fails, is cancelled or is abandoned by the host.
#pragma once
#include <cstdint>

#include "files/file_writers.h"
#include "files/image_geometry.h"

enum class TransferRoute : uint8_t {
    kNone,         // no image in progress
    kMemoryStrips, // memory transfer, strips straight from the scan
    kMemorySpool,  // memory transfer through a spool file (filter)
    kFileDirect,   // file transfer written straight into a TIFF output file
    kFileSpool,    // file transfer through a spool file (BMP, filter or interpolation)
    kNative,
};

inline constexpr uint32_t kMaxPathBytes = 260;

struct TransferState {
    TransferRoute route;
    ImageKind kind;
    FileHandle output;
    FileHandle colourImage;
    FileHandle greySpool;
    char outputName[kMaxPathBytes];
    char colourName[kMaxPathBytes];
    char greyName[kMaxPathBytes];
    uint16_t outputFormat;  // the host's format for the output file
    FileImage outputImage;  // what the output file's header describes
    FileImage spoolImage;   // what the spool file holds
    uint32_t scanned;       // the whole image has been read into the spool file
    uint32_t spoolRead;     // spooled lines read back so far
    uint32_t readBackRowBytes;
    uint32_t imageRows;
    uint16_t stripRows;
};
extern TransferState g_transfer;

// The start values: no route, every file closed, no names.
void ClearTransferRecord(TransferState& t);

// Ends the image in progress at once, whatever route it takes: stops the scanner when lines
// were being read, frees every buffer of the transfer and the interpolation state, closes
// and deletes the spool files and a partial output file, and resets the acquisition state
// so that the next image starts afresh. Nothing happens when no image is in progress. For
// MSG_ENDXFER, MSG_RESET, MSG_DISABLEDS and MSG_CLOSEDS in the middle of an image.
void AbortImageTransfer();
// Whether an image holds buffers or files at the moment.
bool ImageTransferActive();

// Memory and file driver steps (memory_file_transfer_win.cpp).
int BeginImageTransfer();
int DeliverStripFromSpool();
int ReadBackStrip(FileHandle file, uint32_t lines, uint32_t rowBytes, uint8_t* dest);
int FillMemXferRecord();
// Frees the buffers, closes and deletes the spool files, and closes the output file, which
// is deleted unless keepOutput (a complete image).
void ReleaseImage(bool keepOutput);
void ReleaseTransfer();       // keeps the output only after TWRC_XFERDONE
void EndSpooledTransfer();
void CloseSpoolFiles();
void DeleteSpoolFiles();

// The file writers of file transfers and spool files. Each creator makes one file (create or
// truncate, read-write), writes its complete header and returns the handle positioned where
// the first image data goes; on any failure nothing is left on disk and the result is
// kNoFile. The creators show no message: the caller reports "Write disk file error.".
#pragma once
#include <cstdint>

#include "files/image_geometry.h"


using FileHandle = void*;
inline const FileHandle kNoFile = reinterpret_cast<FileHandle>(static_cast<intptr_t>(-1));

// The host's output file in the host's file format: TIFF (0) or BMP (2); any other format
// gives an empty file. The TIFF directory or the BMP header describe `image`.
FileHandle CreateTransferFile(const char* name, uint16_t fileFormat, const FileImage& image);
// Spool files are always TIFF, whatever the host's format: the colour image file carries the
// colour directory, the grey spool file the grey or bilevel directory.
FileHandle CreateColourSpoolFile(const char* name, const FileImage& image);
FileHandle CreateGreySpoolFile(const char* name, const FileImage& image);

// Writers on an open file; 1 when every byte was written.
int WriteTiffForMode(FileHandle file, const FileImage& image);
// Writes the BMP header and moves the file position to the end of the pre-sized image area
// (bfSize); 0 when the header could not be written or the file could not be sized.
int WriteBmpHeader(FileHandle file, const FileImage& image);

// Plain file calls on handles of the writers.
int WriteAt(FileHandle file, uint64_t offset, const uint8_t* bytes, uint32_t count);
int WriteHere(FileHandle file, const uint8_t* bytes, uint32_t count);
int ReadHere(FileHandle file, uint8_t* bytes, uint32_t count);
int SeekTo(FileHandle file, uint64_t offset);
// Closes the handle if it is open and marks it closed.
void CloseFile(FileHandle& file);

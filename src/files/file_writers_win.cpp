/*
 * Creates the output files through Win32, writes their headers and provides the reads, writes and
 * seeks on the open handles. The creators all go through CreateTransferFile, which opens the file,
 * has the header written and either returns the open handle or closes and deletes the file. A TIFF
 * is left at its first data byte, so lines can be appended with WriteHere; a BMP is left at its
 * end, so its rows need WriteAt.
 */
#include <windows.h>

#include <array>

#include "files/bmp_layout.h"
#include "files/file_writers.h"
#include "files/tiff_layout.h"
#include "shared/twain.h"

namespace {

HANDLE H(FileHandle f) { return static_cast<HANDLE>(f); }

// Closes and deletes a file whose header could not be completed.
FileHandle Discard(HANDLE file, const char* name) {
    // The file was opened without sharing, so it must be closed before DeleteFileA can remove it.
    CloseHandle(file);
    DeleteFileA(name);
    return kNoFile;
}

HANDLE CreateA(const char* name) {
    return CreateFileA(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

int WriteHere(FileHandle file, const uint8_t* bytes, uint32_t count) {
    DWORD written = 0;
    return WriteFile(H(file), bytes, count, &written, nullptr) && written == count ? 1 : 0;
}

int ReadHere(FileHandle file, uint8_t* bytes, uint32_t count) {
    DWORD read = 0;
    // ReadFile also succeeds at the end of the file with fewer bytes, so the count is compared
    // too.
    return ReadFile(H(file), bytes, count, &read, nullptr) && read == count ? 1 : 0;
}

int SeekTo(FileHandle file, uint64_t offset) {
    LARGE_INTEGER to{};
    to.QuadPart = static_cast<LONGLONG>(offset);
    return SetFilePointerEx(H(file), to, nullptr, FILE_BEGIN) ? 1 : 0;
}

int WriteAt(FileHandle file, uint64_t offset, const uint8_t* bytes, uint32_t count) {
    return SeekTo(file, offset) && WriteHere(file, bytes, count);
}

void CloseFile(FileHandle& file) {
    if (file != kNoFile && file != nullptr) CloseHandle(H(file));
    // Resetting the handle makes a repeated call do nothing.
    file = kNoFile;
}

int WriteTiffForMode(FileHandle file, const FileImage& image) {
    std::array<uint8_t, tiff::kMaxHeaderBytes> header{};
    const size_t bytes = EncodeTiffHeader(image, header);
    return bytes != 0 && WriteHere(file, header.data(), static_cast<uint32_t>(bytes));
}

int WriteBmpHeader(FileHandle file, const FileImage& image) {
    BmpLayout layout{};
    // Sized for the largest header, that of a grey image: 14 + 40 + 4 * 256 = 1078 bytes.
    std::array<uint8_t, bmp::kFileHeaderBytes + dib::kInfoHeaderBytes + 4 * 256> header{};
    const size_t bytes = EncodeBmpHeader(image, header);
    if (bytes == 0 || !BmpLayoutOf(image, layout) || !WriteHere(file, header.data(), static_cast<uint32_t>(bytes)))
        return 0;
    // Pre-size the file so that rows can be written at their bottom-up places in any order.
    if (!SeekTo(file, layout.fileSize) || !SetEndOfFile(H(file))) return 0;
    LARGE_INTEGER size{};
    return GetFileSizeEx(H(file), &size) && static_cast<uint64_t>(size.QuadPart) >= layout.fileSize ? 1 : 0;
}

FileHandle CreateTransferFile(const char* name, uint16_t fileFormat, const FileImage& image) {
    const HANDLE file = CreateA(name);
    if (file == INVALID_HANDLE_VALUE) return kNoFile;
    switch (fileFormat) {
        case TWFF_TIFF:
            return WriteTiffForMode(file, image) ? file : Discard(file, name);
        case TWFF_BMP:
            return WriteBmpHeader(file, image) ? file : Discard(file, name);
        default:
            return file;
    }
}

FileHandle CreateColourSpoolFile(const char* name, const FileImage& image) {
    FileImage colour = image;
    // The kind is forced, so lineBytes is taken as 3 bytes per pixel whatever kind the caller
    // passed.
    colour.kind = ImageKind::kColour;
    return CreateTransferFile(name, TWFF_TIFF, colour);
}

FileHandle CreateGreySpoolFile(const char* name, const FileImage& image) {
    return CreateTransferFile(name, TWFF_TIFF, image);
}

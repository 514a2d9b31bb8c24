/*
 * Loads the preview file into a moveable global block and lends that block, locked, to the code
 * that reads the image. LoadPreviewImage has the head of the file checked, allocates the block,
 * writes its header and reads the rows straight into it; only a complete block is stored in
 * g_previewImage, the state shared by all the functions here. Readers go through
 * LockedPreviewImage, whose span is valid only while the guard lives, so FreePreviewImage must not
 * run during that time.
 */
#include <windows.h>

#include <algorithm>
#include <array>

#include "imaging/document_area.h"
#include "imaging/frame_balance.h"
#include "imaging/preview_image.h"
#include "imaging/preview_win.h"
#include "shared/install_dir.h"
#include "shared/preview_module.h"

PreviewImage g_previewImage;

namespace {

// Closes the file on each return path of LoadPreviewImage. CreateFileW reports failure with
// INVALID_HANDLE_VALUE, not null, hence the comparison.
struct FileHandle {
    HANDLE h;
    ~FileHandle() {
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    }
};

// Reads up to `bytes` at the file's current position; the count actually read.
uint64_t ReadUpTo(HANDLE file, uint8_t* to, uint64_t bytes) {
    uint64_t got = 0;
    while (got < bytes) {
        // At most 1 MiB per call, so the count fits a DWORD; 2.5 MiB take three reads.
        const DWORD ask = static_cast<DWORD>(std::min<uint64_t>(bytes - got, 1u << 20));
        DWORD read = 0;
        // A failed read and the end of the file both stop the loop; the caller notices by the
        // short count.
        if (!ReadFile(file, to + got, ask, &read, nullptr) || read == 0) break;
        got += read;
    }
    return got;
}

// Tries once more after asking for the global heap to be compacted; null when that fails as well.
HGLOBAL AllocateMoveable(uint32_t bytes) {
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
    if (h == nullptr) {
        GlobalCompact(static_cast<DWORD>(-1));
        h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
    }
    return h;
}

// Tells the caller why (kNone when loaded); 1 when loaded.
int Outcome(PreviewRefusal* refusal, PreviewRefusal why) {
    if (refusal) *refusal = why;
    return why == PreviewRefusal::kNone ? 1 : 0;
}

}  // namespace

LockedPreviewImage::LockedPreviewImage() {
    if (g_previewImage.handle == nullptr) return;
    handle_ = static_cast<HGLOBAL>(g_previewImage.handle);
    if (void* p = GlobalLock(handle_)) {
        bytes_ = std::span<const uint8_t>(static_cast<const uint8_t*>(p), g_previewImage.bytes);
    } else {
        // A null handle_ tells the destructor that there is no lock to release.
        handle_ = nullptr;
    }
}

LockedPreviewImage::~LockedPreviewImage() {
    if (handle_ != nullptr) GlobalUnlock(handle_);
}

std::wstring PreviewFilePath() {
    const std::wstring dir = InstallDirectory();
    return dir.empty() ? std::wstring() : dir + preview::kBitmapFile;
}

int LoadPreviewImage(const std::wstring& fileName, PreviewRefusal* refusal) {
    if (g_previewImage.handle != nullptr) return Outcome(refusal, PreviewRefusal::kNone);
    // Sharing for reading only makes the open fail while another program holds the file open for
    // writing, and keeps new writers out until the rows are read.
    FileHandle file{CreateFileW(fileName.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr)};
    LARGE_INTEGER size{};
    if (file.h == INVALID_HANDLE_VALUE || !GetFileSizeEx(file.h, &size))
        return Outcome(refusal, PreviewRefusal::kCannotOpen);

    std::array<uint8_t, kPreviewHeadBytes> head{};
    const auto fileSize = static_cast<uint64_t>(size.QuadPart);
    const uint64_t headBytes = ReadUpTo(file.h, head.data(), std::min<uint64_t>(head.size(), fileSize));
    PreviewFileLayout layout{};
    // Headers shorter than the file claims to be fail as truncated.
    if (!CheckPreviewFile(std::span<const uint8_t>(head.data(), static_cast<size_t>(headBytes)), fileSize, layout))
        return Outcome(refusal, layout.refusal);

    HGLOBAL block = AllocateMoveable(layout.blockBytes);
    if (block == nullptr) return Outcome(refusal, PreviewRefusal::kNoMemory);
    auto* bytes = static_cast<uint8_t*>(GlobalLock(block));
    if (bytes == nullptr) {
        GlobalFree(block);
        return Outcome(refusal, PreviewRefusal::kNoMemory);
    }
    WritePreviewBlockHeader(std::span<const uint8_t>(head.data(), static_cast<size_t>(headBytes)), layout,
                            std::span<uint8_t>(bytes, layout.blockBytes));
    LARGE_INTEGER at{};
    at.QuadPart = static_cast<LONGLONG>(layout.pixelOffset);
    // Seeks from the beginning because reading the head has moved the position. The rows may start
    // inside the bytes already read, at 54 for a plain 24-bit file, and are then read again.
    const bool read = SetFilePointerEx(file.h, at, nullptr, FILE_BEGIN) &&
                      ReadUpTo(file.h, bytes + layout.blockPixelOffset, layout.imageBytes) == layout.imageBytes;
    GlobalUnlock(block);
    if (!read) {
        // Until the handle is stored in g_previewImage the block belongs to this function, so each
        // failure after the allocation frees it.
        GlobalFree(block);
        return Outcome(refusal, PreviewRefusal::kShortRead);
    }
    g_previewImage.handle = block;
    g_previewImage.bytes = layout.blockBytes;
    return Outcome(refusal, PreviewRefusal::kNone);
}

void FreePreviewImage() {
    if (g_previewImage.handle != nullptr) GlobalFree(static_cast<HGLOBAL>(g_previewImage.handle));
    // The null handle makes a second call do nothing and lets LoadPreviewImage read the file
    // again.
    g_previewImage = PreviewImage{};
}

int FindDocumentArea(PreviewRect& area) {
    const LockedPreviewImage locked;
    PreviewPixels image{};
    // With no image loaded the span is empty and PreviewPixelsOf refuses it, giving 0. The guard
    // outlives the inner call, so the rows stay locked while they are searched.
    return PreviewPixelsOf(locked.bytes(), image) ? FindDocumentArea(image, area) : 0;
}

int BalanceFromFrame(const PreviewRect& frame, ColourBalanceTables& tables) {
    const LockedPreviewImage locked;
    PreviewPixels image{};
    return PreviewPixelsOf(locked.bytes(), image) ? BalanceFromFrame(image, frame, tables) : 0;
}

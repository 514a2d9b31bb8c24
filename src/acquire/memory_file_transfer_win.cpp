// Memory and file transfers. Three routes: memory strips straight from the scan; memory strips
// read back from a spool file (with a filter); and file transfers, which the scan writes
// straight into a TIFF output file when no line needs more work, and otherwise into a spool
// file that is then read back, filtered, interpolated and placed into the output file (BMP rows
// bottom-up). Spool files are always TIFF and live only as long as the image.
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <span>
#include <string>

#include "acquire/acquisition.h"
#include "acquire/memory_file_transfer.h"
#include "acquire/message_pump.h"
#include "acquire/scan_messages.h"
#include "acquire/scan_plan.h"
#include "acquire/transfer_buffers.h"
#include "acquire/transfer_engine.h"
#include "acquire/scan_progress.h"
#include "acquire/transfer_state.h"
#include "files/bmp_layout.h"
#include "files/tiff_layout.h"
#include "imaging/interpolation.h"
#include "imaging/line_filters.h"
#include "shared/capability_state.h"
#include "shared/scan_settings.h"
#include "shared/scanner_window_state.h"
#include "shared/session.h"
#include "shared/string_ids.h"
#include "shared/transfer_setup.h"

TransferState g_transfer = [] {
    TransferState t{};
    ClearTransferRecord(t);
    return t;
}();

namespace {


bool KnownMode() { return ImageKindOf(g_settings.scanMode) != ImageKind::kNone; }
bool Filtered() { return g_plan.spoolWholeImage != 0; }
bool Interpolating() { return g_plan.interpolating != 0; }
uint32_t Factor() { return DeliveryFactor(Interpolating(), g_settings.dpiScale); }
bool FileTransfer() { return g_session.callDat == DAT_IMAGEFILEXFER; }

void FailMemory() { ReportScanError(TWCC_LOWMEMORY, str::kInsufficientMemory); }
void FailDisk() { ReportScanError(TWCC_OPERATIONERROR, str::kWriteDiskError); }

// A name as the file system resolves it, so that two spellings of one file compare equal.
std::string FullPath(const char* name) {
    char full[kMaxPathBytes] = {};
    const DWORD n = name[0] != '\0' ? GetFullPathNameA(name, sizeof full, full, nullptr) : 0;
    return n > 0 && n < sizeof full ? std::string(full, n) : std::string(name);
}

// A name that does not fit is left empty: the file cannot be created and the transfer fails.
void KeepName(char (&dest)[kMaxPathBytes], const std::string& name) {
    dest[0] = '\0';
    if (name.size() < sizeof dest) std::memcpy(dest, name.c_str(), name.size() + 1);
}

// The image's spool file goes into the default transfer file's directory (the temporary
// directory when there is none), under a name of its own: never the host's output or the
// default name, under which the host may keep a file.
void NameSpoolFile(TransferState& t) {
    std::string dir;
    if (g_defaultFileSetup.FileName[0] != '\0') {
        dir = FullPath(g_defaultFileSetup.FileName);
        dir.erase(dir.find_last_of('\\') + 1);  // no backslash: nothing is left
    } else {
        char temp[kMaxPathBytes] = {};
        const DWORD n = GetTempPathA(sizeof temp, temp);
        if (n < sizeof temp) dir.assign(temp, n);
    }
    const std::string hostNames[] = {FullPath(g_currentFileSetup.FileName), FullPath(g_defaultFileSetup.FileName)};
    // Only the spool this image creates gets a name, so only that file is ever deleted.
    const std::string name = ChooseSpoolName(dir, t.kind, hostNames);
    KeepName(t.kind == ImageKind::kColour ? t.colourName : t.greyName, name);
}

// The loop writes colour lines to the colour image file and the others to the grey spool file
// (filtered) or the output file; they all point at the one file this image spools into.
void PointLoopAt(FileHandle file) {
    void* f = file == kNoFile ? nullptr : file;
    g_loopFiles.output = f;
    g_loopFiles.greySpool = f;
    g_loopFiles.colourImage = f;
}

FileHandle& SpoolFile() {
    return g_transfer.kind == ImageKind::kColour ? g_transfer.colourImage : g_transfer.greySpool;
}

// Lines of the spool file that fit the read-back buffer and, when interpolating, whose
// interpolated rows fit the interpolation output.
uint32_t ReadBackLinesCapacity() {
    const uint32_t lineBytes = g_transfer.spoolImage.lineBytes;
    if (lineBytes == 0 || g_buffers.readBack.data == nullptr) return 0;
    uint32_t lines = g_buffers.readBack.size / lineBytes;
    if (Interpolating()) {
        const uint64_t perLine = uint64_t{Factor()} * Factor() * lineBytes;
        if (perLine == 0 || g_buffers.interpolationOutput.data == nullptr) return 0;
        lines = std::min<uint64_t>(lines, g_buffers.interpolationOutput.size / perLine);
    }
    return lines;
}

// A staging block of the output buffer's size, unless it is held already.
int AllocateStaging(GlobalBlock& block) {
    return block.data != nullptr || AllocateGlobal(block, g_buffers.outputBufferBytes);
}

// Writes finished rows (engine format, top line first) into the output file at their places.
int PutOutputRows(const uint8_t* rows, uint32_t firstRow, uint32_t count) {
    const FileImage& image = g_transfer.outputImage;
    if (count == 0) return 1;
    if (g_transfer.outputFormat != TWFF_BMP) {
        const uint64_t at = TiffDataOffset(image.kind) + uint64_t{firstRow} * image.lineBytes;
        return WriteAt(g_transfer.output, at, rows, count * image.lineBytes) != 0;
    }
    BmpLayout layout{};
    if (!BmpLayoutOf(image, layout)) return 0;
    // Reuse the write buffer in chunks so that one write places a run of rows.
    GlobalBlock& staging = g_buffers.writeBuffer;
    const uint32_t perChunk = staging.data ? staging.size / layout.rowBytes : 0;
    if (perChunk == 0) return 0;
    for (uint32_t done = 0; done < count;) {
        const uint32_t n = std::min(perChunk, count - done);
        if (!PackBitmapRows(image.kind, {rows + size_t{done} * image.lineBytes, size_t{n} * image.lineBytes},
                            image.lineBytes, n, layout.rowBytes, {staging.data, staging.size}))
            return 0;
        const uint32_t lastRow = firstRow + done + n - 1;
        if (!WriteAt(g_transfer.output, BmpRowOffset(layout, image.lines, lastRow), staging.data, n * layout.rowBytes))
            return 0;
        done += n;
    }
    return 1;
}

}  // namespace

// ---- Spool files ----

void CloseSpoolFiles() {
    CloseFile(g_transfer.colourImage);
    CloseFile(g_transfer.greySpool);
    PointLoopAt(g_transfer.route == TransferRoute::kFileDirect ? g_transfer.output : kNoFile);
}

void DeleteSpoolFiles() {
    CloseSpoolFiles();
    if (g_transfer.colourName[0]) DeleteFileA(g_transfer.colourName);
    if (g_transfer.greyName[0]) DeleteFileA(g_transfer.greyName);
}

void ReleaseImage(bool keepOutput) {
    ReleaseTransferBuffers();
    ReleaseCarriedLine();
    DeleteSpoolFiles();
    const bool hadOutput = g_transfer.output != kNoFile;
    CloseFile(g_transfer.output);
    PointLoopAt(kNoFile);
    if (hadOutput && !keepOutput && g_transfer.outputName[0]) DeleteFileA(g_transfer.outputName);
    ClearTransferRecord(g_transfer);
}

// Releases everything of the image; the output file is kept only after a transfer that ended
// with TWRC_XFERDONE.
void ReleaseTransfer() { ReleaseImage(g_session.returnCode == TWRC_XFERDONE); }

// The end of a spooled image: everything goes, the spool files are deleted.
void EndSpooledTransfer() {
    ClearScanProgress();
    ReleaseTransfer();
}

namespace {

// Reads `lines` spooled lines and runs the read-back steps on them. The finished rows, f x
// the spool line each and f x lines of them, stand one after the other in the read-back
// buffer, or in the interpolation output when interpolating; null on failure.
const uint8_t* ReadBackRows(FileHandle file, uint32_t lines) {
    const uint32_t lineBytes = g_transfer.spoolImage.lineBytes;
    uint8_t* block = g_buffers.readBack.data;
    if (block == nullptr || uint64_t{lines} * lineBytes > g_buffers.readBack.size) return nullptr;
    if (!ReadHere(file, block, lines * lineBytes)) return nullptr;
    g_transfer.spoolRead += lines;
    const uint16_t mode = g_settings.scanMode;
    const uint32_t channels = FilterChannels(mode);
    if (g_settings.deMoire && channels != 0) {
        ApplyLineFilter(LineFilter::kBlur, block, lineBytes, lines, mode);
    }
    if (g_settings.filterMode >= filter::kInvert && g_settings.filterMode <= filter::kEmboss)
        ApplyLineFilter(SelectLineFilter(g_settings.filterMode, mode), block, lineBytes, lines, mode);
    g_acq.progressLines += lines;
    ShowScanProgress(ProcessingMessage(ProcessingStage::kReadBack), ProgressTexts::kFirstOnly);
    if (!Interpolating()) return block;
    const bool oneBit = g_transfer.kind == ImageKind::kBilevel;
    const uint16_t pixels = static_cast<uint16_t>(oneBit ? lineBytes * 8 : WidthPixels(g_transfer.kind, lineBytes));
    if (!InterpolateLines(oneBit ? kInterpolateOneBit : kInterpolateEightBit,
                          {block, size_t{lines} * lineBytes},
                          {g_buffers.interpolationOutput.data, g_buffers.interpolationOutput.size}, pixels,
                          static_cast<uint16_t>(lines)))
        return nullptr;
    return g_buffers.interpolationOutput.data;
}

}  // namespace

// Reads `lines` spooled lines, runs the read-back steps on them and leaves the finished rows
// (rowBytes each) at `dest`. 1 on success.
int ReadBackStrip(FileHandle file, uint32_t lines, uint32_t rowBytes, uint8_t* dest) {
    const uint8_t* rows = ReadBackRows(file, lines);
    if (rows == nullptr) return 0;
    const uint32_t f = Factor();
    const uint32_t rowLength = f * g_transfer.spoolImage.lineBytes;
    for (uint32_t i = 0; i < f * lines; ++i)
        std::memcpy(dest + size_t{i} * rowBytes, rows + size_t{i} * rowLength, std::min(rowLength, rowBytes));
    return 1;
}

int FillMemXferRecord() {
    TW_IMAGEMEMXFER& r = g_memXfer;
    uint32_t bytesPerRow = 0;
    if (g_transfer.route == TransferRoute::kMemorySpool) {
        bytesPerRow = g_transfer.readBackRowBytes;
    } else if (Interpolating()) {
        bytesPerRow = g_plan.deliveredBytesPerRow;
    } else {
        bytesPerRow = g_plan.deMoireReduction ? g_plan.reducedLineBytes : g_plan.outputBytesPerLine;
    }
    const uint32_t rows = g_transfer.route == TransferRoute::kMemorySpool ? g_transfer.stripRows : g_hostStrip.rows;
    r.Compression = 0;  // uncompressed
    r.BytesPerRow = bytesPerRow;
    r.Columns = static_cast<TW_UINT32>(g_imageInfo.ImageWidth);
    r.Rows = rows;
    r.XOffset = 0;
    if (g_transfer.route == TransferRoute::kMemorySpool) {
        r.YOffset = g_acq.rowsDelivered;
        g_acq.rowsDelivered += rows;
    } else {
        // The strip loop has already counted this strip's rows.
        r.YOffset = g_acq.rowsDelivered - rows;
    }
    r.BytesWritten = bytesPerRow * rows;
    g_transfer.stripRows = 0;
    return g_session.returnCode == TWRC_XFERDONE ? 0 : 1;
}

int DeliverStripFromSpool() {
    if (PumpMessages(EscKey::kCancelsScan)) {
        CancelTransfer();
        return 0;
    }
    const uint32_t f = Factor();
    g_transfer.readBackRowBytes = f * g_transfer.spoolImage.lineBytes;
    g_transfer.imageRows = f * g_transfer.spoolImage.lines;
    g_acq.newImage = 0;
    const uint32_t internalRows = f * ReadBackLinesCapacity();
    const uint32_t capacity = ReadBackStripCapacity({g_memXfer.Memory.Length, g_transfer.readBackRowBytes,
                                                     g_settings.scanMode, Interpolating(), g_settings.dpiScale,
                                                     internalRows});
    if (capacity == 0) {
        FailMemory();
        return 0;
    }
    const uint32_t left = g_transfer.imageRows - std::min(g_transfer.imageRows, g_acq.rowsDelivered);
    if (capacity < left) {
        g_transfer.stripRows = static_cast<uint16_t>(capacity);
        g_session.returnCode = TWRC_SUCCESS;
    } else {
        g_transfer.stripRows = static_cast<uint16_t>(left);
        g_session.returnCode = TWRC_XFERDONE;
    }
    if (g_transfer.stripRows != 0) {
        const uint32_t lines = InputLinesFor(g_transfer.stripRows, f);
        if (!ReadBackStrip(SpoolFile(), lines, g_transfer.readBackRowBytes,
                           static_cast<uint8_t*>(g_memXfer.Memory.TheMem)))
            return 0;
    }
    if (!FillMemXferRecord()) EndSpooledTransfer();
    return 1;
}

namespace {

// Reads the whole spool file back and places every finished row into the output file.
int CompleteOutputFromSpool() {
    const uint32_t capacity = ReadBackLinesCapacity();
    const uint32_t f = Factor();
    const uint32_t rowBytes = g_transfer.outputImage.lineBytes;
    if (capacity == 0 || rowBytes != f * g_transfer.spoolImage.lineBytes) {
        FailMemory();
        return 0;
    }
    // The finished rows go into the output file from where the read-back leaves them.
    uint32_t row = 0;
    while (g_transfer.spoolRead < g_transfer.spoolImage.lines) {
        if (PumpMessages(EscKey::kCancelsScan)) {
            CancelTransfer();
            return 0;
        }
        const uint32_t lines = std::min(capacity, g_transfer.spoolImage.lines - g_transfer.spoolRead);
        const uint8_t* rows = ReadBackRows(SpoolFile(), lines);
        if (rows == nullptr) {
            ReportScanError(TWCC_OPERATIONERROR, str::kReadFileFailure);
            return 0;
        }
        if (!PutOutputRows(rows, row, f * lines)) {
            FailDisk();
            return 0;
        }
        row += f * lines;
    }
    return 1;
}

}  // namespace

int BeginImageTransfer() {
    ClearTransferRecord(g_transfer);
    BeginScanProgress();
    const bool file = FileTransfer();
    g_transfer.kind = ImageKindOf(g_settings.scanMode);
    g_transfer.spoolImage = {g_transfer.kind, g_plan.outputBytesPerLine, g_plan.linesToScan, g_plan.scanResolution};
    g_transfer.outputImage = DeliveredImage({g_settings.scanMode, g_plan.outputBytesPerLine, g_plan.linesToScan,
                                             g_plan.scanResolution, Interpolating(), g_settings.dpiScale});
    if (!SetupTransferBuffers() || (Interpolating() && !SetupInterpolationBuffers())) {
        FailMemory();
        return 0;
    }
    if (!file) {
        g_transfer.route = Filtered() ? TransferRoute::kMemorySpool : TransferRoute::kMemoryStrips;
        if (!Filtered()) return 1;
    } else {
        g_transfer.outputFormat = TableValueAt(captable::kFileFormat, g_caps.fileFormatIndex);
        std::snprintf(g_transfer.outputName, sizeof g_transfer.outputName, "%s", g_currentFileSetup.FileName);
        const bool tiff = g_transfer.outputFormat == TWFF_TIFF;
        if (!tiff && g_transfer.outputFormat != TWFF_BMP) {
            FailDisk();
            return 0;
        }
        g_transfer.route = tiff && !Filtered() && !Interpolating() ? TransferRoute::kFileDirect : TransferRoute::kFileSpool;
        g_transfer.output = g_transfer.outputImage.kind == ImageKind::kNone
                                ? kNoFile
                                : CreateTransferFile(g_transfer.outputName, g_transfer.outputFormat, g_transfer.outputImage);
        if (g_transfer.output == kNoFile) {
            g_transfer.outputName[0] = '\0';  // nothing of ours to delete
            FailDisk();
            return 0;
        }
    }
    // Lines the scan writes are staged in the read-back buffer (colour) or the write buffer.
    if (!AllocateStaging(g_buffers.readBack) || !AllocateStaging(g_buffers.writeBuffer)) {
        FailMemory();
        return 0;
    }
    if (g_transfer.route == TransferRoute::kFileDirect) {
        PointLoopAt(g_transfer.output);
        return 1;
    }
    NameSpoolFile(g_transfer);
    FileHandle& spool = SpoolFile();
    spool = g_transfer.kind == ImageKind::kColour ? CreateColourSpoolFile(g_transfer.colourName, g_transfer.spoolImage)
                                                  : CreateGreySpoolFile(g_transfer.greyName, g_transfer.spoolImage);
    if (spool == kNoFile) {
        FailDisk();
        return 0;
    }
    PointLoopAt(spool);
    return 1;
}

void RunMemoryOrFileTransfer() {
    if (!KnownMode()) {
        Fail(TWCC_OPERATIONERROR);
        return;
    }
    g_hostStrip.buffer = FileTransfer() ? nullptr : static_cast<uint8_t*>(g_memXfer.Memory.TheMem);
    g_hostStrip.length = FileTransfer() ? 0 : g_memXfer.Memory.Length;
    if (g_acq.newImage) {
        g_acq.readNeeded = 0;
        g_acq.rowsDelivered = 0;
        if (!BeginImageTransfer()) {
            ReleaseTransfer();
            return;
        }
    }
    if (g_transfer.route == TransferRoute::kMemoryStrips) {
        if (!TransferMemoryStrip()) {
            ReleaseTransfer();
            return;
        }
        if (!FillMemXferRecord()) ReleaseTransfer();
        return;
    }
    if (!g_transfer.scanned) {
        // The whole image first, into the output or the spool file.
        if (!ScanWholeImage()) {
            ReleaseTransfer();
            return;
        }
        g_acq.progressLines = 0;
        ShowScanProgress(ProcessingMessage(ProcessingStage::kAfterScan), ProgressTexts::kFirstOnly);
        if (g_transfer.route == TransferRoute::kFileDirect) {
            ReleaseTransfer();  // TWRC_XFERDONE: the output file is complete and kept
            return;
        }
        PointLoopAt(kNoFile);
        FileHandle spool = SpoolFile();
        if (!SeekTo(spool, TiffDataOffset(g_transfer.kind))) {
            FailDisk();
            EndSpooledTransfer();
            return;
        }
        g_acq.newImage = 0;
        g_transfer.scanned = 1;
        if (g_transfer.route == TransferRoute::kFileSpool) {
            const int ok = CompleteOutputFromSpool();
            if (ok) g_session.returnCode = TWRC_XFERDONE;
            EndSpooledTransfer();
            return;
        }
    }
    if (!DeliverStripFromSpool()) {
        if (!g_cancelRequested && g_session.returnCode != TWRC_FAILURE)
            ReportScanError(TWCC_OPERATIONERROR, str::kReadFileFailure);
        EndSpooledTransfer();
    }
}

/*
 * Runs one preview from the first command to the finished bitmap. The commands go out in a fixed
 * order, and the image-status reply yields the plan from which the buffer sizes, block reads and
 * file layout follow. Single-channel lines land in the raw buffer, are assembled into RGB lines in
 * the output buffer, then become bitmap rows that are written in one go. Small owner types hold
 * the driver, memory and file, so an early return releases whatever was acquired and deletes an
 * unfinished file.
 */
#include <windows.h>

#include <algorithm>
#include <array>
#include <memory>
#include <span>
#include <string>

#include "device/io_driver.h"
#include "device/read_block.h"
#include "device/segment_table.h"
#include "imaging/colour_assembly.h"
#include "imaging/colour_tables.h"
#include "prescan/prescan.h"
#include "prescan/preview_bitmap.h"
#include "prescan/preview_plan.h"
#include "shared/command_blocks.h"
#include "shared/install_dir.h"
#include "shared/message_queue.h"
#include "shared/preview_module.h"

namespace {

// The I/O driver for the length of one call (commands go with handle 0: ADDR_CHK is not asked).
struct DriverBinding {
    DriverBinding() : bound(BindIoDriver() == 1) {}
    ~DriverBinding() { UnbindIoDriver(); }
    DriverBinding(const DriverBinding&) = delete;
    DriverBinding& operator=(const DriverBinding&) = delete;
    const bool bound;
};

// A moveable, zero-filled global memory block, locked while it is held.
class GlobalBuffer {
public:
    GlobalBuffer() = default;
    ~GlobalBuffer() { Release(); }
    GlobalBuffer(const GlobalBuffer&) = delete;
    GlobalBuffer& operator=(const GlobalBuffer&) = delete;

    // An earlier block is released first, so its pointers die here. The size is set only once the
    // lock succeeds; after a failure bytes() is an empty span.
    bool Allocate(uint32_t bytes) {
        Release();
        handle_ = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
        data_ = handle_ != nullptr ? static_cast<uint8_t*>(GlobalLock(handle_)) : nullptr;
        if (data_ == nullptr) {
            Release();
            return false;
        }
        size_ = bytes;
        return true;
    }
    uint8_t* data() const { return data_; }
    std::span<uint8_t> bytes() const { return {data_, size_}; }

private:
    // Also cleans up a half-done Allocate: a handle whose lock failed is freed without being
    // unlocked.
    void Release() {
        if (handle_ != nullptr) {
            if (data_ != nullptr) GlobalUnlock(handle_);
            GlobalFree(handle_);
        }
        handle_ = nullptr;
        data_ = nullptr;
        size_ = 0;
    }
    HGLOBAL handle_ = nullptr;
    uint8_t* data_ = nullptr;
    uint32_t size_ = 0;
};

// The bitmap file: closed, and deleted unless the whole image went into it. A file that could
// not be opened is not touched.
class BitmapFile {
public:
    explicit BitmapFile(std::wstring path) : path_(std::move(path)) {}
    // The handle must be closed before the deletion: the file is opened without sharing, so
    // Windows would refuse to delete it while it is open.
    ~BitmapFile() {
        if (handle_ == INVALID_HANDLE_VALUE) return;
        CloseHandle(handle_);
        if (!kept_) DeleteFileW(path_.c_str());
    }
    BitmapFile(const BitmapFile&) = delete;
    BitmapFile& operator=(const BitmapFile&) = delete;

    // CREATE_ALWAYS empties an existing bitmap at once, so the previous preview is lost even if
    // this one fails later.
    bool Create() {
        handle_ = CreateFileW(path_.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
        return handle_ != INVALID_HANDLE_VALUE;
    }
    // A short write counts as a failure too, which is how a disk that fills up during the write is
    // noticed.
    bool Write(std::span<const uint8_t> bytes) {
        DWORD written = 0;
        return WriteFile(handle_, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
               written == bytes.size();
    }
    bool SeekTo(uint32_t offset) {
        LARGE_INTEGER to{};
        to.QuadPart = offset;
        return SetFilePointerEx(handle_, to, nullptr, FILE_BEGIN) != 0;
    }
    void Keep() { kept_ = true; }

private:
    std::wstring path_;
    HANDLE handle_ = INVALID_HANDLE_VALUE;
    bool kept_ = false;
};

// The blocks of one call (the stop block serves Esc).
struct PreviewBlocks {
    Block testUnitReady;
    ToneBlock toneTables;
    Block setWindow;
    Block getParameters;
    Block imageStatus;
    Block read;
    Block stop;
    // The read block carries the address of this table, so it must stay in place until the last
    // read is over.
    uint8_t rawTable[kSegmentTableBytes];
};

// The raw and holding buffers are reused from block to block, while output and image span the
// whole scan. rawCapacity counts single-channel lines, not bytes.
struct PreviewBuffers {
    GlobalBuffer raw;      // the driver's segments; the block's lines are gathered to its start
    GlobalBuffer output;   // the assembled lines of the whole scan
    GlobalBuffer holding;  // red and green lines ahead of blue
    GlobalBuffer image;    // the bitmap's rows
    uint16_t segmentCount = 0;
    uint32_t rawCapacity = 0;
};

uint16_t Send(Block& block, uint32_t command) { return SendCommand(block.data(), command); }

// The order matters: DescribeBuffer fills the segment table, TreatRawSegments works on that table
// and gives the lines it can take, and SegmentsWithin checks the treated entries against the
// buffer. The capacity must reach plan.blockRawLines because the plan counted its longest block
// without a limit, whereas ScanPreview counts with this capacity as the limit.
bool SetUpTransferBuffers(const PreviewPlan& plan, PreviewBlocks& blocks, PreviewBuffers& buffers) {
    if (!buffers.raw.Allocate(plan.rawBufferBytes) || !buffers.output.Allocate(plan.outputBufferBytes) ||
        !buffers.holding.Allocate(plan.holdingBytes))
        return false;
    buffers.segmentCount = DescribeBuffer(buffers.raw.data(), plan.rawBufferBytes, blocks.rawTable, plan.pixels);
    if (buffers.segmentCount < kMinSegmentCount || buffers.segmentCount > kSegmentEntries) return false;
    buffers.rawCapacity = TreatRawSegments(blocks.rawTable, buffers.segmentCount, plan.pixels);
    return buffers.rawCapacity >= plan.blockRawLines &&
           SegmentsWithin(blocks.rawTable, buffers.segmentCount, DriverAddress(buffers.raw.data()), plan.rawBufferBytes);
}

bool EnoughDiskSpace(const std::wstring& directory, uint64_t needed) {
    ULARGE_INTEGER available{}, total{}, free{};
    // A drive that cannot tell is taken as roomy: a full one fails the write instead.
    if (!GetDiskFreeSpaceExW(directory.c_str(), &available, &total, &free)) return true;
    // This compares the space available to the calling user, which a disk quota can make smaller
    // than the free space of the drive.
    return available.QuadPart >= needed;
}

// Reads and assembles the scan block by block; returns the lines assembled. Esc (stop command)
// and a failed read end it early.
uint32_t ScanPreview(const PreviewPlan& plan, PreviewBlocks& blocks, const PreviewBuffers& buffers) {
    // Both accumulators carry the line sequence from one block to the next, so they must live
    // outside the loop and see the same blocks in the same order.
    AssemblyAccumulators assembly{};
    RawCountAccumulators rawCount{};
    // Assembled lines are packed at three bytes per pixel, which can be less than the reported
    // line length: 920 reported bytes give 306 pixels and 918 bytes here.
    const size_t lineBytes = size_t{3} * plan.pixels;
    blocks.stop.setU16(cmd::stop::kLines, plan.lines);
    uint32_t done = 0;
    while (done < plan.lines) {
        // Esc is looked at before a block, the first included, so a read already under way is
        // finished before the stop command goes out.
        if (PumpPendingMessages(EscKey::kCancelsScan)) {
            Send(blocks.stop, cmd::kStop);
            break;
        }
        const uint32_t first = done == 0 ? 1 : 0;
        const uint32_t lines = PreviewBlockLines(done, plan.lines);
        const uint32_t raw = CountRawLinesNeeded(rawCount, first, buffers.rawCapacity, lines, plan.sequence);
        // The line position fits 16 bits because plan.lines does. The raw count goes along because
        // the driver delivers single-channel lines, not RGB lines.
        FillReadBlock(blocks.read, {plan.lineBytes, lines, static_cast<uint16_t>(done), static_cast<uint16_t>(done),
                                    buffers.segmentCount, DriverAddress(blocks.rawTable), true, raw});
        const uint16_t status = Send(blocks.read, cmd::kRead);
        blocks.read.setU16(cmd::read::kZero32, 0);
        // Leaving before done is advanced keeps the failed block out of the returned count, while
        // the blocks before it remain usable.
        if (status != kStatusGood) break;
        // The assembly takes exactly the raw lines read; a block they cannot complete ends the scan.
        if (GatherSegmentLines(blocks.rawTable, buffers.segmentCount, raw, plan.pixels, buffers.raw.data()) != raw)
            break;
        // The input is exactly raw lines of one byte per pixel, gathered without gaps. The output
        // starts after the lines already done, so the blocks join up in the output buffer.
        if (!AssembleColourLines(assembly, first, plan.pixels, static_cast<uint16_t>(lines),
                                 buffers.raw.bytes().first(size_t{raw} * plan.pixels),
                                 buffers.output.bytes().subspan(done * lineBytes), buffers.holding.bytes(),
                                 plan.sequence))
            break;
        done += lines;
    }
    return done;
}

}  // namespace

uint16_t RunPreviewScan(uint32_t filmArgument, uint16_t source) {
    const std::array<ToneTable, 3> curves = OutputCurveTables();
    // Declared before the blocks, file and buffers, so it is destroyed after them and the driver
    // stays bound until they are gone.
    const DriverBinding driver;
    if (!driver.bound) return preview::kNotReady;
    const auto blocks = std::make_unique<PreviewBlocks>();

    std::fill_n(blocks->testUnitReady.data() + cmd::test_unit_ready::kDataArea, cmd::test_unit_ready::kDataBytes,
                uint8_t{0});
    Send(blocks->testUnitReady, cmd::kTestUnitReady);  // identification only: the status does not matter

    FillPreviewToneTables(blocks->toneTables, curves);
    if (SendCommand(blocks->toneTables.data(), cmd::kSendToneTables) != kStatusGood) return preview::kNotReady;

    FillPreviewWindow(blocks->setWindow, filmArgument, source);
    if (Send(blocks->setWindow, cmd::kSetWindow) != kStatusGood) return preview::kNotReady;

    blocks->getParameters.setStatus(0);
    blocks->getParameters.setU16(cmd::get_parameters::kZero, 0);
    if (Send(blocks->getParameters, cmd::kGetParameters) != kStatusGood) return preview::kNotReady;

    // A failure of this command has its own result, kCoverOpen; the other commands whose status is
    // checked give kNotReady.
    blocks->imageStatus.setU16(cmd::get_image_status::kOne, 1);
    if (Send(blocks->imageStatus, cmd::kGetImageStatus) != kStatusGood) return preview::kCoverOpen;
    PreviewPlan plan{};
    if (!PlanPreview(ReadImageStatusReply(blocks->imageStatus), plan)) return preview::kNotReady;

    const std::wstring directory = InstallDirectory();
    BitmapFile file(directory + preview::kBitmapFile);
    std::array<uint8_t, bmp::kFileHeaderBytes + dib::kInfoHeaderBytes> headers{};
    // The empty directory is tested first, so no bitmap is created under a bare file name. From a
    // successful Create onwards, any return before Keep deletes the file.
    if (directory.empty() || !file.Create() || EncodePreviewHeaders(plan, headers) != headers.size() ||
        !file.Write(headers) || !file.SeekTo(plan.bitmap.fileSize))
        return preview::kFileError;

    PreviewBuffers buffers;
    if (!SetUpTransferBuffers(plan, *blocks, buffers)) return preview::kNotReady;
    if (!EnoughDiskSpace(directory, uint64_t{plan.imageBytes} + preview::kDiskReserveBytes))
        return preview::kNoDiskSpace;
    if (!buffers.image.Allocate(plan.imageBytes)) return preview::kNoMemory;

    // A scan cut short is not an error here: the assembled lines are placed, the remaining rows
    // stay black from the zero-filled buffer, and the result is still kWritten. That holds even
    // for no lines at all.
    const uint32_t assembled = ScanPreview(plan, *blocks, buffers);
    PlacePreviewRows(plan, buffers.output.bytes(), assembled, buffers.image.bytes());

    // The file position was moved away from the headers earlier, so it must be set to the start of
    // the pixel data before the rows are written.
    if (!file.SeekTo(plan.bitmap.offBits) || !file.Write(buffers.image.bytes().first(plan.imageBytes)))
        return preview::kFileError;
    // This must follow the complete write, since the destructor deletes the file otherwise.
    file.Keep();
    return preview::kWritten;
}

// The simulated scanner: one record of state and the procedures behind SPI_CALL and
// BUF_ADDR. Platform-free; the Windows module keeps one instance and binds the clock, the
// caller's memory and the log file.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "chart.h"
#include "line_sequence.h"
#include "sim_api.h"
#include "sim_config.h"

namespace sim {

// The caller's memory that 32-bit addresses in the read block and segment tables name.
struct AddressSpace {
    // Pointer to `bytes` bytes at `address`, or nullptr when they are not the caller's.
    uint8_t* (*resolve)(void* context, uint32_t address, uint32_t bytes) = nullptr;
    void* context = nullptr;
};

struct Environment {
    AddressSpace memory;
    uint32_t (*now)(void* context) = nullptr;     // milliseconds; nullptr reads as 0
    void* clockContext = nullptr;
    void (*logSink)(void* context, const char* line) = nullptr;  // each log line as it happens
    void* logContext = nullptr;
};

inline constexpr size_t kLogCapacity = 65536;

// The scan that the last accepted set-window command prepared.
struct ScanState {
    bool windowSet = false;      // reads and image status are accepted
    bool started = false;        // a read has delivered lines
    bool pageUsed = false;
    Window window;
    Mode mode = Mode::Colour;
    Source source = Source::Reflective;
    uint32_t resolution = 0;     // resolution scanned at
    uint32_t page = 0;           // feeder page, from 1
    Geometry geometry;
    uint32_t nextRow = 0;        // non-colour: next row to deliver
    uint64_t rawDelivered = 0;   // lines delivered by reads of this scan
    LineSequence sequence;
    std::unique_ptr<RowSampler> sampler;
    // Colour: recent sensor rows, since the channels of one row arrive apart.
    std::vector<std::vector<uint16_t>> rowCache;
    std::vector<int64_t> rowCacheTag;
};

struct ScannerState {
    SimConfig config;
    BedImage bedImage;
    Environment env;
    ToneTables tables = IdentityTables();
    uint32_t pagesLeft = 0;
    uint32_t pagesUsed = 0;
    bool busyPending = false;
    uint32_t busySince = 0;
    std::vector<uint32_t> sends;   // sends per command number (0 ... 255; higher share the last)
    ScanState scan;
    std::vector<LogRecord> log;
    uint32_t logSequence = 0;
    uint32_t logDropped = 0;
    uint32_t transferDelayMs = 0;  // time the last read would take at the configured rate
};

// Starts from the configuration: options, pages, tables, counters and log all fresh.
// `image` (may be empty) is the bed picture already read by the caller.
void ResetScanner(ScannerState& s, const SimConfig& config, BedImage image);

// Executes one command on the caller's block and returns the status it wrote.
// A null block gets kStatusBadBlock and nothing is written.
uint16_t ExecuteCommand(ScannerState& s, uint8_t* block, uint32_t handle, uint32_t command);

// BUF_ADDR: describes `size` bytes at `address` as segments of the configured granularity
// (65536 bytes: each segment is one DMA window), each whole granule one entry with its
// length, the lines of `lineBytes` it holds, its index and address; then one more entry with
// whatever remains of the buffer (often 0 bytes), which readers leave unused. Writes at most
// 256 entries and returns the number of entries the buffer needs; 0 for unusable arguments.
uint16_t DescribeBuffer(ScannerState& s, uint32_t address, uint32_t size, uint8_t* table, uint32_t lineBytes);

// The log, as text: one line per record, "key=value" pairs (README.md).
std::string FormatLogRecord(const LogRecord& r);

}  // namespace sim

// Any bytes as a COLORB file (cut, as the Windows reader reads it, to one byte more than a
// balance file holds): the tables are the file's own when it is exactly 768 bytes, otherwise
// the identity, never a mix of the old tables and the file; and balanced pixels go through
// exactly the tables taken. The last bytes also name a batch job's file.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_input.h"
#include "imaging/colour_tables.h"

namespace {

using fuzz::Require;

bool IsIdentity(const std::array<uint8_t, 256>& t) {
    for (size_t i = 0; i < t.size(); ++i)
        if (t[i] != i) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const size_t read = std::min(size, kColourBalanceFileBytes + 1);
    // Tables left by an earlier balance, none of them the identity.
    ColourBalanceTables tables{};
    for (size_t i = 0; i < 256; ++i) {
        tables.red[i] = static_cast<uint8_t>(255 - i);
        tables.green[i] = static_cast<uint8_t>(i ^ 0x5A);
        tables.blue[i] = static_cast<uint8_t>(i * 3 + 1);
    }
    const int taken = ParseColourBalanceFile(size == 0 ? nullptr : data, read, tables);
    Require(taken == (read == kColourBalanceFileBytes ? 1 : 0));
    if (taken) {
        Require(std::memcmp(tables.red.data(), data, 256) == 0);
        Require(std::memcmp(tables.green.data(), data + 256, 256) == 0);
        Require(std::memcmp(tables.blue.data(), data + 512, 256) == 0);
    } else {
        Require(IsIdentity(tables.red) && IsIdentity(tables.green) && IsIdentity(tables.blue));
    }

    // Pixels from the input through the tables in both byte orders.
    const size_t pixels = std::min<size_t>(size / 3, 400);
    for (const uint16_t order : {kPixelOrderRgb, kPixelOrderBgr, uint16_t{7}}) {
        std::vector<uint8_t> px(data, data + 3 * pixels);
        ApplyColourBalance(px.data(), static_cast<uint32_t>(pixels), tables, order);
        const bool bgr = order == kPixelOrderBgr;
        for (size_t p = 0; p < pixels; ++p) {
            const uint8_t* in = data + 3 * p;
            Require(px[3 * p] == (bgr ? tables.blue : tables.red)[in[0]]);
            Require(px[3 * p + 1] == tables.green[in[1]]);
            Require(px[3 * p + 2] == (bgr ? tables.red : tables.blue)[in[2]]);
        }
    }

    // A batch job's file names its job: the digits between "COLORB" and ".DAT" read back as the
    // job's number (a name of another job would balance with another job's tables).
    uint32_t job = 0;
    for (size_t i = 0; i < 4 && i < size; ++i) job |= static_cast<uint32_t>(data[size - 1 - i]) << (8 * i);
    const std::string name = ColourBalanceFileName(true, job);
    Require(name.size() > 10 && name.compare(0, 6, "COLORB") == 0 && name.compare(name.size() - 4, 4, ".DAT") == 0);
    const std::string digits = name.substr(6, name.size() - 10);
    Require(digits.find_first_not_of("0123456789") == std::string::npos && std::stoull(digits) == job);
    return 0;
}

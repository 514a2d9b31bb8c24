/*
 * Translates between the scanner's blocks, the host's TWAIN values and the program's own settings.
 * An inquiry block becomes facts, which then become the identity text; a layout becomes a window
 * in scanner units; and capability values become a resolution or a tone. The functions keep no
 * state: results are returned or written into the identity or window block passed in. Out-of-range
 * input is mostly limited to a usable value, while FrameRefusal answers with a message id.
 */
#include "device/identify_rules.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "shared/capability_state.h"
#include "shared/scan_settings.h"
#include "shared/string_ids.h"

namespace {
constexpr char kInfoSuffix[] = "ORBALUX.DS\nParallel Port\n";
constexpr char kFamily[] = "Flatbed Scanner";

// Inches (whole part and 1/65536) to window units, kept within 0 ... limit.
uint16_t ToUnits(const TW_FIX32& inches, uint16_t limit) {
    // Frac counts 1/65536 of an inch: at 1200 units per inch, 8 whole and 32768 fraction give 8.5
    // * 1200 = 10200.
    const double value = (inches.Whole + inches.Frac / 65536.0) * kModelCode;
    // Zero and negative lengths become 0 here, since converting a negative double to an unsigned
    // type is undefined. The upper limit is likewise applied before the cast.
    if (!(value > 0)) return 0;
    return static_cast<uint16_t>(std::min(value, static_cast<double>(limit)));
}
}  // namespace

InquiryFacts ReadInquiry(const Block& b) {
    InquiryFacts facts{};
    const uint8_t options = b.u8(cmd::test_unit_ready::kOptionByte);
    facts.transparencyUnit = (options & cmd::test_unit_ready::kOptTransparency) != 0;
    facts.feeder = (options & cmd::test_unit_ready::kOptFeeder) != 0;
    facts.feederPaper = (options & cmd::test_unit_ready::kOptFeederPaper) != 0;
    for (size_t i = 0; i < 4; ++i) {
        // The revision is written to the profile and shown to the host: a control character
        // (a line break would start a line of its own in the profile) becomes a blank.
        const uint8_t c = b.u8(cmd::test_unit_ready::kFirmware + i);
        // A zero byte is kept as it is, because MarkIdentityFound lets it end the text.
        facts.firmware[i] = static_cast<char>(c != 0 && (c < 0x20 || c == 0x7F) ? ' ' : c);
        facts.modelWords[i] = b.u16(cmd::test_unit_ready::kModelWords + 2 * i);
    }
    facts.firmware[4] = '\0';
    return facts;
}

// Changes only the first character; the rest of the version text stays as it was.
void MarkIdentityNotFound(TW_IDENTITY& identity) { identity.Version.Info[0] = '0'; }

void MarkIdentityFound(TW_IDENTITY& identity, const InquiryFacts& facts) {
    char* info = identity.Version.Info;
    std::memset(info, 0, sizeof identity.Version.Info);
    // The second firmware character is skipped: firmware "2.10" with a feeder gives "12101",
    // without one "12100".
    info[0] = '1';
    info[1] = facts.firmware[0];
    info[2] = facts.firmware[2];
    info[3] = facts.firmware[3];
    info[4] = facts.feeder ? '1' : '0';
    // A zero byte in the firmware text ends the text there, as it would for any reader.
    const size_t used = std::strlen(info);
    // Five characters before the suffix is the longest case; a zero byte in the firmware only
    // moves the suffix forward. The size of kInfoSuffix includes its terminator.
    static_assert(5 + sizeof kInfoSuffix <= sizeof identity.Version.Info);
    std::memcpy(info + used, kInfoSuffix, sizeof kInfoSuffix);
    std::memset(identity.ProductFamily, 0, sizeof identity.ProductFamily);
    std::memcpy(identity.ProductFamily, kFamily, sizeof kFamily);
}

// Copies the line rate and colour delays the scanner reported into the next window command, so
// that the command repeats them unchanged.
uint16_t KeepLineSequence(const Block& status, Block& window) {
    const uint16_t baseRate = status.u16(cmd::get_image_status::kBaseLineRate);
    window.setU16(cmd::set_window::kBaseLineRate, baseRate);
    window.setU8(cmd::set_window::kDelayRed, status.u8(cmd::get_image_status::kDelayRed));
    window.setU8(cmd::set_window::kDelayGreen, status.u8(cmd::get_image_status::kDelayGreen));
    window.setU8(cmd::set_window::kDelayBlue, status.u8(cmd::get_image_status::kDelayBlue));
    return baseRate;
}

uint16_t DelayResolution(uint16_t resolution, uint16_t baseLineRate) {
    // A rate of 0 must be caught before the division below. Resolutions up to 600 are doubled and
    // higher ones kept: 600 gives 1200, but 601 stays 601.
    if (baseLineRate == 0) return resolution <= 600 ? static_cast<uint16_t>(resolution * 2) : resolution;
    // With a model code of 1200, resolution 300 at a base rate of 600 gives 600. The result is
    // capped at 65535 before it is narrowed.
    const uint32_t value = static_cast<uint32_t>(resolution) * kModelCode / baseLineRate;
    return static_cast<uint16_t>(std::min<uint32_t>(value, 0xFFFF));
}

WindowFrame LayoutToWindow(const TW_FRAME& layout) {
    WindowFrame f{};
    // A right or bottom edge of exactly zero counts as no layout, and the default area below is
    // used.
    if (layout.Right.Whole != 0 || layout.Right.Frac != 0) {
        if (layout.Bottom.Whole != 0 || layout.Bottom.Frac != 0) {
            f = {ToUnits(layout.Left, kBedWidthUnits), ToUnits(layout.Top, kBedLengthUnits),
                 ToUnits(layout.Right, kBedWidthUnits), ToUnits(layout.Bottom, kBedLengthUnits)};
            // Swapped after the limits are applied, so the edges come out in ascending order.
            // Equal edges pass through; FrameRefusal turns down a frame without width.
            if (f.left > f.right) std::swap(f.left, f.right);
            if (f.top > f.bottom) std::swap(f.top, f.bottom);
            return f;
        }
    }
    // 8.5 mm to 216 mm across, 0 to 295 mm down.
    f.left = static_cast<uint16_t>(0.3346456692913386 * kModelCode);
    f.top = 0;
    f.right = static_cast<uint16_t>(8.503937007874016 * kModelCode);
    f.bottom = static_cast<uint16_t>(11.614173228346457 * kModelCode);
    // 216 mm is slightly more than 8.5 inches: at 1200 units per inch the right edge comes to
    // 10204, so the default also needs the bed limit.
    f.right = std::min(f.right, kBedWidthUnits);
    f.bottom = std::min(f.bottom, kBedLengthUnits);
    return f;
}

uint16_t ResolutionOfIndex(uint8_t index) {
    return index < std::size(captable::kResolutionValues) ? captable::kResolutionValues[index] : 300;
}

int8_t ToneOfCapability(int16_t value) {
    // The clamp keeps the scaled value within -127 to 127, which fits int8_t. The cast cuts toward
    // zero: 500 gives 63 and -500 gives -63.
    const int16_t v = std::clamp<int16_t>(value, -1000, 1000);
    return static_cast<int8_t>(static_cast<int>(v / 1000.0 * 127));
}

// Returns the id of the message to show, or 0 when the frame is accepted. The minimum width
// applies to line art and halftone only: a resolution of 300 with a width value of 0.05 gives 15
// and is refused, while 0.06 gives 18 and passes.
uint16_t FrameRefusal(uint16_t left, uint16_t right, uint16_t scanMode, uint16_t scanRes, double frameWidthValue) {
    if (right == left) return str::kBadScanArea;
    const bool bitonal = scanMode == kModeLineArt || scanMode == kModeHalftone;
    if (bitonal && scanRes * frameWidthValue < 16.0) return str::kScanAreaTooSmall;
    return 0;
}

/*
 * Rules that choose the texts, titles and icons of the scan messages; they work on their arguments
 * alone, and the caller loads the text and shows the box.
 */
#include "acquire/scan_messages.h"

#include "shared/command_blocks.h"
#include "shared/string_ids.h"

std::wstring FormatDiskAmount(uint32_t bytes) {
    // The shift drops the remainder, so 3000 bytes read as "2K".
    if (bytes > 1024) return std::to_wstring(bytes >> 10) + L"K";
    return std::to_wstring(bytes);
}

uint16_t SenseMessageId(uint16_t status) {
    switch (status) {
        case kStatusPaperJam:
            return str::kPaperJam;
        case kStatusNoPaper:
            return str::kNoPaper;
        case kStatusCoverOpen:
            return str::kCoverOpen;
        default:
            return str::kScannerNotReady;
    }
}

bool BrandIsSet(const std::wstring& brand) { return !brand.empty() && brand.front() != L' '; }

std::wstring BrandTitlePrefix(const std::wstring& brand) {
    return BrandIsSet(brand) ? brand + L" " : std::wstring();
}

std::wstring CompanionWindowTitle(const std::wstring& brand, const std::wstring& dsName) {
    // Unlike BrandIsSet, this rejects a lone blank but accepts a longer value that begins with
    // one, such as " X".
    const auto set = [](const std::wstring& v) { return !v.empty() && v != L" "; };
    if (set(brand) && set(dsName)) return brand + L" " + dsName;
    if (set(brand)) return brand;
    if (set(dsName)) return dsName;
    return {};
}

ScanErrorBoxRule ScanErrorBox(uint16_t id, NotFoundText notFound) {
    if (id == str::kScannerNotReady || id == str::kScannerNotFound) {
        // The own text needs both the not-found id and the caller's choice; otherwise the box
        // falls back to the not-ready text.
        const bool own = id == str::kScannerNotFound && notFound == NotFoundText::Own;
        return {own ? str::kScannerNotFound : str::kScannerNotReady, true, kBoxIconInformation};
    }
    return {id, false, kBoxIconStop};
}

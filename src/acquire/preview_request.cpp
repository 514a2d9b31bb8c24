#include "acquire/preview_request.h"

#include "shared/string_ids.h"

uint16_t PreviewMessageFor(uint16_t moduleCode) {
    switch (moduleCode) {
        case 0:
        case str::kWriteDiskError:
        case str::kInsufficientDisk:
        case str::kInsufficientMemory:
        case str::kScannerNotReady:
        case str::kCoverOpen: return moduleCode;
        default: return str::kScannerNotReady;
    }
}

PreviewArguments PreviewArgumentsFor(const SourceSelection& selection, uint16_t languageIndex, uint16_t bedType) {
    const uint32_t film = selection.filmKind | (static_cast<uint32_t>(selection.negative) << 16);
    return {film, 0, languageIndex, bedType};
}

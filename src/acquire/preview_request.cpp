/*
 * Packs the arguments for the preview module's call and turns the code it returns into a text id;
 * neither function touches shared state.
 */
#include "acquire/preview_request.h"

#include "shared/preview_module.h"
#include "shared/string_ids.h"

// PreviewMessageFor hands these codes back unchanged as text ids, so a value that differs has to
// stop the build.
static_assert(preview::kFileError == str::kWriteDiskError && preview::kNoDiskSpace == str::kInsufficientDisk &&
              preview::kNoMemory == str::kInsufficientMemory && preview::kNotReady == str::kScannerNotReady &&
              preview::kCoverOpen == str::kCoverOpen);

uint16_t PreviewMessageFor(uint16_t moduleCode) {
    switch (moduleCode) {
        case preview::kWritten:
        case preview::kFileError:
        case preview::kNoDiskSpace:
        case preview::kNoMemory:
        case preview::kNotReady:
        case preview::kCoverOpen: return moduleCode;  // the codes are the ids of their texts
        default: return str::kScannerNotReady;
    }
}

PreviewArguments PreviewArgumentsFor(const SourceSelection& selection, uint16_t languageIndex, uint16_t bedType) {
    // Film kind 3 with the negative flag at 1 gives 0x00010003.
    const uint32_t film = selection.filmKind | (static_cast<uint32_t>(selection.negative) << 16);
    return {film, 0, languageIndex, bedType};
}

// What the data source makes of the preview module's answer, and what it passes it.
#include <gtest/gtest.h>

#include "acquire/preview_request.h"
#include "shared/string_ids.h"

namespace {

TEST(PreviewRequest, TheModulesCodesAreShownAndAnythingElseReadsAsNotReady) {
    struct Case {
        uint16_t code;
        uint16_t message;
    };
    const Case cases[] = {
        {0, 0},
        {5, str::kWriteDiskError},
        {108, str::kInsufficientDisk},
        {109, str::kInsufficientMemory},
        {200, str::kScannerNotReady},
        {210, str::kCoverOpen},
        {201, str::kScannerNotReady},  // the module never says "not found"
        {1, str::kScannerNotReady},
        {0xFFFF, str::kScannerNotReady},
    };
    for (const Case& c : cases) EXPECT_EQ(PreviewMessageFor(c.code), c.message) << c.code;
}

TEST(PreviewRequest, ThePreviewIsAlwaysAReflectiveScanWhateverTheSelection) {
    const PreviewArguments args = PreviewArgumentsFor(SourceSelection{3, 1, 1}, 6, 0);
    EXPECT_EQ(args.filmAndNegative, 0x00010003u);
    EXPECT_EQ(args.source, 0u);
    EXPECT_EQ(args.language, 6u);
    EXPECT_EQ(args.bedType, 0u);
}

}  // namespace

// Control, command and resource names of the scanner window and its preview window. The numbers
// are also written in the dialog templates (ui/res), which cannot read C++ constants.
#pragma once
#include <cstdint>

namespace ctl {
// Commands of the three buttons are in shared/scanner_window_state.h (kIdScan ...).
inline constexpr int kScanModeLabel = 1021;
inline constexpr int kScanModeList = 1022;
inline constexpr int kResolutionLabel = 1023;
inline constexpr int kResolutionScroll = 1024;
inline constexpr int kResolutionBox = 1025;
inline constexpr int kDpiLabel = 1026;
inline constexpr int kWidthUnit = 1031;
inline constexpr int kLengthUnit = 1032;
inline constexpr int kUnitList = 1037;
inline constexpr int kUnitLabel = 1040;
inline constexpr int kWidthLabel = 1041;
inline constexpr int kWidthValue = 1042;
inline constexpr int kLengthLabel = 1043;
inline constexpr int kLengthValue = 1044;
inline constexpr int kImageSizeLabel = 1045;
inline constexpr int kImageSizeValue = 1046;
inline constexpr int kPositionX = 1047;
inline constexpr int kPositionY = 1048;
inline constexpr int kStatusLine = 1089;
inline constexpr int kPercentBox = 1090;
// Icon areas, left to right: scan source, single scan, batch scan, zoom, tonal adjustment.
inline constexpr int kIconSource = 1115;
inline constexpr int kIconSingle = 1301;
inline constexpr int kIconBatch = 1302;
inline constexpr int kIconZoom = 1114;
inline constexpr int kIconTonal = 1113;
// Placeholders of the etched borders.
inline constexpr int kBorders[] = {1049, 1050, 1053, 1056};
}  // namespace ctl

namespace cmd_id {
inline constexpr int kTonal = 1113;
inline constexpr int kZoom = 1114;
inline constexpr int kSourceMenu = 1115;
inline constexpr int kPositive = 1116;
inline constexpr int kNegative = 1117;
inline constexpr int kReflective = 1118;
inline constexpr int kFeederToggle = 1119;
inline constexpr int kCloseBatchList = 1301;
inline constexpr int kBatchJob = 1302;
}  // namespace cmd_id

// Menu items the window itself marks (the menu commands are the menu bar's).
namespace menu_id {
inline constexpr int kLanguage = 1085;
inline constexpr int kFilterFlip = 1209;
// Menu positions of submenus the window grays.
inline constexpr int kSettingsMenu = 0;
inline constexpr int kOptionsMenu = 2;
inline constexpr int kQuickSettingsPos = 4;
inline constexpr int kOutputMatchingPos = 6;
inline constexpr int kAutoExposurePos = 8;
inline constexpr int kDeMoirePos = 10;
inline constexpr int kAdfPos = 4;
}  // namespace menu_id

// Timers of the preview window.
inline constexpr uintptr_t kTimerScroll = 2;  // scrolling the zoomed view
inline constexpr uintptr_t kTimerAnts = 4;    // marching ants
inline constexpr uint32_t kPreviewTimerMs = 200;
inline constexpr uint32_t kReadyPollMs = 2000;        // timer 0
inline constexpr uint32_t kPreviewReadyPollMs = 1000;  // timer 99
inline constexpr uint32_t kReadyDeadlineMs = 30000;

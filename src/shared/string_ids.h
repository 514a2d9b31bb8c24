// English ids of the string table. A text is loaded as language base + id; every id the
// code loads is named here and listed in kStringIds, which the string-table test walks in
// all seven languages.
#pragma once
#include <cstdint>

namespace str {
// Identity (always loaded with base 0).
inline constexpr uint16_t kIdentityInfo = 0;
inline constexpr uint16_t kManufacturer = 2;
inline constexpr uint16_t kProductFamily = 3;

inline constexpr uint16_t kWriteDiskError = 5;
inline constexpr uint16_t kAuthor = 8;
inline constexpr uint16_t kCaption = 9;

// Scanner window controls.
inline constexpr uint16_t kScanModeLabel = 12;
inline constexpr uint16_t kResolutionLabel = 13;
inline constexpr uint16_t kDpiLabel = 14;
inline constexpr uint16_t kUnitLabel = 17;
inline constexpr uint16_t kWidthLabel = 18;
inline constexpr uint16_t kLengthLabel = 19;
inline constexpr uint16_t kImageSizeLabel = 20;
inline constexpr uint16_t kPrescanButton = 21;
inline constexpr uint16_t kScanButton = 22;
inline constexpr uint16_t kCancelButton = 23;

// Temporary-drive box.
inline constexpr uint16_t kTempDriveLine1 = 28;
inline constexpr uint16_t kTempDriveLine2 = 29;
inline constexpr uint16_t kTempDriveLine3 = 30;
inline constexpr uint16_t kTempDriveLine4 = 31;
inline constexpr uint16_t kTempDriveOk = 32;
inline constexpr uint16_t kTempDriveCancel = 33;

// Settings file boxes: the save box's ids are the load box's + 8.
inline constexpr uint16_t kLoadSettingsTitle = 34;
inline constexpr uint16_t kLoadFilesLabel = 35;
inline constexpr uint16_t kLoadExtensionLabel = 36;
inline constexpr uint16_t kLoadFileNameLabel = 37;
inline constexpr uint16_t kLoadDirectoryLabel = 38;
inline constexpr uint16_t kLoadDirectoriesLabel = 39;
inline constexpr uint16_t kLoadButton = 40;
inline constexpr uint16_t kLoadCancel = 41;
inline constexpr uint16_t kSaveSettingsTitle = 42;
inline constexpr uint16_t kSaveFilesLabel = 43;
inline constexpr uint16_t kSaveExtensionLabel = 44;
inline constexpr uint16_t kSaveFileNameLabel = 45;
inline constexpr uint16_t kSaveDirectoryLabel = 46;
inline constexpr uint16_t kSaveDirectoriesLabel = 47;
inline constexpr uint16_t kSaveButton = 48;
inline constexpr uint16_t kSaveCancel = 49;

// Scanner information box: labels 51..61 carry the strings of the same numbers.
inline constexpr uint16_t kInfoTitle = 50;
inline constexpr uint16_t kInfoFirstLabel = 51;  // "Scan Mode :"
inline constexpr uint16_t kInfoLastLabel = 61;   // "Gamma :"
inline constexpr uint16_t kInfoUnitLabel = 64;
inline constexpr uint16_t kInfoOk = 65;

// Language box.
inline constexpr uint16_t kLanguageTitle = 70;
inline constexpr uint16_t kLanguageOk = 71;
inline constexpr uint16_t kLanguageCancel = 72;

inline constexpr uint16_t kTransferFileExtension = 101;

// Scan-time messages.
inline constexpr uint16_t kReadFileFailure = 104;
inline constexpr uint16_t kInsufficientDisk = 108;
inline constexpr uint16_t kInsufficientMemory = 109;
inline constexpr uint16_t kDiskRequires = 110;
inline constexpr uint16_t kDiskHasOnly = 111;
inline constexpr uint16_t kDiskFreeUp = 112;
inline constexpr uint16_t kScannerNotReady = 200;
inline constexpr uint16_t kScannerNotFound = 201;
inline constexpr uint16_t kPaperJam = 208;
inline constexpr uint16_t kNoPaper = 209;
inline constexpr uint16_t kCoverOpen = 210;
inline constexpr uint16_t kBadResolution = 307;
inline constexpr uint16_t kBadScanArea = 315;
inline constexpr uint16_t kScanAreaTooSmall = 316;

// Host product names compared with the host's identity.
inline constexpr uint16_t kHostWinFax3 = 407;
inline constexpr uint16_t kHostWinFax4 = 412;
inline constexpr uint16_t kHostPublisher = 414;
inline constexpr uint16_t kHostTextBridge = 415;

// Progress messages.
inline constexpr uint16_t kProgressScanning = 500;
inline constexpr uint16_t kProgressEscToAbort = 502;
inline constexpr uint16_t kProgressImageProcessing = 505;
inline constexpr uint16_t kProgressDeMoire = 508;
inline constexpr uint16_t kProgressDeMoireAndProcessing = 509;
inline constexpr uint16_t kProgressTransfer = 510;
inline constexpr uint16_t kProgressCorrection = 512;
inline constexpr uint16_t kProgressPrescanning = 646;

// Scanner window hints, lists and source menu.
inline constexpr uint16_t kHintScanSource = 604;
inline constexpr uint16_t kSourceReflective = 649;
inline constexpr uint16_t kSourcePositive = 650;
inline constexpr uint16_t kSourceNegative = 651;
inline constexpr uint16_t kModeListFirst = 652;  // + ScanMode - 1011
inline constexpr uint16_t kModeListLast = 655;
inline constexpr uint16_t kUnitListFirst = 656;  // + UnitFlag
inline constexpr uint16_t kUnitListLast = 659;
inline constexpr uint16_t kHintZoom = 713;
inline constexpr uint16_t kHintTonal = 714;
inline constexpr uint16_t kHintBatchScan = 715;
inline constexpr uint16_t kHintSingleScan = 716;
inline constexpr uint16_t kHelpRegionFirst = 717;
inline constexpr uint16_t kHelpRegionLast = 720;

// Scanner information values.
inline constexpr uint16_t kInfoModeFirst = 860;  // + ScanMode - 1011
inline constexpr uint16_t kInfoModeLast = 863;
inline constexpr uint16_t kInfoUnitFirst = 864;  // + UnitFlag
inline constexpr uint16_t kInfoUnitLast = 867;
inline constexpr uint16_t kInfoOn = 868;
inline constexpr uint16_t kInfoOff = 869;
inline constexpr uint16_t kInfoReflective = 870;
inline constexpr uint16_t kInfoTransparent = 871;
inline constexpr uint16_t kInfoFilterFirst = 872;  // + FilterMode; 872 also "None" of output
inline constexpr uint16_t kInfoFilterLast = 879;
inline constexpr uint16_t kInfoMonitor = 880;
inline constexpr uint16_t kInfoPrinter = 881;
inline constexpr uint16_t kInfoNtsc = 882;
inline constexpr uint16_t kInfoFeeder = 883;

// Job list.
inline constexpr uint16_t kBatchTitle = 900;
inline constexpr uint16_t kBatchColumnFirst = 901;  // "No." .. "Status"
inline constexpr uint16_t kBatchColumnLast = 905;
inline constexpr uint16_t kStatusTitle = 905;       // also the progress dialog's title
inline constexpr uint16_t kJobStatusFirst = 906;    // + job status 0..3
inline constexpr uint16_t kJobStatusLast = 909;
inline constexpr uint16_t kBatchDelete = 910;
inline constexpr uint16_t kBatchCancel = 911;

inline constexpr uint16_t kPreviewTitle = 920;
inline constexpr uint16_t kWarmingUp = 930;
inline constexpr uint16_t kCustomSizeTitle = 931;
inline constexpr uint16_t kNotReadyContinue = 932;
inline constexpr uint16_t kCustomSizeNotANumber = 933;

// A closed range of ids.
struct IdRange {
    uint16_t first;
    uint16_t last;
};

// Every id of the string table.
inline constexpr IdRange kStringIds[] = {
    {kIdentityInfo, kIdentityInfo},
    {kManufacturer, kProductFamily},
    {kWriteDiskError, kWriteDiskError},
    {kAuthor, kCaption},
    {kScanModeLabel, kDpiLabel},
    {kUnitLabel, kCancelButton},
    {kTempDriveLine1, kSaveCancel},
    {kInfoTitle, kInfoLastLabel},
    {kInfoUnitLabel, kInfoOk},
    {kLanguageTitle, kLanguageCancel},
    {kTransferFileExtension, kTransferFileExtension},
    {kReadFileFailure, kReadFileFailure},
    {kInsufficientDisk, kDiskFreeUp},
    {kScannerNotReady, kScannerNotFound},
    {kPaperJam, kCoverOpen},
    {kBadResolution, kBadResolution},
    {kBadScanArea, kScanAreaTooSmall},
    {kHostWinFax3, kHostWinFax3},
    {kHostWinFax4, kHostWinFax4},
    {kHostPublisher, kHostTextBridge},
    {kProgressScanning, kProgressScanning},
    {kProgressEscToAbort, kProgressEscToAbort},
    {kProgressImageProcessing, kProgressImageProcessing},
    {kProgressDeMoire, kProgressTransfer},
    {kProgressCorrection, kProgressCorrection},
    {kHintScanSource, kHintScanSource},
    {kProgressPrescanning, kProgressPrescanning},
    {kSourceReflective, kUnitListLast},
    {kHintZoom, kHelpRegionLast},
    {kInfoModeFirst, kInfoFeeder},
    {kBatchTitle, kBatchCancel},
    {kPreviewTitle, kPreviewTitle},
    {kWarmingUp, kCustomSizeNotANumber},
};

// Texts that are the same in every language: the identity, the author, the transfer file
// extension and the host names that are compared with a host's identity.
inline constexpr uint16_t kUntranslatedIds[] = {
    kIdentityInfo,  kManufacturer, kProductFamily,  kAuthor,        kTransferFileExtension,
    kHostWinFax3,   kHostWinFax4,  kHostPublisher,  kHostTextBridge,
};
}  // namespace str

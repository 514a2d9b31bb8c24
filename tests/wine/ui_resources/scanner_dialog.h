// The scanner window's template as a test sees it: the controls it must carry, and the dialog
// created from the module's resources with a procedure that does nothing but paint what the
// window would paint (borders, status boxes and icons), so that a screenshot shows the layout.
#pragma once
#include <windows.h>

#include <cstdint>

#include "shared/scanner_window_state.h"
#include "shared/string_ids.h"
#include "ui/scanner_ids.h"

namespace scanner_look {

enum class Role { Text, Value, List, Scroll, Edit, Button, Area, Border };

struct Control {
    int id;
    Role role;
    uint16_t textId;  // string the window loads into it, 0 for none
};

inline constexpr Control kControls[] = {
    {ctl::kScanModeLabel, Role::Text, str::kScanModeLabel},
    {ctl::kScanModeList, Role::List, 0},
    {ctl::kResolutionLabel, Role::Text, str::kResolutionLabel},
    {ctl::kResolutionScroll, Role::Scroll, 0},
    {ctl::kResolutionBox, Role::Edit, 0},
    {ctl::kDpiLabel, Role::Text, str::kDpiLabel},
    {ctl::kUnitLabel, Role::Text, str::kUnitLabel},
    {ctl::kUnitList, Role::List, 0},
    {ctl::kWidthLabel, Role::Text, str::kWidthLabel},
    {ctl::kWidthValue, Role::Value, 0},
    {ctl::kWidthUnit, Role::Value, 0},
    {ctl::kPositionX, Role::Value, 0},
    {ctl::kLengthLabel, Role::Text, str::kLengthLabel},
    {ctl::kLengthValue, Role::Value, 0},
    {ctl::kLengthUnit, Role::Value, 0},
    {ctl::kPositionY, Role::Value, 0},
    {ctl::kImageSizeLabel, Role::Text, str::kImageSizeLabel},
    {ctl::kImageSizeValue, Role::Value, 0},
    {kIdPrescan, Role::Button, str::kPrescanButton},
    {kIdScan, Role::Button, str::kScanButton},
    {kIdCancel, Role::Button, str::kCancelButton},
    {ctl::kPercentBox, Role::Area, 0},
    {ctl::kStatusLine, Role::Area, 0},
    {ctl::kIconSource, Role::Area, 0},
    {ctl::kIconSingle, Role::Area, 0},
    {ctl::kIconBatch, Role::Area, 0},
    {ctl::kIconZoom, Role::Area, 0},
    {ctl::kIconTonal, Role::Area, 0},
    {ctl::kBorders[0], Role::Border, 0},
    {ctl::kBorders[1], Role::Border, 0},
    {ctl::kBorders[2], Role::Border, 0},
    {ctl::kBorders[3], Role::Border, 0},
};

// "SCANNER_C" for Chinese, "SCANNER" for the other languages.
const wchar_t* TemplateFor(uint16_t languageBase);

// The template created hidden, without owner; null when it cannot be.
HWND Create(const wchar_t* templateName);

// The texts of the given language set as the window sets them, the lists filled and sample
// numbers in the value fields.
void FillAsTheWindowDoes(HWND dialog, uint16_t languageBase);

}  // namespace scanner_look

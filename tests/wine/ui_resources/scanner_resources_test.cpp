// The scanner window's resources as the window system builds them: both dialog templates
// created for real, their controls, geometry and the translated texts measured in the dialog's
// font; the English menu walked item by item; every bitmap, cursor and the icon loaded.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "shared/scanner_window_state.h"
#include "shared/session.h"
#include "shared/string_ids.h"
#include "shared/strings.h"
#include "support/bench.h"
#include "ui/scanner_ids.h"
#include "ui_resources/scanner_dialog.h"

namespace {

using scanner_look::Control;
using scanner_look::Role;
using scanner_look::kControls;

HINSTANCE Module() { return GetModuleHandleW(nullptr); }

const wchar_t* ClassOf(Role role) {
    switch (role) {
        case Role::List: return L"ComboBox";
        case Role::Scroll: return L"ScrollBar";
        case Role::Edit: return L"Edit";
        case Role::Button: return L"Button";
        // Text, Value, Area and Border all come here, so every remaining role is a static control.
        default: return L"Static";
    }
}

std::wstring ClassName(HWND w) {
    wchar_t name[32] = {};
    GetClassNameW(w, name, static_cast<int>(std::size(name)));
    return name;
}

RECT RectInDialog(HWND dialog, HWND control) {
    RECT r{};
    GetWindowRect(control, &r);
    // The rectangle goes from screen to client coordinates, so it can be compared with
    // GetClientRect of the dialog.
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

bool Overlap(const RECT& a, const RECT& b) {
    RECT both{};
    // IntersectRect reports zero for rectangles that merely touch: one ending at 10 and another
    // starting at 10 do not overlap.
    return IntersectRect(&both, &a, &b) != 0;
}

bool Contains(const RECT& outer, const RECT& inner) {
    // Shared edges count as inside, so a control may fill its container exactly.
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

// Size of a text in a control's own font.
SIZE TextSize(HWND control, const std::wstring& text, UINT flags) {
    HDC dc = GetDC(control);
    // A fresh DC carries the system font, so the control's own font has to be selected first or
    // the measurement would be of other letters.
    const HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)));
    RECT r{0, 0, 0, 0};
    // DT_CALCRECT draws nothing and only enlarges the rectangle to the text. The flags decide
    // whether an ampersand is taken as a mnemonic mark or measured as a character.
    DrawTextW(dc, text.c_str(), -1, &r, flags | DT_CALCRECT | DT_SINGLELINE);
    SelectObject(dc, old);
    ReleaseDC(control, dc);
    return SIZE{r.right - r.left, r.bottom - r.top};
}

class ScannerTemplate : public ::testing::TestWithParam<const wchar_t*> {
protected:
    void SetUp() override {
        bench::AttachFreshModule();
        dialog_ = scanner_look::Create(GetParam());
        // A fatal failure in SetUp keeps the test body from running, so the tests may use dialog_
        // without checking it.
        ASSERT_NE(dialog_, nullptr) << "template " << testing::PrintToString(std::wstring(GetParam()));
    }
    void TearDown() override {
        // TearDown runs even after SetUp has failed, when there is no dialog to destroy.
        if (dialog_) DestroyWindow(dialog_);
    }
    HWND dialog_ = nullptr;
};

TEST_P(ScannerTemplate, IsAHiddenModelessWindowWithTheEnglishMenu) {
    const LONG style = GetWindowLongW(dialog_, GWL_STYLE);
    // Each flag is compared with itself and not just with zero, because WS_CAPTION consists of two
    // bits and one of them alone is no caption.
    for (const LONG bit : {LONG(WS_POPUP), LONG(WS_CAPTION), LONG(WS_SYSMENU), LONG(WS_MINIMIZEBOX)})
        EXPECT_EQ(style & bit, bit) << std::hex << bit;
    EXPECT_EQ(style & (WS_VISIBLE | WS_CHILD), 0) << std::hex << style;
    const HMENU menu = GetMenu(dialog_);
    ASSERT_NE(menu, nullptr);
    // The four are the top-level entries that the menu test below lists at positions 0 to 3.
    EXPECT_EQ(GetMenuItemCount(menu), 4);
}

TEST_P(ScannerTemplate, CarriesEveryControlOfItsKind) {
    for (const Control& c : kControls) {
        SCOPED_TRACE(testing::Message() << "control " << c.id);
        const HWND w = GetDlgItem(dialog_, c.id);
        // The rest of the loop reads from this window, so a missing control ends the test.
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(ClassName(w), ClassOf(c.role));
        const LONG style = GetWindowLongW(w, GWL_STYLE);
        // The window paints borders, icons and status boxes itself: their controls stay hidden
        // so that they never paint their background over that.
        const bool paintedByTheWindow = c.role == Role::Area || c.role == Role::Border;
        EXPECT_EQ((style & WS_VISIBLE) != 0, !paintedByTheWindow);
        // CBS_DROPDOWNLIST is 3, both low bits together; the simple and the editable kind of combo
        // box have one bit each. The list case therefore masks with 3 and compares the whole
        // value.
        switch (c.role) {
            case Role::List:
                // (its WS_VSCROLL goes to the drop-down part, so it cannot be read back here)
                EXPECT_EQ(style & 3, CBS_DROPDOWNLIST);
                EXPECT_NE(style & WS_TABSTOP, 0);
                break;
            // SBS_HORZ is zero and cannot be tested as a bit, so a horizontal bar is recognised by
            // the missing SBS_VERT.
            case Role::Scroll: EXPECT_EQ(style & SBS_VERT, 0) << "a vertical scroll bar"; break;
            case Role::Edit: EXPECT_EQ(style & ES_NUMBER, 0) << "the window must see texts that are no number"; break;
            case Role::Button:
                // The low four bits hold the button's type as a number, not as separate flags.
                // Scan alone is the default button, the one that Enter presses.
                EXPECT_EQ(style & 0xF, c.id == kIdScan ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
                EXPECT_NE(style & WS_TABSTOP, 0);
                break;
            default: break;
        }
    }
}

TEST_P(ScannerTemplate, ControlsLieInsideTheWindowAndOverlapOnlyTheirBorders) {
    RECT client{};
    GetClientRect(dialog_, &client);
    // Borders are kept apart from the other controls because the two groups may overlap each
    // other, but not themselves.
    std::vector<std::pair<int, RECT>> borders, others;
    for (const Control& c : kControls) {
        const RECT r = RectInDialog(dialog_, GetDlgItem(dialog_, c.id));
        EXPECT_TRUE(Contains(client, r)) << "control " << c.id << " leaves the window";
        EXPECT_GT(r.right - r.left, 0) << c.id;
        EXPECT_GT(r.bottom - r.top, 0) << c.id;
        (c.role == Role::Border ? borders : others).push_back({c.id, r});
    }
    // Within a group each pair is compared once, as j starts after i: 6 pairs for the 4 borders
    // and 378 for the 28 other controls.
    for (const auto* group : {&borders, &others})
        for (size_t i = 0; i < group->size(); ++i)
            for (size_t j = i + 1; j < group->size(); ++j)
                EXPECT_FALSE(Overlap((*group)[i].second, (*group)[j].second))
                    << (*group)[i].first << " and " << (*group)[j].first << " overlap";
    // A control belongs to one border or stands outside all: none straddles a border's edge.
    for (const auto& [id, r] : others)
        for (const auto& [border, b] : borders)
            EXPECT_TRUE(!Overlap(r, b) || Contains(b, r)) << id << " crosses the border " << border;
}

TEST_P(ScannerTemplate, IconAreasHoldTheirBitmapsInARowInTheirOrder) {
    const int order[] = {ctl::kIconSource, ctl::kIconSingle, ctl::kIconBatch, ctl::kIconZoom, ctl::kIconTonal};
    // Both start at -1: the first icon may then stand at the very left edge, and a negative top
    // means that there is no earlier icon to align with.
    LONG previousRight = -1;
    LONG top = -1;
    for (const int id : order) {
        SCOPED_TRACE(testing::Message() << "icon " << id);
        const HWND w = GetDlgItem(dialog_, id);
        ASSERT_NE(w, nullptr);
        RECT client{};
        GetClientRect(w, &client);
        // The pictures are 32 by 32 pixels and are drawn centred, so a smaller area would let them
        // spill over its edge.
        EXPECT_GE(client.right, 32);
        EXPECT_GE(client.bottom, 32);
        const RECT r = RectInDialog(dialog_, w);
        // The right edge lies just outside the previous icon, so being greater than it leaves at
        // least one free pixel between neighbours.
        EXPECT_GT(r.left, previousRight);
        if (top >= 0) EXPECT_EQ(r.top, top);
        previousRight = r.right;
        top = r.top;
    }
}

TEST_P(ScannerTemplate, DropDownListsOpenToShowAllFourEntries) {
    for (const int id : {ctl::kScanModeList, ctl::kUnitList}) {
        SCOPED_TRACE(testing::Message() << "list " << id);
        const HWND list = GetDlgItem(dialog_, id);
        // The template's lists are empty when created, so four entries are added first; their text
        // doesn't matter for the height.
        for (const wchar_t* entry : {L"1", L"2", L"3", L"4"}) SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry));
        RECT closed{}, dropped{};
        GetWindowRect(list, &closed);
        SendMessageW(list, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&dropped));
        // Index 0 asks for the height of an entry in the list; the selection field would be index
        // -1 and can differ.
        const LONG itemHeight = static_cast<LONG>(SendMessageW(list, CB_GETITEMHEIGHT, 0, 0));
        // The dropped rectangle includes the closed field. With a field 24 high and entries of 16,
        // at least 24 + 4 * 16 = 88 is needed.
        EXPECT_GE(dropped.bottom - dropped.top, (closed.bottom - closed.top) + 4 * itemHeight);
    }
}

// Each TEST_P above runs once per template, and GetParam gives SetUp the template's name.
INSTANTIATE_TEST_SUITE_P(BothTemplates, ScannerTemplate, ::testing::Values(L"SCANNER", L"SCANNER_C"));

// The longest texts of every language fit their controls in the font of their template.
TEST(ScannerTexts, EveryLanguageFitsItsControls) {
    bench::AttachFreshModule();
    // The widest numbers shown: pixels along 14 inches at 9600 dpi, mm along 14 inches,
    // kilobytes of a whole colour bed at 9600 dpi.
    wchar_t widestSize[32], widestMm[32], widestKb[32];
    // These come out as "134400", "355.60" and, below, "32130000.00".
    swprintf(widestSize, 32, L"%ld", 14L * 9600L);
    swprintf(widestMm, 32, L"%4.2f", 14.0 * 25.4);
    // The factors in parentheses are doubles, so the whole product is one too. Its 32,901,120,000
    // bytes would not fit a 32-bit integer.
    swprintf(widestKb, 32, L"%4.2f", (8.5 * 9600) * (14.0 * 9600) * 3 / 1024);
    // The drop-down arrow takes its width from the room for the text. It is reckoned as wide as a
    // vertical scroll bar, with 4 pixels to spare.
    const int arrow = GetSystemMetrics(SM_CXVSCROLL) + 4;
    for (const uint16_t base : kLanguageBases) {
        SCOPED_TRACE(testing::Message() << "language base " << base);
        const HWND dialog = scanner_look::Create(scanner_look::TemplateFor(base));
        ASSERT_NE(dialog, nullptr);
        // Checks that a text plus a margin is no wider than the control's client area, whose left
        // edge is 0. For buttons the ampersand marks a mnemonic and takes no room; elsewhere it is
        // measured as a character. The height is checked for static controls only.
        auto fits = [&](int id, const std::wstring& text, int margin) {
            const HWND w = GetDlgItem(dialog, id);
            const bool button = ClassName(w) == L"Button";
            const SIZE size = TextSize(w, text, button ? 0 : DT_NOPREFIX);
            RECT client{};
            GetClientRect(w, &client);
            EXPECT_LE(size.cx + margin, client.right) << id << " cuts " << testing::PrintToString(text);
            if (!button && ClassName(w) == L"Static") EXPECT_LE(size.cy, client.bottom) << id << " cuts the line";
        };
        for (const Control& c : kControls) {
            if (c.textId == 0) continue;
            // A button needs 8 pixels beyond its text; a label may use its full width.
            fits(c.id, LoadTextIn(base, c.textId), c.role == Role::Button ? 8 : 0);
        }
        // Every entry is tried and not just the one selected at the start, since the closed list
        // shows whichever the user picks.
        for (uint16_t id = str::kModeListFirst; id <= str::kModeListLast; ++id)
            fits(ctl::kScanModeList, LoadTextIn(base, id), arrow);
        for (uint16_t id = str::kUnitListFirst; id <= str::kUnitListLast; ++id) {
            fits(ctl::kUnitList, LoadTextIn(base, id), arrow);
            // The unit's name also stands beside the width and the length, in fields narrower or
            // wider than the list, so it is measured there separately.
            fits(ctl::kWidthUnit, LoadTextIn(base, id), 0);
            fits(ctl::kLengthUnit, LoadTextIn(base, id), 0);
        }
        // Either number can be the wider one in a given font, so both are measured in each of the
        // four fields.
        for (const int id : {ctl::kWidthValue, ctl::kLengthValue, ctl::kPositionX, ctl::kPositionY}) {
            fits(id, widestSize, 0);
            fits(id, widestMm, 0);
        }
        fits(ctl::kImageSizeValue, widestKb, 0);
        // The loop makes one dialog for each language base and releases it before the next; an
        // assertion on creation leaves nothing to destroy.
        DestroyWindow(dialog);
    }
}

// Every item of a menu and its submenus, one line each: "position.position id caption",
// "position > caption" for a submenu, "position -" for a separator.
void WalkMenu(HMENU menu, const std::wstring& path, std::vector<std::wstring>& lines) {
    const int count = GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        const std::wstring here = path.empty() ? std::to_wstring(i) : path + L"." + std::to_wstring(i);
        wchar_t caption[64] = {};
        // The structure is set up afresh for each item because GetMenuItemInfoW writes the
        // caption's length back into cch, which must hold the buffer's size on the way in.
        MENUITEMINFOW info{};
        info.cbSize = sizeof info;
        info.fMask = MIIM_FTYPE | MIIM_ID | MIIM_SUBMENU | MIIM_STRING;
        info.dwTypeData = caption;
        info.cch = static_cast<UINT>(std::size(caption));
        // TRUE makes the index a position. Separators and submenus could not be reached reliably
        // by id.
        GetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &info);
        // Separators are sorted out first as they have no caption to show. Submenus come before
        // plain items, so that the walk descends into them and lists their children directly after
        // their own line.
        if (info.fType & MFT_SEPARATOR) {
            lines.push_back(here + L" -");
        } else if (info.hSubMenu) {
            lines.push_back(here + L" > " + caption);
            WalkMenu(info.hSubMenu, here, lines);
        } else {
            lines.push_back(here + L" " + std::to_wstring(info.wID) + L" " + caption);
        }
    }
}

TEST(ScannerMenu, TheEnglishMenuHasEveryItemAtItsPosition) {
    const HMENU menu = LoadMenuW(Module(), L"TAVRIN_SOURCE_MENU_ENGLISH");
    ASSERT_NE(menu, nullptr);
    std::vector<std::wstring> lines;
    WalkMenu(menu, L"", lines);
    // The lines are copies of the captions, so the menu can go before they are compared.
    DestroyMenu(menu);
    // Positions and ids are both pinned because they do not run in step: under Size, Letter has id
    // 1351 but stands after A5 with 1352. The comparison covers the order and the number of lines
    // too.
    const std::vector<std::wstring> expected = {
        L"0 > Se&ttings", L"0.0 1087 Load Settings...", L"0.1 1088 Save Settings...", L"0.2 1004 Reset Settings", L"0.3 -",
        L"0.4 > Quick Settings", L"0.4.0 1216 OCR", L"0.4.1 1217 FAX", L"0.4.2 -", L"0.4.3 > Size",
        L"0.4.3.0 1350 A4", L"0.4.3.1 1352 A5", L"0.4.3.2 1351 Letter", L"0.4.3.3 1353 Photo(3x5)",
        L"0.4.3.4 1354 Photo(4x6)", L"0.4.3.5 1355 Photo(5x7)", L"0.4.3.6 1356 Photo(5x3)", L"0.4.3.7 1357 Photo(6x4)",
        L"0.4.3.8 1358 Photo(7x5)", L"0.4.3.9 1359 Name Card", L"0.4.3.10 -", L"0.4.3.11 1360 Custom...", L"0.5 -",
        L"0.6 > Output Matching", L"0.6.0 1201 None", L"0.6.1 > Monitor", L"0.6.1.0 1311 SuperMac (1.8 Gamma)",
        L"0.6.1.1 1312 Seico (1.8 Gamma)", L"0.6.1.2 -", L"0.6.1.3 1313 Mitsubishi (2.2 Gamma)",
        L"0.6.1.4 1314 NTSC (2.2 Gamma)", L"0.6.1.5 -", L"0.6.1.6 1315 Barco (2.5 Gamma)", L"0.6.1.7 1316 Hitachi (2.5 Gamma)",
        L"0.6.1.8 1317 NEC (2.5 Gamma)", L"0.6.1.9 1318 Radius (2.5 Gamma)", L"0.6.1.10 1319 SONY (2.5 Gamma)",
        L"0.6.1.11 1320 ViewSonic (2.5 Gamma)", L"0.6.1.12 -", L"0.6.1.13 1321 Others (1.8 Gamma)", L"0.7 -",
        L"0.8 1205 Auto Exposure", L"0.9 -", L"0.10 1206 DeMoire Pattern",
        L"1 > &Filters", L"1.0 1207 None", L"1.1 1208 Invert", L"1.2 1209 Flip", L"1.3 1210 Blur", L"1.4 1211 Blur more",
        L"1.5 1212 Sharpen", L"1.6 1213 Sharpen more", L"1.7 1214 Emboss",
        L"2 > &Options", L"2.0 1005 Scanner Info...", L"2.1 1085 Language...", L"2.2 -", L"2.3 > More Resolutions",
        L"2.3.0 1219 100", L"2.3.1 1220 200", L"2.3.2 1221 300", L"2.3.3 1222 600", L"2.3.4 1223 1200", L"2.3.5 -",
        L"2.3.6 1224 2400", L"2.3.7 1225 3600", L"2.3.8 1226 4800", L"2.4 > ADF", L"2.4.0 1007 A4", L"2.4.1 1009 A5",
        L"2.4.2 1015 B5", L"2.4.3 1008 Letter",
        L"3 > &Help", L"3.0 1084 About...",
    };
    EXPECT_EQ(lines, expected);
}

// Pixels of a bitmap as 24-bit rows.
std::vector<uint8_t> PixelsOf(HBITMAP bitmap, int width, int height) {
    BITMAPINFO info{};
    // The negative height asks for rows from the top down, so the first row of the result is the
    // top of the picture. GetDIBits converts any colour depth to the 24 bits requested here.
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    // Rows are padded to a multiple of four bytes: a width of 33 gives 99 bytes, rounded up to
    // 100, while 32 gives 96 and needs no padding.
    std::vector<uint8_t> pixels(static_cast<size_t>((width * 3 + 3) & ~3) * static_cast<size_t>(height));
    HDC dc = GetDC(nullptr);
    GetDIBits(dc, bitmap, 0, static_cast<UINT>(height), pixels.data(), &info, DIB_RGB_COLORS);
    ReleaseDC(nullptr, dc);
    return pixels;
}

TEST(ScannerPictures, EveryIconButtonBitmapIsItsOwn32By32PictureOnGrey) {
    const wchar_t* names[] = {L"IDD_9", L"IDD_A", L"IDD_B", L"IDD_C", L"IDD_D", L"IDD_E", L"IDD_F",
                              L"IDD_G", L"IDD_I", L"IDD_J", L"IDD_K", L"IDD_L", L"IDD_M", L"IDD_N",
                              L"IDD_O", L"IDD_P", L"IDD_Q", L"IDD_R", L"IDD_S", L"IDD_T"};
    // Keyed by the pixels themselves, so two names with the same picture collide.
    std::map<std::vector<uint8_t>, std::wstring> seen;
    for (const wchar_t* name : names) {
        SCOPED_TRACE(testing::Message() << testing::PrintToString(std::wstring(name)));
        const HBITMAP bitmap = LoadBitmapW(Module(), name);
        ASSERT_NE(bitmap, nullptr);
        BITMAP b{};
        GetObjectW(bitmap, sizeof b, &b);
        EXPECT_EQ(b.bmWidth, 32);
        EXPECT_EQ(b.bmHeight, 32);
        const std::vector<uint8_t> pixels = PixelsOf(bitmap, 32, 32);
        // The pixels have been copied out by now, so the bitmap is released before any of the
        // checks on them.
        DeleteObject(bitmap);
        size_t grey = 0;
        // Stepping by three through the whole buffer works because rows of 32 pixels have no
        // padding. The order of the colour bytes doesn't matter, as all three must be 192.
        for (size_t i = 0; i + 2 < pixels.size(); i += 3) grey += pixels[i] == 192 && pixels[i + 1] == 192 && pixels[i + 2] == 192;
        // Of the 1024 pixels at least 256 must be grey and, by the next check, at most 921.
        EXPECT_GE(grey, 32u * 32u / 4) << "the window's grey is the ground";
        EXPECT_LE(grey, 32u * 32u * 9 / 10) << "hardly anything drawn";
        // On a duplicate, emplace keeps the old entry and returns it with false, so the message
        // can name the earlier picture.
        const auto [at, fresh] = seen.emplace(pixels, name);
        EXPECT_TRUE(fresh) << "the same picture as " << testing::PrintToString(at->second);
    }
}

TEST(ScannerPictures, EveryCursorLoadsWithItsHotSpotOnItsDrawing) {
    const wchar_t* names[] = {L"IDSIZENWSE", L"IDSIZENS", L"IDSIZENESW", L"IDSIZEWE", L"IDHAND1", L"IDLHAND",
                              L"IDRHAND", L"IDUHAND", L"IDDHAND", L"IDLUHAND", L"IDRUHAND", L"IDLDHAND",
                              L"IDRDHAND", L"IDZOOMIN", L"IDZOOMOUT", L"IDSNAP", L"IDSTOP"};
    std::map<std::vector<uint8_t>, std::wstring> seen;
    for (const wchar_t* name : names) {
        SCOPED_TRACE(testing::Message() << testing::PrintToString(std::wstring(name)));
        EXPECT_NE(LoadCursorW(Module(), name), nullptr);
        // Loaded without LR_SHARED, this cursor belongs to the test and is destroyed at the end of
        // the loop. The one from LoadCursorW above is shared and must not be destroyed.
        const HCURSOR cursor = static_cast<HCURSOR>(LoadImageW(Module(), name, IMAGE_CURSOR, 32, 32, 0));
        ASSERT_NE(cursor, nullptr);
        ICONINFO info{};
        // GetIconInfo makes copies of the bitmaps, which the caller has to delete; for a
        // black-and-white cursor that is the mask alone.
        ASSERT_TRUE(GetIconInfo(cursor, &info));
        EXPECT_FALSE(info.fIcon);
        EXPECT_EQ(info.hbmColor, nullptr) << "black and white";
        // A black-and-white cursor's mask: the AND half on top, the XOR half below.
        BITMAP b{};
        GetObjectW(info.hbmMask, sizeof b, &b);
        ASSERT_EQ(b.bmWidth, 32);
        ASSERT_EQ(b.bmHeight, 64);
        const std::vector<uint8_t> mask = PixelsOf(info.hbmMask, 32, 64);
        // The bounds start inside out, so the first drawn pixel sets all four. A cursor with
        // nothing drawn keeps left 32 and right -1, and no hot spot can pass.
        LONG left = 32, top = 32, right = -1, bottom = -1;
        // Only the upper 32 rows, the AND half, are searched. A row takes 96 bytes, so pixel x =
        // 5, y = 2 is at 2 * 96 + 5 * 3 = 207.
        for (LONG y = 0; y < 32; ++y)
            for (LONG x = 0; x < 32; ++x)
                if (mask[static_cast<size_t>(y * 96 + x * 3)] == 0) {  // drawn, not see-through
                    left = std::min(left, x), right = std::max(right, x);
                    top = std::min(top, y), bottom = std::max(bottom, y);
                }
        EXPECT_TRUE(left <= static_cast<LONG>(info.xHotspot) && static_cast<LONG>(info.xHotspot) <= right &&
                    top <= static_cast<LONG>(info.yHotspot) && static_cast<LONG>(info.yHotspot) <= bottom)
            << "hot spot " << info.xHotspot << "," << info.yHotspot << " off the drawing " << left << "," << top << "-"
            << right << "," << bottom;
        // The key is the whole mask with both halves, so cursors that share an outline but differ
        // in their XOR half count as different.
        const auto [at, fresh] = seen.emplace(mask, name);
        EXPECT_TRUE(fresh) << "the same cursor as " << testing::PrintToString(at->second);
        DeleteObject(info.hbmMask);
        DestroyCursor(cursor);
    }
}

TEST(ScannerPictures, TheWindowIconHasA32And16PixelPicture) {
#pragma pack(push, 2)
    // The entries lie in the resource 14 bytes apart. Without the packing to 2, the DWORD would
    // round the structure up to 16 bytes and every entry after the first would be read from the
    // wrong place.
    struct GroupEntry {
        BYTE width, height, colours, reserved;
        WORD planes, bits;
        DWORD bytes;
        WORD id;
    };
    // This header is 6 bytes long and the entries follow it directly, which is why header + 1
    // below points to the first of them.
    struct GroupHeader {
        WORD reserved, type, count;
    };
#pragma pack(pop)
    const HRSRC found = FindResourceW(Module(), L"IDMAIN", MAKEINTRESOURCEW(14));  // RT_GROUP_ICON
    ASSERT_NE(found, nullptr);
    // The locked pointer leads into the module's own image. It stays valid while the module is
    // loaded and needs no release.
    const auto* header = static_cast<const GroupHeader*>(LockResource(LoadResource(Module(), found)));
    ASSERT_NE(header, nullptr);
    const auto* entries = reinterpret_cast<const GroupEntry*>(header + 1);
    std::vector<int> sizes;
    for (WORD i = 0; i < header->count; ++i) sizes.push_back(entries[i].width);
    // Sorting makes the check independent of the order in which the icon's pictures are stored.
    std::sort(sizes.begin(), sizes.end());
    EXPECT_EQ(sizes, (std::vector<int>{16, 32}));
    // LoadImageW stretches a picture when the requested size is missing, so loading alone would
    // not prove that both exist. The directory above shows that; this loop shows that each can be
    // turned into an icon.
    for (const int size : {16, 32}) {
        const HICON icon = static_cast<HICON>(LoadImageW(Module(), L"IDMAIN", IMAGE_ICON, size, size, 0));
        ASSERT_NE(icon, nullptr) << size;
        ICONINFO info{};
        ASSERT_TRUE(GetIconInfo(icon, &info));
        EXPECT_TRUE(info.fIcon);
        BITMAP b{};
        GetObjectW(info.hbmColor, sizeof b, &b);
        EXPECT_EQ(b.bmWidth, size);
        // Both bitmaps are copies made by GetIconInfo and are deleted separately from the icon.
        DeleteObject(info.hbmColor);
        DeleteObject(info.hbmMask);
        DestroyIcon(icon);
    }
}

}  // namespace

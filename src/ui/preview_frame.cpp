/*
 * Works out what the mouse does to the scan frame and the zoomed view on the preview. A hit test
 * turns the mouse position into a zone; the zone picks the cursor and, on a press, the action and
 * the state for the drag. During the drag the geometry functions compute the new frame or view
 * from the previous one, and the release puts the state back to rest. The functions take and
 * return values and share no globals, so the caller must store each result and pass it to the next
 * call.
 */
#include "ui/preview_frame.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace {

bool Within(int32_t value, int32_t target, int32_t tolerance) { return std::abs(value - target) <= tolerance; }

// Lower bound applied last: when the range is empty (hi < lo) the value ends at lo.
int32_t Hold(int32_t value, int32_t lo, int32_t hi) { return std::max(std::min(value, hi), lo); }

// Finds the scroll zones along the area's edges. The top and bottom edges come first, because only
// they can report a corner, and only for an x within the area. With an area from (0, 0) and a
// tolerance of 4, (3, -2) is up-left, but (-3, 2) is plain left.
int32_t AreaZone(FramePoint p, const PreviewRect& area, HitTolerance t) {
    if (p.x >= area.left && p.x <= area.right) {
        const bool left = Within(p.x, area.left, t.tx);
        const bool right = Within(p.x, area.right, t.tx);
        if (Within(p.y, area.top, t.ty)) return left ? kZoneScrollUpLeft : right ? kZoneScrollUpRight : kZoneScrollUp;
        if (Within(p.y, area.bottom, t.ty))
            return left ? kZoneScrollDownLeft : right ? kZoneScrollDownRight : kZoneScrollDown;
    }
    if (p.y >= area.top && p.y <= area.bottom) {
        if (Within(p.x, area.right, t.tx)) return kZoneScrollRight;
        if (Within(p.x, area.left, t.tx)) return kZoneScrollLeft;
    }
    return kZoneNone;
}

// Expects a point already inside the frame widened by the tolerance, since each test looks at one
// side only. In a frame narrower than twice the tolerance a point can be near both sides: the top
// then counts as left, the middle and bottom as right.
int32_t FrameZone(FramePoint p, const PreviewRect& f, HitTolerance t) {
    const bool nearLeft = p.x <= f.left + t.tx;
    const bool nearRight = p.x >= f.right - t.tx;
    const bool nearTop = p.y <= f.top + t.ty;
    const bool nearBottom = p.y >= f.bottom - t.ty;
    const bool across = !nearLeft && !nearRight;
    const bool down = !nearTop && !nearBottom;
    if (nearLeft && nearTop) return kZoneTopLeft;
    if (across && nearTop) return kZoneTop;
    if (nearRight && nearTop) return kZoneTopRight;
    if (nearRight && down) return kZoneRight;
    if (nearRight && nearBottom) return kZoneBottomRight;
    if (across && nearBottom) return kZoneBottom;
    // Each case near the right side has returned by now, as have the top and bottom between the
    // corners. What is not near the left side is therefore the inside.
    if (!nearLeft) return kZoneInside;
    if (down) return kZoneLeft;
    return kZoneBottomLeft;
}

// The unit steps of a scroll zone across and down.
struct Direction {
    int32_t dx;
    int32_t dy;
};
Direction DirectionOf(int32_t zone) {
    switch (zone) {
        case kZoneScrollLeft: return {-1, 0};
        case kZoneScrollRight: return {1, 0};
        case kZoneScrollUp: return {0, -1};
        case kZoneScrollDown: return {0, 1};
        case kZoneScrollUpLeft: return {-1, -1};
        case kZoneScrollUpRight: return {1, -1};
        case kZoneScrollDownLeft: return {-1, 1};
        case kZoneScrollDownRight: return {1, 1};
        // Other zones have no direction: a scroll step leaves the position where it is, apart from
        // holding it in range, and no limit is reported.
        default: return {0, 0};
    }
}

// The limit a coordinate scrolls towards: 0 backwards, `most` forwards.
bool AtLimit(int32_t value, int32_t step, int32_t most) {
    // A step of 0 is never at a limit, so a sideways scroll is not stopped by the vertical
    // position.
    return (step < 0 && value <= 0) || (step > 0 && value >= most);
}

}  // namespace

HitTolerance HitToleranceOf(int32_t baseUnitX, int32_t baseUnitY) {
    // Two Windows dialog units each way. The division comes first and truncates: base units of 8
    // by 16 give 4 and 4, while a width of 7 gives 2, not 3.
    return {2 * (baseUnitX / 4), 2 * (baseUnitY / 8)};
}

int32_t HitTestFrame(FramePoint mouse, const PreviewRect& frame, const PreviewRect& area, const HitContext& context) {
    const HitTolerance t = context.tolerance;
    // Scroll edges win over the frame, so a frame side lying on the area's edge cannot be grabbed
    // there in the zoomed view. kViewZoomedFrameEdit skips this test, so no scroll zone is
    // reported while a new frame is drawn.
    if (context.zoomView == kViewZoomed) {
        if (const int32_t zone = AreaZone(mouse, area, t); zone != kZoneNone) return zone;
    }
    const bool inBox = mouse.x >= frame.left - t.tx && mouse.x <= frame.right + t.tx &&
                       mouse.y >= frame.top - t.ty && mouse.y <= frame.bottom + t.ty;
    // With Shift down the frame counts as empty area, which lets PressFrame start a new frame on
    // top of the old one.
    if (inBox) return context.shiftDown ? kZoneArea : FrameZone(mouse, frame, t);
    const bool inArea = area.left < mouse.x && mouse.x < area.right && area.top < mouse.y && mouse.y < area.bottom;
    return inArea ? kZoneArea : kZoneNone;
}

const char* ZoneCursor(int32_t zone, bool zoomArmed, uint16_t zoomView) {
    // An armed zoom replaces the frame cursors over the same range of zones in which PressFrame
    // toggles the zoom, so the two conditions must stay alike. The range relies on the numeric
    // order of the zone constants.
    if (zoomArmed && zone >= kZoneTopLeft && zone <= kZoneArea) {
        return zoomView == kViewWholeBed ? "IDZOOMIN" : "IDZOOMOUT";
    }
    switch (zone) {
        case kZoneTopLeft:
        case kZoneBottomRight: return "IDSIZENWSE";
        case kZoneTopRight:
        case kZoneBottomLeft: return "IDSIZENESW";
        case kZoneTop:
        case kZoneBottom: return "IDSIZENS";
        case kZoneLeft:
        case kZoneRight: return "IDSIZEWE";
        case kZoneInside: return "IDHAND1";
        case kZoneScrollLeft: return "IDLHAND";
        case kZoneScrollRight: return "IDRHAND";
        case kZoneScrollUp: return "IDUHAND";
        case kZoneScrollDown: return "IDDHAND";
        case kZoneScrollUpLeft: return "IDLUHAND";
        case kZoneScrollUpRight: return "IDRUHAND";
        case kZoneScrollDownLeft: return "IDLDHAND";
        case kZoneScrollDownRight: return "IDRDHAND";
        default: return nullptr;
    }
}

PreviewRect NormaliseFrame(const PreviewRect& frame) {
    PreviewRect f = frame;
    if (f.left > f.right) std::swap(f.left, f.right);
    if (f.top > f.bottom) std::swap(f.top, f.bottom);
    return f;
}

RubberBandStep RubberBand(const PreviewRect& band, bool firstMove, FramePoint press, FramePoint mouse,
                          const PreviewRect& area) {
    // The left and top stay at the press point while the right and bottom follow the mouse, so the
    // band may be inside out during the drag. Sorting it between moves would lose the anchor;
    // ReleaseFrame sorts it at the end.
    PreviewRect f = firstMove ? PreviewRect{press.x, press.y, press.x, press.y} : band;
    f.right = Hold(mouse.x, area.left + 1, area.right - 1);
    f.bottom = Hold(mouse.y, area.top + 1, area.bottom - 1);
    return {f, !firstMove};
}

PreviewRect MoveFrame(const PreviewRect& frame, FramePoint last, FramePoint mouse, const PreviewRect& area) {
    const int32_t width = frame.right - frame.left;
    const int32_t height = frame.bottom - frame.top;
    // The size is kept and one pixel stays free at the far side: in an area from 0 to 200, a frame
    // 50 wide stops at left 149. For a frame 200 wide the upper bound is -1, and Hold settles on
    // the area's left.
    const int32_t left = Hold(frame.left + mouse.x - last.x, area.left, area.right - width - 1);
    const int32_t top = Hold(frame.top + mouse.y - last.y, area.top, area.bottom - height - 1);
    return {left, top, left + width, top + height};
}

int32_t MinimumFrameSize(double inchesPerPixelX) { return static_cast<int32_t>(std::trunc(8.5 * inchesPerPixelX)); }

PreviewRect ResizeFrame(const PreviewRect& frame, int32_t zone, FramePoint last, FramePoint mouse,
                        const PreviewRect& area, int32_t minSize) {
    const bool left = zone == kZoneTopLeft || zone == kZoneBottomLeft || zone == kZoneLeft;
    const bool right = zone == kZoneTopRight || zone == kZoneBottomRight || zone == kZoneRight;
    const bool top = zone == kZoneTopLeft || zone == kZoneTopRight || zone == kZoneTop;
    const bool bottom = zone == kZoneBottomLeft || zone == kZoneBottomRight || zone == kZoneBottom;
    const int32_t dx = mouse.x - last.x;
    const int32_t dy = mouse.y - last.y;
    const int32_t m = minSize;
    PreviewRect f = frame;
    if (left) f.left += dx;
    if (right) f.right += dx;
    if (top) f.top += dy;
    if (bottom) f.bottom += dy;
    // The edges apart, each rule moving only an edge the zone holds, so that a dragged edge stops
    // at the one opposite instead of pushing it along.
    if (left) f.left = std::min(f.left, f.right - m);
    if (top) f.top = std::min(f.top, f.bottom - m);
    // Right 150 dragged by -80 with left at 100 and a minimum of 10 would be 70, and stops at 110.
    if (right) f.right = std::max(f.right, f.left + m);
    if (bottom) f.bottom = std::max(f.bottom, f.top + m);
    // Inside the area.
    f.left = std::max(f.left, area.left);
    // Leaves room for the minimum size before the far side: an area ending at 200 and a minimum of
    // 10 hold the left edge at 190. These limits apply to all four edges, including those not
    // dragged.
    f.left = std::min(f.left, area.right - m);
    f.top = std::max(f.top, area.top);
    f.top = std::min(f.top, area.bottom - m);
    f.right = std::min(f.right, area.right);
    f.right = std::max(f.right, area.left + m);
    f.bottom = std::min(f.bottom, area.bottom);
    f.bottom = std::max(f.bottom, area.top + m);
    return f;
}

ZoomLens PlaceZoomLens(FramePoint mouse, const PreviewRect& area) {
    const int32_t w = (area.right - area.left) / 2;
    const int32_t h = (area.bottom - area.top) / 2;
    // Kept as a fraction because the lens size may be odd: 101 wide around 100 runs from 49.5 to
    // 150.5, truncated to 49 and 150, still 101 apart.
    const double halfW = w / 2.0;
    const double halfH = h / 2.0;
    // The centre is a whole pixel: the bounds are rounded inwards so that the lens stays inside.
    const FramePoint centre{
        Hold(mouse.x, static_cast<int32_t>(std::ceil(area.left + halfW + 1)),
             static_cast<int32_t>(std::floor(area.right - halfW - 1))),
        Hold(mouse.y, static_cast<int32_t>(std::ceil(area.top + halfH + 1)),
             static_cast<int32_t>(std::floor(area.bottom - halfH - 1))),
    };
    PreviewRect origin{
        static_cast<int32_t>(std::trunc(centre.x - halfW)),
        static_cast<int32_t>(std::trunc(centre.y - halfH)),
        static_cast<int32_t>(std::trunc(centre.x + halfW)),
        static_cast<int32_t>(std::trunc(centre.y + halfH)),
    };
    // The far edge is set along with the near one to keep the lens size: with a width of 100, -5
    // to 95 becomes 0 to 100.
    if (origin.left <= 0) origin = {0, origin.top, w, origin.bottom};
    if (origin.top <= 0) origin = {origin.left, 0, origin.right, h};
    return {centre, origin};
}

ScrollStep ScrollZoomedView(const PreviewRect& origin, int32_t zone, const PreviewRect& area) {
    // Half the area is both the size of the view and its furthest position: in an area 200 wide,
    // left runs from 0 to 100, and at 100 the view ends at 200.
    const int32_t mostX = (area.right - area.left) / 2;
    const int32_t mostY = (area.bottom - area.top) / 2;
    const Direction d = DirectionOf(zone);
    const int32_t left = Hold(origin.left + kScrollStep * d.dx, 0, mostX);
    const int32_t top = Hold(origin.top + kScrollStep * d.dy, 0, mostY);
    const PreviewRect moved{left, top, left + mostX, top + mostY};
    return {moved, AtScrollLimit(moved, zone, area)};
}

bool AtScrollLimit(const PreviewRect& origin, int32_t zone, const PreviewRect& area) {
    const Direction d = DirectionOf(zone);
    // One axis at its limit is enough, so a diagonal scroll stops when either direction runs out,
    // even if the other could go on.
    return AtLimit(origin.left, d.dx, (area.right - area.left) / 2) ||
           AtLimit(origin.top, d.dy, (area.bottom - area.top) / 2);
}

PreviewPointerState ToggleZoom(PreviewPointerState state) {
    state.lensEraseSuppressed = false;
    // Both zoomed views lead back to the whole bed, and only that way back sets
    // lensEraseSuppressed.
    if (state.zoomView == kViewWholeBed) {
        state.zoomView = kViewZoomed;
    } else {
        state.zoomView = kViewWholeBed;
        state.lensEraseSuppressed = true;
    }
    return state;
}

PressResult PressFrame(PreviewPointerState state, FramePoint mouse, int32_t zone) {
    state.pressActive = true;
    state.press = mouse;
    state.dragZone = zone;
    // Tested before the frame zones, so that an armed click on the frame zooms instead of moving
    // or resizing it.
    if (state.zoomArmed && zone >= kZoneTopLeft && zone <= kZoneArea) return {ToggleZoom(state), PressAction::kToggleZoom};
    if (IsSizingZone(zone)) return {state, PressAction::kResize};
    if (zone == kZoneInside) {
        state.moving = true;
        return {state, PressAction::kMove};
    }
    if (zone == kZoneArea) {
        // Saved before the next line changes the view. A press that finds the frame-edit view
        // still on keeps the earlier saved view; otherwise ReleaseFrame would restore the
        // temporary one.
        if (state.zoomView != kViewZoomedFrameEdit) state.savedZoomView = state.zoomView;
        if (state.zoomView == kViewZoomed) state.zoomView = kViewZoomedFrameEdit;
        state.firstMove = true;
        return {state, PressAction::kNewFrame};
    }
    if (IsScrollZone(zone) && state.zoomView == kViewZoomed) {
        return {state, AtScrollLimit(state.viewOrigin, zone, state.previewArea) ? PressAction::kScrollStop
                                                                                 : PressAction::kScroll};
    }
    return {state, PressAction::kNone};
}

ReleaseResult ReleaseFrame(PreviewPointerState state) {
    ReleaseAction action = ReleaseAction::kNone;
    if (state.pressActive) {
        const int32_t zone = state.dragZone;
        // Only a newly drawn frame can be inside out: one dragged from right 80 to left 30 is
        // stored as 30 to 80.
        if (zone == kZoneArea) state.scanFrame = NormaliseFrame(state.scanFrame);
        if (zone >= kZoneTopLeft && zone <= kZoneArea) {
            if (state.zoomView == kViewZoomedFrameEdit) state.zoomView = state.savedZoomView;
            action = ReleaseAction::kFinishEdit;
        } else if (IsScrollZone(zone)) {
            action = ReleaseAction::kEndScroll;
        }
    }
    // Cleared on each path, so a release without a press, or a second one, returns kNone and
    // leaves the frame and view as they are.
    state.pressActive = false;
    state.moving = false;
    state.dragZone = kZoneNone;
    state.firstMove = false;
    return {state, action};
}

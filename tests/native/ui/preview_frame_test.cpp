// The scan frame under the mouse: zones, drawing a new frame, moving and resizing it, the zoom lens,
// scrolling the zoomed view, and what a press and a release decide.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <initializer_list>
#include <ostream>

#include "ui/preview_frame.h"

namespace {

using Edges = std::array<int32_t, 4>;
// Flattens a rectangle to left, top, right, bottom, so that one EXPECT_EQ compares all four edges
// and prints both sides when they differ.
Edges E(const PreviewRect& r) { return {r.left, r.top, r.right, r.bottom}; }

// Starts at 0,0, so right and bottom are also its width and height. The zoom and scroll tests rely
// on that: half of it is the 153 x 252 view they expect.
constexpr PreviewRect kArea{0, 0, 306, 504};  // the bed at 36 pixels per inch
// 100 wide and 80 high, with a different distance to each side of the area except left and top, so
// a clamp against the wrong side gives other numbers.
constexpr PreviewRect kFrame{100, 100, 200, 180};
// With 4 each way the band around the frame's left edge at 100 runs from 96 to 104, both ends
// included.
constexpr HitTolerance kTol{4, 4};

// The state before a press. The braces leave no field indeterminate; a test that depends on a
// flag, a drag zone or a saved view sets it itself or gets it from PressFrame.
PreviewPointerState IdleState(const PreviewRect& frame = kFrame, uint16_t zoomView = kViewWholeBed) {
    PreviewPointerState s{};
    s.scanFrame = frame;
    s.previewArea = kArea;
    s.zoomView = zoomView;
    return s;
}

// A new frame drawn by pressing at `from`, moving through `path` and releasing.
PreviewRect DrawNewFrame(FramePoint from, std::initializer_list<FramePoint> path) {
    // The zone is given directly instead of hit-tested, so the press starts a new frame wherever
    // `from` lies, even on or inside kFrame.
    PreviewPointerState s = PressFrame(IdleState(), from, kZoneArea).state;
    for (FramePoint p : path) {
        // Each step gets the frame of the step before it, while the press point stays fixed as the
        // anchor. RubberBand returns just the new frame and the erase flag, so storing them in the
        // state is left to the caller.
        const RubberBandStep step = RubberBand(s.scanFrame, s.firstMove, s.press, p, s.previewArea);
        s.scanFrame = step.frame;
        // The caller has to clear this after the first step. Left set, every later move would
        // again count as the first, and the release would take the gesture for a click that never
        // moved.
        s.firstMove = false;
    }
    // Until here the frame may have left greater than right or top greater than bottom; the
    // release puts the edges in order.
    return ReleaseFrame(s).state.scanFrame;
}

// The horizontal unit is divided by 4 and the vertical by 8, both in whole numbers and before
// doubling: 15 / 8 = 1 gives 2, not 3. Base units below 4 and 8 therefore give a tolerance of 0.
TEST(PreviewFrameHit, TolerancesComeFromTheDialogBaseUnits) {
    EXPECT_EQ(HitToleranceOf(8, 16).tx, 4);
    EXPECT_EQ(HitToleranceOf(8, 16).ty, 4);
    EXPECT_EQ(HitToleranceOf(7, 15).tx, 2);  // 7 / 4 = 1 before doubling
    EXPECT_EQ(HitToleranceOf(7, 15).ty, 2);
    EXPECT_EQ(HitToleranceOf(3, 7).tx, 0);
    EXPECT_EQ(HitToleranceOf(3, 7).ty, 0);
}

// The table fixes an order of precedence: scroll zones of the zoomed view first, then the frame's
// corners, edges and inside, then the rest of the area. The tolerance counts on both sides of an
// edge, so 104 is still the top edge and 105 is inside.
TEST(PreviewFrameHit, ZonesOfTheFrameAndTheArea) {
    struct Case {
        FramePoint mouse;
        uint16_t zoomView;
        bool shift;
        int32_t zone;
    };
    const Case cases[] = {
        // corners, edges and the inside of the frame, at and just beyond the tolerances
        {{100, 100}, kViewWholeBed, false, kZoneTopLeft},
        {{96, 96}, kViewWholeBed, false, kZoneTopLeft},
        {{95, 100}, kViewWholeBed, false, kZoneArea},
        {{150, 100}, kViewWholeBed, false, kZoneTop},
        {{150, 104}, kViewWholeBed, false, kZoneTop},
        {{150, 105}, kViewWholeBed, false, kZoneInside},
        {{204, 96}, kViewWholeBed, false, kZoneTopRight},
        {{205, 96}, kViewWholeBed, false, kZoneArea},
        {{100, 180}, kViewWholeBed, false, kZoneBottomLeft},
        {{150, 184}, kViewWholeBed, false, kZoneBottom},
        {{200, 176}, kViewWholeBed, false, kZoneBottomRight},
        {{104, 140}, kViewWholeBed, false, kZoneLeft},
        {{105, 140}, kViewWholeBed, false, kZoneInside},
        {{196, 140}, kViewWholeBed, false, kZoneRight},
        {{195, 140}, kViewWholeBed, false, kZoneInside},
        // the rest of the area counts strictly inside it
        {{50, 50}, kViewWholeBed, false, kZoneArea},
        {{1, 1}, kViewWholeBed, false, kZoneArea},
        {{0, 50}, kViewWholeBed, false, kZoneNone},
        {{306, 50}, kViewWholeBed, false, kZoneNone},
        {{50, 504}, kViewWholeBed, false, kZoneNone},
        {{400, 50}, kViewWholeBed, false, kZoneNone},
        // Shift turns every part of the frame into a new frame, nothing else
        {{150, 140}, kViewWholeBed, true, kZoneArea},
        {{100, 100}, kViewWholeBed, true, kZoneArea},
        {{196, 140}, kViewWholeBed, true, kZoneArea},
        {{0, 50}, kViewWholeBed, true, kZoneNone},
        // the zoomed view scrolls at the area's edges and corners before anything else
        {{0, 0}, kViewZoomed, false, kZoneScrollUpLeft},
        {{306, 2}, kViewZoomed, false, kZoneScrollUpRight},
        {{3, 504}, kViewZoomed, false, kZoneScrollDownLeft},
        {{306, 504}, kViewZoomed, false, kZoneScrollDownRight},
        {{150, 4}, kViewZoomed, false, kZoneScrollUp},
        {{150, 500}, kViewZoomed, false, kZoneScrollDown},
        {{2, 250}, kViewZoomed, false, kZoneScrollLeft},
        {{302, 250}, kViewZoomed, false, kZoneScrollRight},
        {{150, 140}, kViewZoomed, false, kZoneInside},
        {{150, 140}, kViewZoomed, true, kZoneArea},
        // a pending frame operation in the zoomed view has no scroll zones
        {{2, 250}, kViewZoomedFrameEdit, false, kZoneArea},
        {{2, 250}, kViewWholeBed, false, kZoneArea},
    };
    // The third argument bundles tolerance, view and Shift. The message repeats the row's input
    // because a failure inside a loop otherwise does not tell which row it came from.
    for (const Case& c : cases) {
        EXPECT_EQ(HitTestFrame(c.mouse, kFrame, kArea, {kTol, c.zoomView, c.shift}), c.zone)
            << "mouse " << c.mouse.x << "," << c.mouse.y << " view " << c.zoomView << " shift " << c.shift;
    }
}

// Here a frame edge and an area edge coincide, so one point qualifies for both. At 1,50 the mouse
// is within 4 of the frame's left edge and of the area's left edge, and in the zoomed view
// scrolling wins. Such a frame cannot be resized from that side until the view changes.
TEST(PreviewFrameHit, AFrameOnTheAreaCornerScrollsOnlyInTheZoomedView) {
    const PreviewRect corner{0, 0, 100, 100};
    EXPECT_EQ(HitTestFrame({1, 1}, corner, kArea, {kTol, kViewWholeBed, false}), kZoneTopLeft);
    EXPECT_EQ(HitTestFrame({1, 1}, corner, kArea, {kTol, kViewZoomed, false}), kZoneScrollUpLeft);
    EXPECT_EQ(HitTestFrame({1, 50}, corner, kArea, {kTol, kViewZoomed, false}), kZoneScrollLeft);
}

// Scroll zones keep their hand even while the zoom is armed. Elsewhere an armed zoom replaces the
// frame cursors, with the magnifier chosen by the view: zooming in from the whole bed, out from
// both zoomed views. Outside the area there is no cursor to set, armed or not.
TEST(PreviewFrameHit, CursorOfEachZone) {
    struct Case {
        int32_t zone;
        bool zoomArmed;
        uint16_t zoomView;
        const char* cursor;  // null: left as it is
    };
    const Case cases[] = {
        {kZoneTopLeft, false, kViewWholeBed, "IDSIZENWSE"},  {kZoneBottomRight, false, kViewWholeBed, "IDSIZENWSE"},
        {kZoneTopRight, false, kViewWholeBed, "IDSIZENESW"}, {kZoneBottomLeft, false, kViewWholeBed, "IDSIZENESW"},
        {kZoneTop, false, kViewWholeBed, "IDSIZENS"},        {kZoneBottom, false, kViewWholeBed, "IDSIZENS"},
        {kZoneLeft, false, kViewWholeBed, "IDSIZEWE"},       {kZoneRight, false, kViewWholeBed, "IDSIZEWE"},
        {kZoneInside, false, kViewWholeBed, "IDHAND1"},      {kZoneArea, false, kViewWholeBed, nullptr},
        {kZoneNone, false, kViewWholeBed, nullptr},          {kZoneScrollLeft, false, kViewZoomed, "IDLHAND"},
        {kZoneScrollRight, false, kViewZoomed, "IDRHAND"},   {kZoneScrollUp, false, kViewZoomed, "IDUHAND"},
        {kZoneScrollDown, false, kViewZoomed, "IDDHAND"},    {kZoneScrollUpLeft, false, kViewZoomed, "IDLUHAND"},
        {kZoneScrollUpRight, false, kViewZoomed, "IDRUHAND"}, {kZoneScrollDownLeft, false, kViewZoomed, "IDLDHAND"},
        {kZoneScrollDownRight, false, kViewZoomed, "IDRDHAND"},
        {kZoneInside, true, kViewWholeBed, "IDZOOMIN"},      {kZoneArea, true, kViewWholeBed, "IDZOOMIN"},
        {kZoneTopLeft, true, kViewZoomed, "IDZOOMOUT"},      {kZoneArea, true, kViewZoomedFrameEdit, "IDZOOMOUT"},
        {kZoneNone, true, kViewWholeBed, nullptr},           {kZoneScrollLeft, true, kViewZoomed, "IDLHAND"},
    };
    for (const Case& c : cases) {
        // The result is a resource name, so it is compared as text below; two equal names need not
        // share one address.
        const char* got = ZoneCursor(c.zone, c.zoomArmed, c.zoomView);
        if (c.cursor == nullptr) {
            EXPECT_EQ(got, nullptr) << "zone " << c.zone;
        } else {
            // An ASSERT, unlike the EXPECTs around it, ends the test at once, so the text
            // comparison is not reached with a null name.
            ASSERT_NE(got, nullptr) << "zone " << c.zone;
            EXPECT_STREQ(got, c.cursor) << "zone " << c.zone << " armed " << c.zoomArmed;
        }
    }
}

// Left and top of the band hold the press point, right and bottom the mouse. The mouse is clamped
// to the pixels strictly inside the area, 1 to 305 across and 1 to 503 down, which differs from
// the limits for moving and for resizing a frame.
TEST(PreviewFrameBand, CollapsesOnTheFirstMoveThenFollowsTheMouseInsideTheArea) {
    const FramePoint press{200, 300};
    const PreviewRect old{10, 20, 30, 40};  // the frame before the press: not part of the band
    // On the first move there is no earlier band on the screen, hence no erasing; from the second
    // move on the band passed in has to be erased first.
    RubberBandStep step = RubberBand(old, true, press, {150, 250}, kArea);
    EXPECT_FALSE(step.erasePrevious);
    EXPECT_EQ(E(step.frame), (Edges{200, 300, 150, 250})) << "reversed until the release";

    // Both axes clamp on their own: -5 becomes 1 and 600 becomes 503. The anchor at 200,300 is
    // unaffected.
    step = RubberBand(step.frame, false, press, {-5, 600}, kArea);
    EXPECT_TRUE(step.erasePrevious);
    EXPECT_EQ(E(step.frame), (Edges{200, 300, 1, 503}));

    step = RubberBand(step.frame, false, press, {306, 0}, kArea);
    EXPECT_EQ(E(step.frame), (Edges{200, 300, 305, 1}));
}

// Four rows draw the same frame from each of its corners, so the sorting of the edges is tried for
// each axis alone and for both. The last two end outside the area and show that the clamped point,
// not the raw one, reaches the frame.
TEST(PreviewFrameBand, ReleaseGivesTheSameFrameWhicheverWayItWasDrawn) {
    struct Case {
        FramePoint from, to;
        Edges frame;
    };
    const Case cases[] = {
        {{100, 150}, {200, 300}, {100, 150, 200, 300}},
        {{200, 300}, {100, 150}, {100, 150, 200, 300}},
        {{100, 300}, {200, 150}, {100, 150, 200, 300}},
        {{200, 150}, {100, 300}, {100, 150, 200, 300}},
        {{10, 10}, {400, 600}, {10, 10, 305, 503}},
        {{10, 10}, {-50, -50}, {1, 1, 10, 10}},
    };
    for (const Case& c : cases) {
        // The stop at 150,150 uses up the first move, so the end point arrives as an ordinary
        // later move. The result must depend on the press and the last point, with nothing left
        // over from the one between.
        EXPECT_EQ(E(DrawNewFrame(c.from, {{150, 150}, c.to})), c.frame)
            << "from " << c.from.x << "," << c.from.y << " to " << c.to.x << "," << c.to.y;
    }
}

// A press alone must not touch the frame, since it is not yet known whether a drag will follow.
// The firstMove flag carries that: it is set by the press, cleared by a move, and if the release
// still finds it set, the old frame stays.
TEST(PreviewFramePress, AClickBesideTheFrameWithoutMovingLeavesIt) {
    for (const uint16_t view : {kViewWholeBed, kViewZoomed}) {
        const PressResult press = PressFrame(IdleState(kFrame, view), {50, 50}, kZoneArea);
        EXPECT_EQ(press.action, PressAction::kNewFrame);
        EXPECT_TRUE(press.state.firstMove);
        // A press in the zoomed view switches to the frame-edit view for as long as the button is
        // down. That view has no scroll zones, so a drag to the area's edge goes on drawing and
        // does not start to scroll.
        EXPECT_EQ(press.state.zoomView, view == kViewZoomed ? kViewZoomedFrameEdit : kViewWholeBed);

        // No RubberBand call in between: this is the plain click.
        const ReleaseResult release = ReleaseFrame(press.state);
        EXPECT_EQ(release.action, ReleaseAction::kFinishEdit);
        EXPECT_EQ(E(release.state.scanFrame), E(kFrame)) << "view " << view;
        EXPECT_EQ(release.state.zoomView, view) << "the view of the press comes back";
        // The release must leave nothing of the gesture behind, or the next press would start from
        // stale flags.
        EXPECT_FALSE(release.state.firstMove);
        EXPECT_FALSE(release.state.pressActive);
        EXPECT_EQ(release.state.dragZone, kZoneNone);
    }
}

// PressFrame takes no Shift flag. The key acts through the hit test, which reports kZoneArea
// instead of kZoneInside, so the two calls have to agree on the zone to get the right action.
TEST(PreviewFramePress, ShiftInsideTheFrameStartsANewFrameInsteadOfAMove) {
    const FramePoint inside{150, 140};
    const int32_t plain = HitTestFrame(inside, kFrame, kArea, {kTol, kViewWholeBed, false});
    const int32_t shifted = HitTestFrame(inside, kFrame, kArea, {kTol, kViewWholeBed, true});

    const PressResult move = PressFrame(IdleState(), inside, plain);
    EXPECT_EQ(move.action, PressAction::kMove);
    EXPECT_TRUE(move.state.moving);

    const PressResult band = PressFrame(IdleState(), inside, shifted);
    EXPECT_EQ(band.action, PressAction::kNewFrame);
    EXPECT_FALSE(band.state.moving);
    EXPECT_TRUE(band.state.firstMove);
    EXPECT_EQ(band.state.press.x, inside.x);
    EXPECT_EQ(band.state.press.y, inside.y);
}

// An armed zoom turns presses inside the area into a toggle, but scroll zones come before it and a
// press outside the area still does nothing. A scroll press also looks at the view's origin: to
// the right there is room from 0 to 153, to the left none, so the latter stops at once.
TEST(PreviewFramePress, ActionOfEachZone) {
    struct Case {
        int32_t zone;
        bool zoomArmed;
        uint16_t zoomView;
        PressAction action;
    };
    const Case cases[] = {
        {kZoneTopLeft, false, kViewWholeBed, PressAction::kResize}, {kZoneRight, false, kViewZoomed, PressAction::kResize},
        {kZoneInside, false, kViewWholeBed, PressAction::kMove},    {kZoneArea, false, kViewWholeBed, PressAction::kNewFrame},
        {kZoneNone, false, kViewWholeBed, PressAction::kNone},      {kZoneInside, true, kViewWholeBed, PressAction::kToggleZoom},
        {kZoneArea, true, kViewZoomed, PressAction::kToggleZoom},   {kZoneNone, true, kViewWholeBed, PressAction::kNone},
        {kZoneScrollRight, true, kViewZoomed, PressAction::kScroll},
        {kZoneScrollLeft, false, kViewZoomed, PressAction::kScrollStop},  // the origin is at 0 already
    };
    for (const Case& c : cases) {
        PreviewPointerState s = IdleState(kFrame, c.zoomView);
        s.zoomArmed = c.zoomArmed;
        // Half the area in each direction, placed at the top left corner. Scroll rows depend on
        // this origin; the other rows ignore it.
        s.viewOrigin = {0, 0, 153, 252};
        const PressResult r = PressFrame(s, {10, 10}, c.zone);
        EXPECT_EQ(r.action, c.action) << "zone " << c.zone << " armed " << c.zoomArmed;
        // The press is recorded with its zone even when the action is none, because the release
        // decides by these two fields.
        EXPECT_TRUE(r.state.pressActive);
        EXPECT_EQ(r.state.dragZone, c.zone);
    }
}

// The press saves the view to return to, but not when a frame edit is already pending. Saving
// again would store the frame-edit view itself, and the release would then restore that and never
// get back to kViewZoomed.
TEST(PreviewFramePress, APendingOperationKeepsTheViewSavedFirst) {
    PreviewPointerState s = IdleState(kFrame, kViewZoomedFrameEdit);
    s.savedZoomView = kViewZoomed;
    const PressResult r = PressFrame(s, {50, 50}, kZoneArea);
    EXPECT_EQ(r.state.savedZoomView, kViewZoomed);
    EXPECT_EQ(ReleaseFrame(r.state).state.zoomView, kViewZoomed);
}

// The release goes by the zone stored at the press, not by where the mouse is now. Without an
// active press it reports no action, whatever zone is stored.
TEST(PreviewFrameRelease, ActionOfThePressZone) {
    struct Case {
        int32_t zone;
        bool pressActive;
        ReleaseAction action;
    };
    const Case cases[] = {
        {kZoneInside, true, ReleaseAction::kFinishEdit},   {kZoneBottomRight, true, ReleaseAction::kFinishEdit},
        {kZoneArea, true, ReleaseAction::kFinishEdit},     {kZoneScrollUp, true, ReleaseAction::kEndScroll},
        {kZoneNone, true, ReleaseAction::kNone},           {kZoneInside, false, ReleaseAction::kNone},
    };
    for (const Case& c : cases) {
        PreviewPointerState s = IdleState({200, 180, 100, 100});  // reversed: only a new frame is set right
        s.dragZone = c.zone;
        s.pressActive = c.pressActive;
        // The last row sets this without an active press, so the check below shows that the flag
        // is cleared even when the release has nothing else to do.
        s.moving = c.zone == kZoneInside;
        const ReleaseResult r = ReleaseFrame(s);
        EXPECT_EQ(r.action, c.action) << "zone " << c.zone;
        EXPECT_FALSE(r.state.moving);
        EXPECT_FALSE(r.state.pressActive);
        // Sorting the edges belongs to drawing a new frame. In the other rows the reversed frame
        // must come back untouched, which shows that the release does not alter a frame it did not
        // draw.
        const Edges expected = c.zone == kZoneArea && c.pressActive ? Edges{100, 100, 200, 180} : Edges{200, 180, 100, 100};
        EXPECT_EQ(E(r.state.scanFrame), expected) << "zone " << c.zone;
    }
}

// The frame shifts as a whole and is then pushed back as a whole, so its size survives. The limits
// are uneven: left and top may reach 0, but right and bottom stop at 305 and 503. Moving kFrame by
// 200 would put right at 400; it comes back to 305 and left follows to 205.
TEST(PreviewFrameMove, KeepsTheSizeAndStaysInsideTheArea) {
    struct Case {
        PreviewRect frame;
        FramePoint movement;
        Edges moved;
    };
    const Case cases[] = {
        {kFrame, {10, 5}, {110, 105, 210, 185}},
        {kFrame, {-200, 0}, {0, 100, 100, 180}},
        {kFrame, {200, 0}, {205, 100, 305, 180}},   // right stays one pixel inside
        {kFrame, {0, 1000}, {100, 423, 200, 503}},
        {kFrame, {0, -1000}, {100, 0, 200, 80}},
        // as wide (high) as the area: cannot move that way, left (top) stays at the area's
        {{0, 100, 306, 180}, {5, 0}, {0, 100, 306, 180}},
        {{0, 100, 306, 180}, {-5, 3}, {0, 103, 306, 183}},
        {{100, 0, 200, 504}, {4, 5}, {104, 0, 204, 504}},
    };
    for (const Case& c : cases) {
        const FramePoint last{150, 150};
        // The movement is the difference between two mouse positions. The 150,150 start is
        // arbitrary and cancels out.
        const FramePoint mouse{last.x + c.movement.x, last.y + c.movement.y};
        EXPECT_EQ(E(MoveFrame(c.frame, last, mouse, kArea)), c.moved)
            << "movement " << c.movement.x << "," << c.movement.y;
    }
}

// The size is 8.5 times the scale with the fraction dropped: 0.5 gives 4.25, so 4. At 8.5 / 306
// the product is about 0.24, which makes the minimum 0 and lets a frame shrink to nothing.
TEST(PreviewFrameResize, MinimumSizeFollowsThePixelScale) {
    EXPECT_EQ(MinimumFrameSize(8.5 / 306), 0);  // every usual window size
    EXPECT_EQ(MinimumFrameSize(0.5), 4);
    EXPECT_EQ(MinimumFrameSize(1.0), 8);
    EXPECT_EQ(MinimumFrameSize(1.2), 10);  // 10.2 truncated
}

// Each zone moves its own edges and ignores movement along the other axis: kZoneRight with 20,7
// changes right alone. A dragged edge keeps at least minSize from the opposite one. Pulling right
// from 200 by -150 would give 50, so it stops at 100 with a minimum of 0 and at 105 with 5.
TEST(PreviewFrameResize, EdgesOfTheZoneMoveAndNeverCross) {
    struct Case {
        int32_t zone;
        FramePoint movement;
        int32_t minSize;
        Edges resized;
    };
    // Unlike a move, a resize may put right and bottom on the area's own edges, 306 and 504. A
    // full-bed frame can be made this way, and it is the one MoveFrame then cannot shift.
    const Case cases[] = {
        {kZoneRight, {20, 7}, 0, {100, 100, 220, 180}},
        {kZoneLeft, {-20, 7}, 0, {80, 100, 200, 180}},
        {kZoneTop, {9, -30}, 0, {100, 70, 200, 180}},
        {kZoneBottom, {9, 30}, 0, {100, 100, 200, 210}},
        {kZoneTopLeft, {-10, -10}, 0, {90, 90, 200, 180}},
        {kZoneTopRight, {10, -10}, 0, {100, 90, 210, 180}},
        {kZoneBottomLeft, {-10, 10}, 0, {90, 100, 200, 190}},
        {kZoneBottomRight, {10, 10}, 0, {100, 100, 210, 190}},
        // a dragged edge stops at the opposite one, which stays where it is
        {kZoneRight, {-150, 0}, 0, {100, 100, 100, 180}},
        {kZoneLeft, {150, 0}, 0, {200, 100, 200, 180}},
        {kZoneBottom, {0, -150}, 0, {100, 100, 200, 100}},
        {kZoneTop, {0, 150}, 0, {100, 180, 200, 180}},
        {kZoneBottomRight, {-300, -300}, 0, {100, 100, 100, 100}},
        {kZoneRight, {-150, 0}, 5, {100, 100, 105, 180}},
        {kZoneTopLeft, {200, 200}, 5, {195, 175, 200, 180}},
        // and inside the area
        {kZoneTopLeft, {-200, -200}, 0, {0, 0, 200, 180}},
        {kZoneBottomRight, {200, 400}, 0, {100, 100, 306, 504}},
        {kZoneBottomRight, {200, 400}, 5, {100, 100, 306, 504}},
        // not a sizing zone: nothing moves
        {kZoneInside, {20, 20}, 0, {100, 100, 200, 180}},
    };
    for (const Case& c : cases) {
        const FramePoint last{150, 150};
        const FramePoint mouse{last.x + c.movement.x, last.y + c.movement.y};
        EXPECT_EQ(E(ResizeFrame(kFrame, c.zone, last, mouse, kArea, c.minSize)), c.resized)
            << "zone " << c.zone << " movement " << c.movement.x << "," << c.movement.y << " m " << c.minSize;
    }
}

// The view and lensEraseSuppressed change together: the flag is set in the whole-bed view and
// cleared in the zoomed one. The toggle has two outcomes for three views, since a pending frame
// edit counts as zoomed and also goes back to the whole bed.
TEST(PreviewFrameZoom, ToggleSwitchesTheViewAndTheLensErasing) {
    struct Case {
        uint16_t view;
        bool suppressed;
        uint16_t newView;
        bool newSuppressed;
    };
    const Case cases[] = {
        {kViewWholeBed, true, kViewZoomed, false},
        {kViewZoomed, false, kViewWholeBed, true},
        {kViewZoomedFrameEdit, false, kViewWholeBed, true},
    };
    for (const Case& c : cases) {
        PreviewPointerState s = IdleState(kFrame, c.view);
        s.lensEraseSuppressed = c.suppressed;
        const PreviewPointerState t = ToggleZoom(s);
        EXPECT_EQ(t.zoomView, c.newView) << "view " << c.view;
        EXPECT_EQ(t.lensEraseSuppressed, c.newSuppressed) << "view " << c.view;
    }
}

// The mouse is clamped first, each axis alone, and the lens is laid around the clamped centre.
// Left is the centre minus 77 and top the centre minus 126: 150,250 gives 73,124. At the lowest
// centre, 78,127, that leaves 1,1, so the lens stays off the area's border.
TEST(PreviewFrameZoom, LensFollowsTheMouseInsideTheArea) {
    struct Case {
        FramePoint mouse;
        FramePoint centre;
        Edges origin;
    };
    // Lens 153 x 252: the centre runs from 78 to 228 across and from 127 to 377 down.
    const Case cases[] = {
        {{150, 250}, {150, 250}, {73, 124, 226, 376}},
        {{0, 0}, {78, 127}, {1, 1, 154, 253}},
        {{306, 504}, {228, 377}, {151, 251, 304, 503}},
        {{306, 0}, {228, 127}, {151, 1, 304, 253}},
        {{-40, 900}, {78, 377}, {1, 251, 154, 503}},
    };
    for (const Case& c : cases) {
        const ZoomLens lens = PlaceZoomLens(c.mouse, kArea);
        EXPECT_EQ(lens.centre.x, c.centre.x) << "mouse " << c.mouse.x << "," << c.mouse.y;
        EXPECT_EQ(lens.centre.y, c.centre.y) << "mouse " << c.mouse.x << "," << c.mouse.y;
        EXPECT_EQ(E(lens.origin), c.origin) << "mouse " << c.mouse.x << "," << c.mouse.y;
    }
}

// A sweep for the properties that must hold at every mouse position, also up to 20 pixels outside
// the area. The second area has odd sides, so halving drops a pixel: its lens is 133 x 220.
TEST(PreviewFrameZoom, LensNeverLeavesTheAreaAndKeepsItsSize) {
    // the bed at full size and shrunk to 7/8
    for (const PreviewRect area : {kArea, PreviewRect{0, 0, 267, 441}}) {
        const int32_t w = area.right / 2;
        const int32_t h = area.bottom / 2;
        for (int32_t x = -20; x <= area.right + 20; x += 7) {
            for (int32_t y = -20; y <= area.bottom + 20; y += 11) {
                // The two extra points put the mouse exactly on the right and the bottom edge,
                // which the steps can miss: counting by 7 from -20 never lands on 306.
                for (const FramePoint mouse : {FramePoint{x, y}, FramePoint{area.right, y}, FramePoint{x, area.bottom}}) {
                    const PreviewRect o = PlaceZoomLens(mouse, area).origin;
                    // ASSERT stops at the first bad position instead of reporting thousands. Left
                    // and top may equal the area's, right and bottom must stay below it.
                    ASSERT_GE(o.left, area.left) << mouse.x << "," << mouse.y;
                    ASSERT_GE(o.top, area.top) << mouse.x << "," << mouse.y;
                    ASSERT_LT(o.right, area.right) << mouse.x << "," << mouse.y;
                    ASSERT_LT(o.bottom, area.bottom) << mouse.x << "," << mouse.y;
                    ASSERT_EQ(o.right - o.left, w) << mouse.x << "," << mouse.y;
                    ASSERT_EQ(o.bottom - o.top, h) << mouse.x << "," << mouse.y;
                }
            }
        }
    }
}

// A step is 10 pixels or whatever is left: from 5 to the left gives 0, not -5. A diagonal counts
// as stopped as soon as one of its two directions is at its limit, though the other still moves in
// that step: from 100,0 up and right the origin goes to 110,0 and reports stopped.
TEST(PreviewFrameScroll, StepsTenPixelsAndStopsAtTheLimits) {
    struct Case {
        FramePoint origin;
        int32_t zone;
        Edges scrolled;
        bool stopped;
    };
    // Origins run from 0 to 153 across and 0 to 252 down.
    const Case cases[] = {
        {{50, 50}, kZoneScrollRight, {60, 50, 213, 302}, false},
        {{50, 50}, kZoneScrollLeft, {40, 50, 193, 302}, false},
        {{50, 50}, kZoneScrollUp, {50, 40, 203, 292}, false},
        {{50, 50}, kZoneScrollDown, {50, 60, 203, 312}, false},
        {{50, 50}, kZoneScrollDownLeft, {40, 60, 193, 312}, false},
        {{5, 50}, kZoneScrollLeft, {0, 50, 153, 302}, true},
        {{148, 3}, kZoneScrollUpRight, {153, 0, 306, 252}, true},
        {{153, 0}, kZoneScrollUpRight, {153, 0, 306, 252}, true},
        {{100, 0}, kZoneScrollUpRight, {110, 0, 263, 252}, true},  // up is at its limit already
        {{0, 248}, kZoneScrollDownRight, {10, 252, 163, 504}, true},
    };
    for (const Case& c : cases) {
        // The scroll works on a full rectangle, so the lens size is added to the table's corner
        // point.
        const PreviewRect origin{c.origin.x, c.origin.y, c.origin.x + 153, c.origin.y + 252};
        const ScrollStep step = ScrollZoomedView(origin, c.zone, kArea);
        EXPECT_EQ(E(step.origin), c.scrolled) << "zone " << c.zone << " from " << c.origin.x << "," << c.origin.y;
        EXPECT_EQ(step.stopped, c.stopped) << "zone " << c.zone << " from " << c.origin.x << "," << c.origin.y;
    }
}

// Top reaches 0 after four ticks and left reaches 153 after six. The loop goes on regardless of
// the stopped flag, so the remaining ticks show that scrolling at a limit neither overshoots nor
// changes the height.
TEST(PreviewFrameScroll, DiagonalAtTheTopRightCornerStopsThereForGood) {
    PreviewRect origin{100, 40, 253, 292};
    bool stopped = false;
    for (int tick = 0; tick < 20; ++tick) {
        const ScrollStep step = ScrollZoomedView(origin, kZoneScrollUpRight, kArea);
        ASSERT_LE(step.origin.left, 153);
        ASSERT_GE(step.origin.top, 0);
        ASSERT_EQ(step.origin.bottom, step.origin.top + 252);
        origin = step.origin;
        stopped = step.stopped;
    }
    EXPECT_EQ(E(origin), (Edges{153, 0, 306, 252}));
    EXPECT_TRUE(stopped);
    // The limit depends on the direction as well as the position: from this corner the way down
    // and left is free on both axes.
    EXPECT_TRUE(AtScrollLimit(origin, kZoneScrollUpRight, kArea));
    EXPECT_FALSE(AtScrollLimit(origin, kZoneScrollDownLeft, kArea));
}

}  // namespace

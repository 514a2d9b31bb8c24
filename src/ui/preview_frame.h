// The scan frame on the preview of the bed: which part of the frame or of the area the mouse is
// over, and what drawing, moving and resizing the frame, the zoom lens and scrolling the zoomed
// view do to it. Everything here works on values the preview window passes in (client pixels,
// top-down); the window draws the results and sets the cursors.
#pragma once
#include <cstdint>

#include "imaging/preview_image.h"
#include "shared/scanner_window_state.h"

struct FramePoint {
    int32_t x;
    int32_t y;
};

// Zones under the mouse.
inline constexpr int32_t kZoneNone = 0;
inline constexpr int32_t kZoneTopLeft = 1;
inline constexpr int32_t kZoneTop = 2;
inline constexpr int32_t kZoneTopRight = 3;
inline constexpr int32_t kZoneBottomLeft = 4;
inline constexpr int32_t kZoneBottom = 5;
inline constexpr int32_t kZoneBottomRight = 6;
inline constexpr int32_t kZoneLeft = 7;
inline constexpr int32_t kZoneRight = 8;
inline constexpr int32_t kZoneInside = 9;  // moves the frame
inline constexpr int32_t kZoneArea = 10;   // draws a new frame
// Edges and corners of the area in the zoomed view: they scroll it.
inline constexpr int32_t kZoneScrollLeft = 17;
inline constexpr int32_t kZoneScrollRight = 18;
inline constexpr int32_t kZoneScrollUp = 19;
inline constexpr int32_t kZoneScrollDown = 20;
inline constexpr int32_t kZoneScrollUpLeft = 22;
inline constexpr int32_t kZoneScrollUpRight = 23;
inline constexpr int32_t kZoneScrollDownLeft = 24;
inline constexpr int32_t kZoneScrollDownRight = 25;

inline constexpr bool IsSizingZone(int32_t zone) { return zone >= kZoneTopLeft && zone <= kZoneRight; }
inline constexpr bool IsScrollZone(int32_t zone) { return zone >= kZoneScrollLeft && zone <= kZoneScrollDownRight; }

// How far from an edge the mouse still takes it.
struct HitTolerance {
    int32_t tx;
    int32_t ty;
};
// From the dialog base units: 2 x (horizontal / 4) and 2 x (vertical / 8).
HitTolerance HitToleranceOf(int32_t baseUnitX, int32_t baseUnitY);

// What besides the points decides the zone.
struct HitContext {
    HitTolerance tolerance;
    uint16_t zoomView;
    bool shiftDown;  // any part of the frame then starts a new one
};
// The zone of `mouse`. In the zoomed view the area's edges and corners come first; then the
// frame's corners, edges and inside within the tolerances; then the rest of the area (strictly
// inside it) or nothing.
int32_t HitTestFrame(FramePoint mouse, const PreviewRect& frame, const PreviewRect& area, const HitContext& context);

// The cursor resource a zone shows, or null to leave the cursor as it is.
const char* ZoneCursor(int32_t zone, bool zoomArmed, uint16_t zoomView);
inline constexpr const char* kCursorNewFrame = "IDSNAP";
inline constexpr const char* kCursorStop = "IDSTOP";

// Left/right and top/bottom swapped where they run backwards.
PreviewRect NormaliseFrame(const PreviewRect& frame);

// One step of drawing a new frame. The first move after the press collapses the frame onto the
// press point and there is nothing to erase; then the free corner follows the mouse, kept strictly
// inside the area. Left and top stay at the press, so the band may run backwards until release.
struct RubberBandStep {
    PreviewRect frame;
    bool erasePrevious;  // the band drawn by the last step is to be drawn once more to remove it
};
RubberBandStep RubberBand(const PreviewRect& band, bool firstMove, FramePoint press, FramePoint mouse,
                          const PreviewRect& area);

// The frame moved by the mouse's movement since `last`, its size kept and left/top kept inside
// the area so that the frame does not pass the area's right and bottom. A frame too wide (or too
// high) to move keeps its left (top) at the area's.
PreviewRect MoveFrame(const PreviewRect& frame, FramePoint last, FramePoint mouse, const PreviewRect& area);

// The least width and height a resized frame keeps: truncate(8.5 x inches per pixel across).
int32_t MinimumFrameSize(double inchesPerPixelX);
// The frame with the edges of a sizing zone moved by the mouse's movement since `last`, then held
// at least `minSize` apart and inside the area. An edge being dragged stops at the opposite one;
// the edges not held never move.
PreviewRect ResizeFrame(const PreviewRect& frame, int32_t zone, FramePoint last, FramePoint mouse,
                        const PreviewRect& area, int32_t minSize);

// ---- Zoom ----

// The zoom lens: half the area's width and height, kept inside the area around the mouse. Its
// rectangle is the view origin, the part of the bed the zoomed view shows, in whole-bed pixels.
struct ZoomLens {
    FramePoint centre;
    PreviewRect origin;
};
ZoomLens PlaceZoomLens(FramePoint mouse, const PreviewRect& area);

// The zoomed view scrolled one step (10 pixels) in the direction of a scroll zone. Every
// coordinate stays within 0 .. half the area across and down; `stopped` when a direction of the
// zone has reached its limit (the cursor then shows kCursorStop).
inline constexpr int32_t kScrollStep = 10;
struct ScrollStep {
    PreviewRect origin;
    bool stopped;
};
ScrollStep ScrollZoomedView(const PreviewRect& origin, int32_t zone, const PreviewRect& area);
// A direction of the zone already at its limit: a press there does not start scrolling.
bool AtScrollLimit(const PreviewRect& origin, int32_t zone, const PreviewRect& area);

// ---- The pointer's state and the decisions of press and release ----

// What the preview window keeps of the frame, the zoom and the mouse; the window fills it from
// its own state and takes the changed copy back.
struct PreviewPointerState {
    PreviewRect scanFrame;
    PreviewRect previewArea;
    bool zoomArmed;
    uint16_t zoomView;
    uint16_t savedZoomView;   // the view to return to after a frame operation in the zoomed view
    PreviewRect viewOrigin;   // the zoomed part of the bed
    FramePoint lensCentre;
    bool lensEraseSuppressed; // the next lens drawn erases no old lens
    FramePoint mouse;
    FramePoint press;         // moved along during a drag
    int32_t dragZone;
    int32_t lastZone;         // the last zone hovered over other than none
    bool pressActive;
    bool moving;
    bool firstMove;           // a new frame was begun and the band has not started yet
};

// Whole bed <-> zoomed. Leaving the zoomed view suppresses the erasing of an old lens.
PreviewPointerState ToggleZoom(PreviewPointerState state);

enum class PressAction : uint8_t {
    kNone,
    kToggleZoom,   // zoom armed, the press was on the frame or the area
    kResize,       // sizing cursor of the zone
    kMove,         // hand cursor
    kNewFrame,     // kCursorNewFrame
    kScroll,       // the direction's hand cursor, scrolling timer started
    kScrollStop,   // the direction is at its limit: kCursorStop
};
struct PressResult {
    PreviewPointerState state;
    PressAction action;
};
// The left button went down at `mouse` in `zone` (HitTestFrame of it).
PressResult PressFrame(PreviewPointerState state, FramePoint mouse, int32_t zone);

enum class ReleaseAction : uint8_t {
    kNone,
    kFinishEdit,   // frame edit done: the window redraws, restarts the ants and updates the job
    kEndScroll,    // scrolling timer stopped, ants restarted
};
struct ReleaseResult {
    PreviewPointerState state;
    ReleaseAction action;
};
// The left button came up. A new frame is normalised (a press without a move leaves the frame as
// it was); a pending frame operation returns to the zoom view saved at the press.
ReleaseResult ReleaseFrame(PreviewPointerState state);

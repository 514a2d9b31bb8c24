/*
 * Holds the single definitions of the state both windows share.
 */
#include "ui/scanner_window.h"

ScannerWindowUi g_scannerUi;
PreviewPointerState g_pointer{};

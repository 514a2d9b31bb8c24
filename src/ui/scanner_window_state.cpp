/*
 * Defines the one shared instance of the scanner window's state.
 */
#include "ui/scanner_window_state.h"

ScannerWindowState g_window;

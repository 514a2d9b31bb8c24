// Controls of the stand-in's dialog: row r (0 master, 1 red, 2 green, 3 blue) has its brightness,
// contrast and gamma boxes at kFirstBox + 3 r + 0, 1, 2.
#pragma once
#define ENH_FIRST_BOX 200
#define ENH_MODE_BOX 220

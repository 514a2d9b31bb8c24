/*
 * Holds the single plan record, all zero until a planning fills it.
 */
#include "shared/scan_plan.h"

ScanPlan g_plan;

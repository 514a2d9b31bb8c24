#include "acquire/scan_plan.h"

ScanPlan g_plan;

// The simulated scanner's observation exports, bound from a loaded ORBALUX.IOB in one place for
// every program that drives or watches it (tests, benchmark).
#pragma once
#include <windows.h>

#include <type_traits>
#include <vector>

#include "scanner/sim_api.h"

namespace sim {

struct Exports {
    SimResetFn reset = nullptr;
    SimConfigureFn configure = nullptr;
    SimLogCountFn logCount = nullptr;
    SimLogRecordFn logRecord = nullptr;
    SimLogLineFn logLine = nullptr;
    SimLogClearFn logClear = nullptr;
    SimSetTickSourceFn setTickSource = nullptr;
    SimPagesLeftFn pagesLeft = nullptr;
    SimBusyCountsFn busyCounts = nullptr;

    // Binds every export of `module`; true only when the module has them all.
    bool Bind(HMODULE module) {
        bool all = module != nullptr;
        const auto bind = [&](auto& f, const char* name) {
            f = module ? reinterpret_cast<std::remove_reference_t<decltype(f)>>(
                             reinterpret_cast<void*>(GetProcAddress(module, name)))
                       : nullptr;
            all = all && f != nullptr;
        };
        bind(reset, "SIM_Reset");
        bind(configure, "SIM_Configure");
        bind(logCount, "SIM_LogCount");
        bind(logRecord, "SIM_LogRecord");
        bind(logLine, "SIM_LogLine");
        bind(logClear, "SIM_LogClear");
        bind(setTickSource, "SIM_SetTickSource");
        bind(pagesLeft, "SIM_PagesLeft");
        bind(busyCounts, "SIM_BusyCounts");
        return all;
    }

    // The command log as the simulator recorded it.
    std::vector<LogRecord> Log() const {
        std::vector<LogRecord> out(logCount());
        for (uint32_t i = 0; i < out.size(); ++i) logRecord(i, &out[i]);
        return out;
    }
};

}  // namespace sim

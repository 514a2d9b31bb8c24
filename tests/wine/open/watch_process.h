// The watch stand-in (watch.exe beside the test program) run as a program of its own, as
// the outside programs are: its window is found by title only and what it received is
// read back from its log once it has ended.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace open_bench {

struct Received {
    uint32_t ticks;   // the stand-in's GetTickCount: real time, the same counter in every process
    uint32_t message;
};

class WatchProcess {
public:
    // Starts the stand-in and returns once its window exists (started() tells whether it did).
    explicit WatchProcess(const std::wstring& title);
    ~WatchProcess();
    WatchProcess(const WatchProcess&) = delete;
    WatchProcess& operator=(const WatchProcess&) = delete;

    bool started() const { return started_; }
    // Asks the window to close (WM_CLOSE), waits for the program to end and reads its log:
    // the private messages (WM_USER and above) in the order they arrived. Ends once; later
    // calls return the same record.
    const std::vector<Received>& Finish();
    // Whether the program ended on the WM_CLOSE (and not on its own lifetime or otherwise).
    bool endedOnClose() const { return endedOnClose_; }

private:
    std::wstring title_;
    std::wstring logPath_;
    PROCESS_INFORMATION process_{};
    bool started_ = false;
    bool finished_ = false;
    bool endedOnClose_ = false;
    std::vector<Received> received_;
};

// The messages of a record, without their times.
std::vector<uint32_t> Messages(const std::vector<Received>& received);

}  // namespace open_bench

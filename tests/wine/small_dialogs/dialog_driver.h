// Drives a modal box from inside its own loop: the box tells its owner when its queue is empty
// (WM_ENTERIDLE), and each time one step of the script runs on it. A script that runs out
// closes the box, so that a box that was not expected cannot hang the test.
#pragma once
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace smallbench {

using Step = std::function<void(HWND dialog)>;

class DialogDriver {
public:
    explicit DialogDriver(std::vector<Step> steps) : steps_(std::move(steps)) {
        current_ = this;
        hook_ = SetWindowsHookExW(WH_CALLWNDPROC, Hook, nullptr, GetCurrentThreadId());
    }
    ~DialogDriver() {
        if (hook_) UnhookWindowsHookEx(hook_);
        current_ = nullptr;
    }
    DialogDriver(const DialogDriver&) = delete;
    DialogDriver& operator=(const DialogDriver&) = delete;
    bool hooked() const { return hook_ != nullptr; }
    size_t stepsRun() const { return next_; }
    HWND dialog() const { return dialog_; }

private:
    static LRESULT CALLBACK Hook(int code, WPARAM wp, LPARAM lp) {
        const auto* msg = reinterpret_cast<const CWPSTRUCT*>(lp);
        if (code == HC_ACTION && current_ && msg->message == WM_ENTERIDLE && msg->wParam == MSGF_DIALOGBOX)
            current_->Idle(reinterpret_cast<HWND>(msg->lParam));
        return CallNextHookEx(nullptr, code, wp, lp);
    }
    void Idle(HWND dialog) {
        if (running_) return;
        dialog_ = dialog;
        running_ = true;
        if (next_ < steps_.size()) {
            steps_[next_++](dialog);
        } else {
            PostMessageW(dialog, WM_CLOSE, 0, 0);
        }
        running_ = false;
    }
    static inline DialogDriver* current_ = nullptr;
    HHOOK hook_ = nullptr;
    std::vector<Step> steps_;
    size_t next_ = 0;
    bool running_ = false;
    HWND dialog_ = nullptr;
};

inline std::wstring ItemText(HWND dialog, int id) {
    wchar_t text[256] = {};
    GetDlgItemTextW(dialog, id, text, 256);
    return text;
}
inline bool Visible(HWND dialog, int id) { return IsWindowVisible(GetDlgItem(dialog, id)) != 0; }
inline void Click(HWND dialog, int id) {
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}
inline void TypeInto(HWND dialog, int id, const wchar_t* text) { SetDlgItemTextW(dialog, id, text); }

}  // namespace smallbench

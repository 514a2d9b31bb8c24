// The C++ runtime inside each module, loaded and unloaded again and again.
//
// Each module (ORBALUX.ds, prescan.dll) carries its own static copy of the runtime and of its
// thread library, and hosts load and unload them on a thread that lives on (the source manager at
// every open and close, the source at every preview). Three things of a load outlived the unload:
// - At every load the runtime registers the module's unwind tables and makes the lock of its
//   table list through pthread_once. The thread library's pthread_once sets up a cancellation
//   record, which makes a record for the calling thread (a duplicate of the thread's handle, an
//   event and heap) that only the thread's end releases. The modules are linked with
//   --wrap=pthread_once, so the runtime comes here instead: there is no cancellation in these
//   modules, only "run once, and let anyone else wait until it has run".
// - That lock allocates on its first use and is never destroyed; locks made inside a one-time
//   initialisation (--wrap=pthread_mutex_init) are the runtime's static ones and are destroyed
//   once the runtime's unload work (which still takes them) is over.
// - The reserve for exceptions under memory shortage (about 19 KB) is freed by __freeres.
#include "shared/module_runtime.h"

#include <windows.h>
#include <pthread.h>

#include <array>
#include <cstddef>

namespace __gnu_cxx {
void __freeres() noexcept;  // the C++ library's release of its reserve, for programs that unload it
}  // namespace __gnu_cxx

extern "C" int __real_pthread_mutex_init(pthread_mutex_t* mutex, const pthread_mutexattr_t* attr);

namespace {
constexpr LONG kNotRun = 0;
constexpr LONG kDone = 1;  // the thread library's own value for a once that has run
constexpr LONG kRunning = 2;

LONG Read(pthread_once_t* flag) { return InterlockedCompareExchange(flag, kNotRun, kNotRun); }

LONG g_initialising = 0;  // one-time initialisations running now
std::array<pthread_mutex_t*, 8> g_staticLocks{};
size_t g_staticLockCount = 0;
}  // namespace

extern "C" int __wrap_pthread_once(pthread_once_t* flag, void (*init)()) {
    if (Read(flag) == kDone) return 0;
    if (InterlockedCompareExchange(flag, kRunning, kNotRun) == kNotRun) {
        InterlockedIncrement(&g_initialising);
        init();
        InterlockedDecrement(&g_initialising);
        InterlockedExchange(flag, kDone);
        return 0;
    }
    while (Read(flag) != kDone) SwitchToThread();  // another thread is running it
    return 0;
}

extern "C" int __wrap_pthread_mutex_init(pthread_mutex_t* mutex, const pthread_mutexattr_t* attr) {
    const int result = __real_pthread_mutex_init(mutex, attr);
    if (result == 0 && g_initialising > 0 && g_staticLockCount < g_staticLocks.size())
        g_staticLocks[g_staticLockCount++] = mutex;
    return result;
}

void ReleaseRuntimeAfterUnload() {
    __gnu_cxx::__freeres();
    for (size_t i = 0; i < g_staticLockCount; ++i) pthread_mutex_destroy(g_staticLocks[i]);
    g_staticLockCount = 0;
}

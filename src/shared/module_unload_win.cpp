#include "shared/module_unload.h"

#include <windows.h>
#include <pthread.h>

void ReleaseThreadRecordAtUnload() {
    // Both belong to the record of the calling thread in this module's own copy of the thread
    // library (made now if the thread had none), and nothing of it runs after the unload.
    if (void* event = pthread_getevent()) CloseHandle(event);
    if (void* thread = pthread_gethandle(pthread_self())) CloseHandle(thread);
}

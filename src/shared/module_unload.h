// What a module of this system gives back when a program unloads it while it keeps running.
#pragma once

// The C++ runtime linked into each module registers the module's unwind tables at load, and
// its thread library makes a record for the loading thread on the way: a duplicate of the
// thread's handle and an event. The record is only released when that thread ends, which a host
// thread that loads the data source or the preview module again and again never does, so every
// load would leave two handles behind. Called at the unload of a module (not at process exit),
// this closes the unloading thread's two handles; the thread library goes with the module.
void ReleaseThreadRecordAtUnload();

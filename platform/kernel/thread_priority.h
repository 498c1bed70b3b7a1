// The calling thread's priority on the instrument's 0-255 scale, also for
// threads the platform did not create (a program's main thread): recorded
// per thread, as Thread::SetPriority records it for the threads it made.
#pragma once

namespace plat {

void SetCurrentThreadPriority(int priority);
// The recorded priority; 251 (the instrument's default) when none was set.
int CurrentThreadPriority();

}  // namespace plat

/*
 * Labels the calling thread through pthreads; a name over 15 characters is refused, not cut.
 */
#include "base/ThreadName.h"

#include <pthread.h>

void NameThisThread(const char* name) { pthread_setname_np(pthread_self(), name); }

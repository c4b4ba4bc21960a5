/*
 * Switches glibc's malloc between holding on to freed memory and handing it back; under another C
 * library both calls do nothing.
 */
#include "platform/sys/memory.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace dorvik::sys {

void KeepFreedMemory() {
#ifdef __GLIBC__
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
#endif
}

void ReturnFreedMemory() {
#ifdef __GLIBC__
    mallopt(M_MMAP_THRESHOLD, 128 << 10);
    mallopt(M_TRIM_THRESHOLD, 128 << 10);
    malloc_trim(0);
#endif
}

}  // namespace dorvik::sys

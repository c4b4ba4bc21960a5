// How much of the memory a program frees glibc keeps for its next allocations.
#pragma once

namespace dorvik::sys {

// Blocks up to 32 MB come from the heap, and up to 64 MB freed at its top stay there: a block
// freed and taken again (a cache read anew every few seconds, a page buffer of a report) is
// not handed back to the system and faulted in anew page by page each time.
void KeepFreedMemory();
// glibc's usual thresholds again; what is left over goes back to the system.
void ReturnFreedMemory();

}  // namespace dorvik::sys

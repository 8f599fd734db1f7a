// What the preloaded sync probe (sync_probe.cpp) and the tests that use it
// share: the environment that chooses its mode and the hash it records.
//
// The probe replaces fsync() and rename() of the program under test:
//   VERSELLA_SYNC_PROBE=fail    every fsync() fails with EIO;
//   VERSELLA_SYNC_PROBE=record  every fsync() and successful rename() is
//                               logged, in order, to VERSELLA_SYNC_PROBE_FILE;
//   VERSELLA_SYNC_PROBE=hold    the first fsync() of a regular file creates
//                               VERSELLA_SYNC_PROBE_FILE and then waits for a
//                               signal for ever: the program stands still
//                               with its temporary file complete.
// Log lines:
//   "fsync file <size> <hash> <path>"  a regular file, its size and content
//                                      hash at the time of the sync
//   "fsync folder <path>"              a folder
//   "rename <from> <to>"               as the program named them
#ifndef VERSELLA_TESTS_SYNC_PROBE_H
#define VERSELLA_TESTS_SYNC_PROBE_H

#include <stddef.h>
#include <stdint.h>

#define SYNC_PROBE_MODE "VERSELLA_SYNC_PROBE"
#define SYNC_PROBE_FILE "VERSELLA_SYNC_PROBE_FILE"

// FNV-1a, 64 bits: continue `hash` over `length` bytes.
inline uint64_t syncProbeHash(uint64_t hash, const unsigned char *bytes, size_t length)
{
    for (size_t i = 0; i < length; ++i)
        hash = (hash ^ bytes[i]) * 0x100000001b3ULL;
    return hash;
}

const uint64_t SYNC_PROBE_HASH_START = 0xcbf29ce484222325ULL;

#endif // VERSELLA_TESTS_SYNC_PROBE_H

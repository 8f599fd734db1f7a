// Streams over fuzz input: the core reads and writes standard-library
// streams, so the input is handed over as a read-only memory stream.
#ifndef VERSELLA_FUZZ_STREAM_H
#define VERSELLA_FUZZ_STREAM_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

// A stream over `size` bytes; an empty input becomes an empty temporary
// file, since a memory stream cannot be empty.
inline FILE* openInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return tmpfile();
    return fmemopen(const_cast<uint8_t*>(data), size, "rb");
}

#endif

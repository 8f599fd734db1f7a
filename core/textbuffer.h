/*
 * textbuffer.h - the process-wide text buffer.
 *
 * One growable, NUL-terminated 8-bit text in which LRC text is put together
 * piece by piece. Users start on an empty buffer, append with txtbuf_Add,
 * copy the text out of txtbuf_Get and then call txtbuf_Free, so the buffer
 * is empty between operations. Not reentrant: uses must not nest.
 */
#ifndef VERSELLA_TEXTBUFFER_H
#define VERSELLA_TEXTBUFFER_H

#include <stdint.h>

/* The stored text, or null when nothing is stored. */
char *txtbuf_Get(void);

/* The capacity in bytes (512 times a power of two), 0 when nothing is
 * stored; tells whether anything was added since the last release. */
uint32_t txtbuf_Size(void);

/* Appends `text`. 1 on success; 0 when the storage cannot grow, the stored
 * text then unchanged. Appending takes time in proportion to `text` only. */
int txtbuf_Add(const char *text);

/* Releases the storage. Harmless when nothing is stored. */
void txtbuf_Free(void);

/* Makes the capacity at least `size` bytes (doubling from 512) and returns
 * the storage; null for a request of 0 or when memory runs out (the old
 * storage and text are then kept). */
char *txtbuf_Grow(uint32_t size);

/* Empties the text and keeps the storage. */
void txtbuf_Clear(void);

#endif /* VERSELLA_TEXTBUFFER_H */

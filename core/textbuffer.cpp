/*
 * textbuffer.cpp - the process-wide text buffer.
 */
#include "textbuffer.h"

#include <assert.h>
#include <stdlib.h>
#include <string.h>

static char *Buffer = NULL;
static uint32_t BufferSize = 0;
/* Length of the stored text. Kept so that an append costs the length of the
 * piece only; measuring the whole text on every append would make building
 * a text of n pieces quadratic. */
static uint32_t BufferLength = 0;

#define TXTBUF_INITIAL_SIZE 512u

char *txtbuf_Get(void)
{
  return Buffer;
}

uint32_t txtbuf_Size(void)
{
  return BufferSize;
}

char *txtbuf_Grow(uint32_t size)
{
  assert(Buffer == NULL || BufferSize > 0);
  if (size == 0)
    return NULL;
  if (size <= BufferSize)
    return Buffer;

  uint32_t newsize = (BufferSize > 0) ? BufferSize : TXTBUF_INITIAL_SIZE;
  while (newsize < size) {
    if (newsize > UINT32_MAX / 2)
      return NULL; /* the capacity would no longer fit its counter */
    newsize *= 2;
  }

  char *storage = (char *)malloc(newsize);
  if (storage == NULL)
    return NULL;
  memset(storage, 0, newsize);
  if (Buffer != NULL) {
    memcpy(storage, Buffer, BufferSize);
    free(Buffer);
  }
  Buffer = storage;
  BufferSize = newsize;
  return Buffer;
}

int txtbuf_Add(const char *text)
{
  assert(text != NULL);
  size_t length = strlen(text);
  /* the stored text, the new piece and a NUL must fit the 32-bit capacity */
  if (length >= UINT32_MAX - BufferLength)
    return 0;
  uint32_t required = BufferLength + (uint32_t)length + 1;
  if (txtbuf_Grow(required) == NULL)
    return 0;
  memcpy(Buffer + BufferLength, text, length + 1);
  BufferLength += (uint32_t)length;
  return 1;
}

void txtbuf_Free(void)
{
  free(Buffer);
  Buffer = NULL;
  BufferSize = 0;
  BufferLength = 0;
}

void txtbuf_Clear(void)
{
  if (Buffer != NULL)
    Buffer[0] = '\0';
  BufferLength = 0;
}

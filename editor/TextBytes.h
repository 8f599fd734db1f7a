/*
 * TextBytes.h - the one crossing between the editor's wide strings and the
 * 8-bit text of the core, the settings library and the C library, and the
 * white space rule that the table's cells are read by.
 *
 * The editor hands every text and file name on as UTF-8 and takes the
 * core's text back as UTF-8.
 */
#ifndef VERSELLA_TEXTBYTES_H
#define VERSELLA_TEXTBYTES_H

#include <wx/string.h>

#include <cstddef>
#include <string>

// The UTF-8 bytes of a text or a file name.
std::string ToUtf8(const wxString& text);

// A text of 8-bit bytes read strictly as UTF-8: bytes that are not valid
// UTF-8 give an empty text.
wxString FromUtf8(const char* bytes, size_t length);

// A text of 8-bit bytes as UTF-8 where it is valid UTF-8, else as
// ISO-8859-1, in which every byte is a character: text that other programs
// wrote in Latin-1 is shown, not dropped.
wxString FromUtf8OrLatin1(const char* bytes, size_t length);

// A cell's text without white space at its end, or at both ends. White
// space is what the C library calls so: a blank, tab, line feed, vertical
// tab, form feed or carriage return; nothing from code 127 up.
wxString TrimmedEnd(const wxString& text);
wxString Trimmed(const wxString& text);

#endif // VERSELLA_TEXTBYTES_H

/*
 * TextBytes.cpp - wide strings to and from 8-bit text.
 */
#include "TextBytes.h"

#include <wx/strconv.h>

std::string ToUtf8(const wxString& text)
{
    return text.utf8_string();
}

wxString FromUtf8(const char* bytes, size_t length)
{
    if (length == 0)
        return wxString();
    // FromUTF8 checks the bytes and gives an empty string for invalid ones.
    return wxString::FromUTF8(bytes, length);
}

wxString FromUtf8OrLatin1(const char* bytes, size_t length)
{
    if (length == 0)
        return wxString();
    if (wxConvUTF8.ToWChar(nullptr, 0, bytes, length) != wxCONV_FAILED)
        return wxString::FromUTF8(bytes, length);
    return wxString(bytes, wxConvISO8859_1, length);
}

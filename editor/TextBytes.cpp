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

namespace
{
// Wide, as the strings are: searching for these characters converts
// nothing and allocates nothing.
const wchar_t WHITE_SPACE[] = L" \t\n\v\f\r";
} // namespace

wxString TrimmedEnd(const wxString& text)
{
    const size_t last = text.find_last_not_of(WHITE_SPACE);
    return last == wxString::npos ? wxString() : text.substr(0, last + 1);
}

wxString Trimmed(const wxString& text)
{
    const size_t first = text.find_first_not_of(WHITE_SPACE);
    if (first == wxString::npos)
        return wxString();
    return TrimmedEnd(text).substr(first);
}

/*
 * CfgFile.cpp - typed access to the editor's settings file.
 */
#include "CfgFile.h"

#include "cfglite.h"

#include <wx/strconv.h>

#include <cstdint>

namespace
{

// One text handed to the library as NUL-terminated UTF-8. Should the
// converter fail, valid() says so and the call gives up instead of passing
// on some other text. (An unpaired surrogate does not fail: the converter
// writes its three-byte form, which reads back as the empty string.)
class Utf8Text
{
public:
    explicit Utf8Text(const wxString& text)
        : m_bytes(text.mb_str(wxConvUTF8))
    {
        m_valid = m_bytes.data() != nullptr &&
                  (m_bytes.length() > 0 || text.empty());
    }

    bool valid() const { return m_valid; }
    const char* c_str() const { return m_valid ? m_bytes.data() : ""; }

private:
    wxScopedCharBuffer m_bytes;
    bool m_valid;
};

// The section, the key and the file's path of one call, as UTF-8.
struct KeyAddress
{
    KeyAddress(const wxString& sectionName, const wxString& keyName,
               const wxString& filePath)
        : section(sectionName), key(keyName), path(filePath)
    {
    }

    bool valid() const { return section.valid() && key.valid() && path.valid(); }

    Utf8Text section;
    Utf8Text key;
    Utf8Text path;
};

// Text read from the file; bytes that are not valid UTF-8 give the empty
// string.
wxString FromUtf8(const char* bytes)
{
    return wxString(bytes, wxConvUTF8);
}

// The library stores 32-bit numbers; a wider long is saturated to them.
cfglite_long ToSettingsNumber(long value)
{
    if (value > INT32_MAX)
        return INT32_MAX;
    if (value < INT32_MIN)
        return INT32_MIN;
    return static_cast<cfglite_long>(value);
}

} // namespace

CfgFile::CfgFile(const wxString& path)
    : m_path(path)
{
}

wxString CfgFile::GetString(const wxString& section, const wxString& key,
                            const wxString& defaultValue) const
{
    const KeyAddress address(section, key, m_path);
    if (!address.valid())
        return defaultValue;

    const Utf8Text defaultText(defaultValue);
    char value[INI_BUFFERSIZE];
    cfglite_GetString(address.section.c_str(), address.key.c_str(),
                      defaultText.c_str(), value, sizeof value,
                      address.path.c_str());
    return FromUtf8(value);
}

long CfgFile::GetLong(const wxString& section, const wxString& key,
                      long defaultValue) const
{
    const KeyAddress address(section, key, m_path);
    if (!address.valid())
        return defaultValue;

    // The file's numbers are 32 bits; so is the default handed through.
    return cfglite_GetLong(address.section.c_str(), address.key.c_str(),
                           ToSettingsNumber(defaultValue),
                           address.path.c_str());
}

bool CfgFile::GetBool(const wxString& section, const wxString& key,
                      bool defaultValue) const
{
    const KeyAddress address(section, key, m_path);
    if (!address.valid())
        return defaultValue;

    // Only the value's first byte counts.
    char value[2];
    cfglite_GetString(address.section.c_str(), address.key.c_str(), "",
                      value, sizeof value, address.path.c_str());
    switch (value[0])
    {
        case 'Y': case 'y': case 'T': case 't': case '1':
            return true;
        case 'N': case 'n': case 'F': case 'f': case '0':
            return false;
        default:
            return defaultValue;
    }
}

bool CfgFile::PutString(const wxString& section, const wxString& key,
                        const wxString& value)
{
    const KeyAddress address(section, key, m_path);
    const Utf8Text valueText(value);
    if (!address.valid() || !valueText.valid())
        return false;

    return cfglite_PutString(address.section.c_str(), address.key.c_str(),
                             valueText.c_str(), address.path.c_str()) == 1;
}

bool CfgFile::PutLong(const wxString& section, const wxString& key,
                      long value)
{
    const KeyAddress address(section, key, m_path);
    if (!address.valid())
        return false;

    char digits[12];
    cfglite_LongToString(ToSettingsNumber(value), digits);
    return cfglite_PutString(address.section.c_str(), address.key.c_str(),
                             digits, address.path.c_str()) == 1;
}

bool CfgFile::PutBool(const wxString& section, const wxString& key,
                      bool value)
{
    return PutLong(section, key, value ? 1 : 0);
}

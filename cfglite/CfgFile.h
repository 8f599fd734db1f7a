/*
 * CfgFile.h - typed access to the editor's settings file.
 *
 * Wraps the cfglite library for wxString users: section, key, values and
 * the file's path are handed to the library as UTF-8, and values read back
 * are decoded from UTF-8. Every call opens and closes the file.
 */
#ifndef VERSELLA_CFGFILE_H
#define VERSELLA_CFGFILE_H

#include <wx/string.h>

class CfgFile
{
public:
    explicit CfgFile(const wxString& path);

    // Gets give the default when the file, the section or the key is
    // missing (GetString: a present but empty value gives the empty text).
    wxString GetString(const wxString& section, const wxString& key,
                       const wxString& defaultValue) const;
    long GetLong(const wxString& section, const wxString& key,
                 long defaultValue) const;
    bool GetBool(const wxString& section, const wxString& key,
                 bool defaultValue) const;

    // Puts return false when the file could not be read, created or
    // rewritten.
    bool PutString(const wxString& section, const wxString& key,
                   const wxString& value);
    bool PutLong(const wxString& section, const wxString& key, long value);
    bool PutBool(const wxString& section, const wxString& key, bool value);

private:
    wxString m_path;
};

#endif // VERSELLA_CFGFILE_H

/*
 * VersellaApp.cpp - start-up, folders and settings of the editor.
 */
#include "VersellaApp.h"

#include "CfgFile.h"
#include "VersellaFrameCode.h"

#include <wx/filefn.h>
#include <wx/fontutil.h>
#include <wx/gdicmn.h>
#include <wx/log.h>
#include <wx/settings.h>
#include <wx/stdpaths.h>
#include <wx/tipdlg.h>

#include <algorithm>
#include <climits>
#include <cstdlib>

VersellaApp* g_app = nullptr;

namespace
{

const char* const SETTINGS = "Settings";
const char* const POSITION = "Position";

// One number of a size text, read as strtol reads it: leading blanks, an
// optional sign and the digits up to the first other character; no digits
// give 0. Sizes are 32-bit numbers, so one beyond that range is held at its
// end, as strtol does where long has 32 bits.
int SizeNumber(const wxString& text)
{
    const wxScopedCharBuffer bytes = text.utf8_str();
    const long value = std::strtol(bytes.data(), nullptr, 10);
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}

// A size stored as "width height". An empty text keeps both defaults;
// otherwise the width is the text before the first blank and the height the
// text after it (empty, and so 0, when there is no blank).
wxSize ReadSize(const CfgFile& cfg, const wxString& key,
                const wxSize& defaults)
{
    const wxString text = cfg.GetString(POSITION, key, wxEmptyString);
    if (text.empty())
        return defaults;
    return wxSize(SizeNumber(text.BeforeFirst(' ')),
                  SizeNumber(text.AfterFirst(' ')));
}

wxString SizeText(const wxSize& size)
{
    return wxString::Format("%d %d", size.GetWidth(), size.GetHeight());
}

// The font that a stored native font description names, or no font (not
// valid) when the toolkit cannot take the text. GTK's descriptions are
// Pango's, and Pango reads some font out of any text at all; a text without
// a usable size ("abc", "Sans 0") would silently become the toolkit's normal
// font. Every description the toolkit writes names a size, so a text
// without one counts as one the toolkit cannot take.
wxFont FontFromDescription(const wxString& description)
{
    wxNativeFontInfo info;
    if (!info.FromString(description) || info.GetFractionalPointSize() <= 0)
        return wxNullFont;
    return wxFont(info);
}

} // namespace

wxString FindDocDir(const wxString& programDir)
{
    const wxString besideProgram =
        programDir.BeforeLast(wxFILE_SEP_PATH) + wxFILE_SEP_PATH + "doc";
    if (wxDirExists(besideProgram))
        return besideProgram;

    const wxString insideProgram = programDir + wxFILE_SEP_PATH + "doc";
    if (wxDirExists(insideProgram))
        return insideProgram;

    return programDir;
}

VersellaApp::VersellaApp()
    : m_tipIndex(0),
      m_stopwatch(false),
      m_showToolbar(true),
      m_highlight(8),
      m_lyricsView(false),
      m_previewSize(320, 240)
{
}

VersellaApp::~VersellaApp()
{
}

bool VersellaApp::OnInit()
{
    g_app = this;

    const wxStandardPaths& paths = wxStandardPaths::Get();
    m_programDir = wxPathOnly(paths.GetExecutablePath());
    m_dataDir = paths.GetUserDataDir();
    m_docDir = FindDocDir(m_programDir);

    if (!wxDirExists(m_dataDir))
    {
        // Without the folder no setting is kept; that is not worth a word
        // to the user, so the toolkit's error log stays quiet.
        wxLogNull quiet;
        wxMkdir(m_dataDir);
    }

    m_cfg.reset(new CfgFile(m_dataDir + wxFILE_SEP_PATH + "versella.ini"));

    wxSize frameSize;
    LoadSettings(frameSize);

    VersellaFrameCode* frame = new VersellaFrameCode(
        "Versella", FrameSizeToOpen(frameSize, wxGetClientDisplayRect()));
    frame->Show();

    if (m_tipIndex >= 0)
    {
        // Draw the main window before the dialog covers it.
        frame->Update();
        ShowTips(frame);
    }
    return true;
}

void VersellaApp::ShowTips(wxWindow* parent)
{
    // An index of -1 becomes an unsigned index past the last tip, where the
    // provider starts again at the first.
    std::unique_ptr<wxTipProvider> tips(wxCreateFileTipProvider(
        m_docDir + wxFILE_SEP_PATH + "versella.tips", m_tipIndex));
    const bool showAtStartup = wxShowTip(parent, tips.get(), true);
    m_tipIndex = showAtStartup ? static_cast<int>(tips->GetCurrentTip()) : -1;
}

wxSize FrameSizeToOpen(const wxSize& stored, const wxRect& workArea)
{
    // The toolkit's own default (400 x 250 on GTK) cuts the table and the
    // transport row, so the editor picks its first size itself.
    const wxSize comfortable(720, 540);
    // A stored size in which the layout does not fit (a few pixels, or a
    // text that read as 0) would open a window that shows little more than
    // its menu bar, and be stored back as it is: it counts as none.
    const wxSize smallest(320, 240);
    const bool usable = (stored.x == -1 || stored.x >= smallest.x) &&
                        (stored.y == -1 || stored.y >= smallest.y);
    wxSize size = usable ? stored : wxSize(-1, -1);
    if (size.x == -1)
        size.x = comfortable.x;
    if (size.y == -1)
        size.y = comfortable.y;
    // A size stored on a larger screen, or on a monitor that is gone, would
    // put the status bar and the transport row out of reach; it is cut to
    // the work area, so that the size stored at the close is the one shown.
    if (workArea.width > 0)
        size.x = std::min(size.x, workArea.width);
    if (workArea.height > 0)
        size.y = std::min(size.y, workArea.height);
    return size;
}

void VersellaApp::LoadSettings(wxSize& frameSize)
{
    m_tipIndex = m_cfg->GetLong(SETTINGS, "tip", 0);
    m_stopwatch = m_cfg->GetBool(SETTINGS, "synctimer", false);
    m_showToolbar = m_cfg->GetBool(SETTINGS, "toolbar", true);
    m_lyricsView = m_cfg->GetBool(SETTINGS, "textwindow", false);
    m_highlight = m_cfg->GetLong(SETTINGS, "highlight", 8);

    m_lyricsFont = wxSystemSettings::GetFont(wxSYS_ANSI_VAR_FONT);
    const wxString fontText =
        m_cfg->GetString(SETTINGS, "lyricsfont", wxEmptyString);
    if (!fontText.empty())
        m_lyricsFont = FontFromDescription(fontText);

    m_previewSize = ReadSize(*m_cfg, "preview", wxSize(320, 240));
    frameSize = ReadSize(*m_cfg, "frame", wxSize(-1, -1));
}

void VersellaApp::SaveSettings(const wxSize& frameSize)
{
    m_cfg->PutLong(SETTINGS, "tip", m_tipIndex);
    m_cfg->PutBool(SETTINGS, "synctimer", m_stopwatch);
    m_cfg->PutBool(SETTINGS, "toolbar", m_showToolbar);
    m_cfg->PutBool(SETTINGS, "textwindow", m_lyricsView);
    m_cfg->PutLong(SETTINGS, "highlight", m_highlight);
    m_cfg->PutString(SETTINGS, "lyricsfont",
                     m_lyricsFont.IsOk() ? m_lyricsFont.GetNativeFontInfoDesc()
                                         : wxString());
    m_cfg->PutString(POSITION, "frame", SizeText(frameSize));
    m_cfg->PutString(POSITION, "preview", SizeText(m_previewSize));
}

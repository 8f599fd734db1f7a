/*
 * VersellaApp.h - the editor's application object and its settings.
 *
 * The application object lives for the whole run: it knows the program's
 * folders, owns the settings file object and holds every application-wide
 * setting. The main window reaches it through g_app. Settings are read
 * once at start-up and written back once, when the main window closes.
 */
#ifndef VERSELLA_VERSELLAAPP_H
#define VERSELLA_VERSELLAAPP_H

#include <wx/app.h>
#include <wx/font.h>
#include <wx/gdicmn.h>
#include <wx/string.h>

#include <memory>

class CfgFile;

class VersellaApp : public wxApp
{
public:
    VersellaApp();
    virtual ~VersellaApp();

    // Finds the folders, loads the settings, shows the main window and the
    // tip of the day. The command line is ignored. Always succeeds.
    bool OnInit() override;

    // Reads every setting into the members below; frameSize receives the
    // stored size of the main window (-1 for a dimension the toolkit picks).
    void LoadSettings(wxSize& frameSize);

    // Hands every setting to the settings file, the main window's outer
    // size among them. The library leaves the file alone when nothing
    // changed; failures go unnoticed.
    void SaveSettings(const wxSize& frameSize);

    // Shows the tip of the day from the tips file, starting at m_tipIndex
    // (-1 starts at the first tip), with its show-at-start-up box checked.
    // Afterwards m_tipIndex is where the tips go on, or -1 when the user
    // cleared the box.
    void ShowTips(wxWindow* parent);

    int m_tipIndex;          // next tip of the day; -1 = no tips at start-up
    wxString m_programDir;   // folder of the executable
    wxString m_docDir;       // manual and tips file
    wxString m_dataDir;      // per-user folder of the settings file
    bool m_stopwatch;        // time points from a stopwatch, not the player
    bool m_showToolbar;
    int m_highlight;         // highlight duration in tenths of a second
    bool m_lyricsView;       // Play shows the lyrics view in the table's place
    wxFont m_lyricsFont;     // not valid = no font chosen
    wxSize m_previewSize;    // lyrics preview dialog, in pixels

private:
    std::unique_ptr<CfgFile> m_cfg;
};

// The one application object, set by OnInit and valid until the toolkit
// deletes the object after the event loop.
extern VersellaApp* g_app;

// The documentation folder for a program folder: a "doc" folder beside it,
// else a "doc" folder inside it, else the program folder itself.
wxString FindDocDir(const wxString& programDir);

// The size the main window opens with. A stored dimension of -1 (also a
// missing or empty key) gets a size in which the whole window fits
// comfortably, 720 x 540. A stored size below 320 x 240 in either dimension
// counts as none at all; any other stored dimension is used as it is. No
// dimension is larger than the display's work area (an empty work area
// cuts nothing).
wxSize FrameSizeToOpen(const wxSize& stored, const wxRect& workArea);

#endif // VERSELLA_VERSELLAAPP_H

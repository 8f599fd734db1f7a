/*
 * FrameOptions.cpp - the Options and Help menus of the main window.
 *
 * The options change the application-wide settings in g_app at once; they
 * reach the settings file when the main window closes. Help opens the PDF
 * manual with the system's program for PDF files, shows the tip of the day
 * and the about box.
 */
#include "VersellaFrameCode.h"

#include "VersellaApp.h"

#include <wx/aboutdlg.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/fontdlg.h>
#include <wx/menu.h>
#include <wx/mimetype.h>
#include <wx/msgdlg.h>
#include <wx/textdlg.h>
#include <wx/toolbar.h>
#include <wx/utils.h>

#include <climits>
#include <cmath>
#include <memory>

#include "images/note48.xpm"

namespace
{

const char* const MANUAL_NAME = "versella.pdf";

} // namespace

// ------------------------------------------------------------- Options

void VersellaFrameCode::OnViewToolbar(wxCommandEvent& WXUNUSED(event))
{
    g_app->m_showToolbar = !g_app->m_showToolbar;
    m_menubar->Check(ID_VIEWTOOLBAR, g_app->m_showToolbar);
    m_toolBar->Show(g_app->m_showToolbar);
    // The body takes over, or gives back, the tool bar's room.
    Layout();
}

void VersellaFrameCode::OnStopwatch(wxCommandEvent& WXUNUSED(event))
{
    // The next time reading uses the new mode; playback goes on.
    g_app->m_stopwatch = !g_app->m_stopwatch;
    m_menubar->Check(ID_STOPWATCH, g_app->m_stopwatch);
}

bool VersellaFrameCode::ParseHighlightDuration(const wxString& text,
                                               int& tenths)
{
    // One number in the C locale's notation (the point is the decimal
    // separator whatever the user's locale says), nothing before it but
    // white space and nothing at all after it.
    double seconds;
    if (!text.ToCDouble(&seconds))
        return false;
    // The duration is kept in tenths of a second in a 32-bit setting; a
    // value beyond that range (or not a number at all: "inf", "nan") is
    // refused like any other bad entry, never wrapped.
    const double value = std::trunc(seconds * 10);
    if (!(value >= INT_MIN && value <= INT_MAX))
        return false;
    tenths = static_cast<int>(value);
    return true;
}

void VersellaFrameCode::OnHighlightDuration(wxCommandEvent& WXUNUSED(event))
{
    // Seconds with one decimal, always with a point, so that the text
    // offered reads back as it is.
    const wxString current = wxString::FromCDouble(g_app->m_highlight * 0.1, 1);
    const wxString entered = wxGetTextFromUser("Duration in seconds",
                                               "Highlight duration", current,
                                               nullptr, wxDefaultCoord,
                                               wxDefaultCoord, true);
    // Cancel gives an empty text, which is no number either. No range is
    // checked: 0 and negative durations have their own meaning.
    int tenths;
    if (ParseHighlightDuration(entered, tenths))
        g_app->m_highlight = tenths;
}

void VersellaFrameCode::OnLyricsView(wxCommandEvent& WXUNUSED(event))
{
    g_app->m_lyricsView = !g_app->m_lyricsView;
    m_menubar->Check(ID_LYRICSVIEW, g_app->m_lyricsView);
    // Switched off, the view gives way to the table at once; switched on,
    // it waits for the next Play.
    if (!g_app->m_lyricsView)
        ShowTable();
}

void VersellaFrameCode::OnLyricsFont(wxCommandEvent& WXUNUSED(event))
{
    const wxFont font = wxGetFontFromUser(this, g_app->m_lyricsFont,
                                          "Lyrics font");
    // A cancelled dialog gives no valid font. The lyrics view takes a new
    // font when the next Play fills it.
    if (font.IsOk())
        g_app->m_lyricsFont = font;
}

// ---------------------------------------------------------------- Help

wxString VersellaFrameCode::ManualPath()
{
    return g_app->m_docDir + wxFILE_SEP_PATH + MANUAL_NAME;
}

void VersellaFrameCode::OnUserGuide(wxCommandEvent& WXUNUSED(event))
{
    const wxString manual = ManualPath();

    // The command always answers: when the manual cannot be shown, the
    // user learns where it is, or that it is missing.
    if (!wxFileExists(manual))
    {
        wxMessageBox("The user guide is not installed.\n"
                     "It should be the file \"" + manual + "\".",
                     "Notice", wxOK | wxICON_INFORMATION, this);
        return;
    }

    // The system's program for PDF files, as the desktop's application
    // entries (the MIME types manager) name it.
    wxString command;
    std::unique_ptr<wxFileType> pdfType(
        wxTheMimeTypesManager->GetFileTypeFromMimeType("application/pdf"));
    if (pdfType)
        command = pdfType->GetOpenCommand(manual);
    if (command.empty())
    {
        wxMessageBox("No program for PDF files is known on this system.\n"
                     "The user guide is the file \"" + manual + "\".",
                     "Notice", wxOK | wxICON_INFORMATION, this);
        return;
    }

    // The viewer runs on its own; a command that cannot be started is
    // reported by the toolkit's log.
    wxExecute(command, wxEXEC_ASYNC);
}

void VersellaFrameCode::OnTips(wxCommandEvent& WXUNUSED(event))
{
    // With tips switched off the dialog starts with the first tip, and
    // closing it with its box checked switches them on again.
    g_app->ShowTips(this);
}

wxAboutDialogInfo VersellaFrameCode::AboutInfo()
{
    wxAboutDialogInfo info;
    info.SetName("Versella");
    info.SetVersion("1.1.5108");
    info.SetDescription("A utility to create or change SYLT frames in an ID3 "
                        "tag of an MP3 track.");
    info.SetCopyright("Copyright (c) 2026 the Versella developers");
    info.SetIcon(wxIcon(note48_xpm));
    // There is no web site: the link leads to the installed manual, and
    // the text shown is the link itself.
    info.SetWebSite(wxFileName::FileNameToURL(wxFileName(ManualPath())));
    return info;
}

void VersellaFrameCode::OnAbout(wxCommandEvent& WXUNUSED(event))
{
    // On GTK the toolkit shows the desktop's own about window; like every
    // about window there, it does not hold the main window while it is open.
    wxAboutBox(AboutInfo(), this);
}

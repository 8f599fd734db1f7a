/*
 * VersellaFrameCode.cpp - the main window's state, its construction and
 * tear-down, the helpers that many handlers share, and closing.
 */
#include "VersellaFrameCode.h"

#include "TextBytes.h"
#include "VersellaApp.h"
#include "sylt.h"

#include <wx/bmpbuttn.h>
#include <wx/grid.h>
#include <wx/icon.h>
#include <wx/mediactrl.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/slider.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/toolbar.h>

#include <climits>

#include "images/note32.xpm"

VersellaFrameCode::VersellaFrameCode(const wxString& title,
                                     const wxSize& size)
    : VersellaFrame(title, size),
      m_mediaCtrl(nullptr),
      m_timer(nullptr),
      m_popupRow(0),
      m_volume(1.0),
      m_modified(false),
      m_insertingRow(false),
      m_trackLength(0),
      m_sliderMoved(false),
      m_playing(false),
      m_nextCueTime(INT_MAX),
      m_nextCueRow(-1),
      m_highlightRow(-1),
      m_highlightTicks(0),
      m_noCueRow(INT_MAX),
      m_noCueMs(INT_MAX)
{
    // The stopwatch stands frozen at 0 until Play starts it, so that a
    // first Play in stopwatch mode starts at the beginning of the track
    // rather than at the time that has passed since the window appeared.
    ResetStopwatch();

    SetIcon(wxIcon(note32_xpm));

    // The player is a child window outside the sizer; it plays audio only.
    m_mediaCtrl = new wxMediaCtrl(this, ID_MEDIACTRL, wxEmptyString,
                                  wxDefaultPosition, wxDefaultSize, 0,
                                  wxEmptyString, wxDefaultValidator,
                                  "mediaCtrl");
    ConnectPlayerAndTimer(true);

    // No track yet: the transport row waits.
    m_buttonPlay->Disable();
    m_buttonPause->Disable();
    m_slider->Disable();
    m_timeText->Disable();
    m_timeText->SetValue(wxEmptyString);

    m_menubar->Check(ID_VIEWTOOLBAR, g_app->m_showToolbar);
    m_menubar->Check(ID_STOPWATCH, g_app->m_stopwatch);
    m_menubar->Check(ID_LYRICSVIEW, g_app->m_lyricsView);
    if (!g_app->m_showToolbar)
    {
        m_toolBar->Hide();
        Layout();
    }

    // The lyrics view's presses, before the view acts on them.
    m_lyricsText->Connect(
        wxEVT_LEFT_DOWN,
        wxMouseEventHandler(VersellaFrameCode::OnLyricsLeftDown), nullptr,
        this);

    // Key presses that reach the frame, among them those that the table
    // hands up to its parent first.
    Connect(wxID_ANY, wxEVT_KEY_DOWN,
            wxKeyEventHandler(VersellaFrameCode::OnKeyDown));
    // A Space meant for stamping, wherever the focus is in the window: the
    // hook sees every key before the focused control does.
    Connect(wxID_ANY, wxEVT_CHAR_HOOK,
            wxKeyEventHandler(VersellaFrameCode::OnCharHook));

    m_timer = new wxTimer(this, ID_TIMER);
    m_playing = false;
    m_timer->Start(100, wxTIMER_CONTINUOUS);
}

VersellaFrameCode::~VersellaFrameCode()
{
    ConnectPlayerAndTimer(false);
    delete m_timer;
}

void VersellaFrameCode::ConnectPlayerAndTimer(bool connect)
{
    // One list serves both directions, so every connection made here is
    // undone with the same identifier, event and handler. The timer's
    // events come to the window by identifier, so the connection may stand
    // before the timer exists. The key-down connection ends with the window.
    struct Connection
    {
        int id;
        wxEventType type;
        wxObjectEventFunction handler;
    };
    const Connection connections[] = {
        { ID_MEDIACTRL, wxEVT_MEDIA_PLAY,
          wxMediaEventHandler(VersellaFrameCode::OnMediaPlay) },
        { ID_MEDIACTRL, wxEVT_MEDIA_STOP,
          wxMediaEventHandler(VersellaFrameCode::OnMediaStop) },
        { ID_MEDIACTRL, wxEVT_MEDIA_LOADED,
          wxMediaEventHandler(VersellaFrameCode::OnMediaLoaded) },
        { ID_TIMER, wxEVT_TIMER,
          wxTimerEventHandler(VersellaFrameCode::OnTimer) },
    };
    for (const Connection& c : connections)
    {
        if (connect)
            Connect(c.id, c.type, c.handler);
        else
            Disconnect(c.id, c.type, c.handler);
    }
}

void VersellaFrameCode::UpdateTitle()
{
    wxString title = "Versella";
    if (!m_fileName.empty())
        title << " - " << m_fileName.AfterLast(wxFILE_SEP_PATH);
    SetTitle(title);
}

bool VersellaFrameCode::RequireTrack()
{
    if (!m_fileName.empty())
        return true;
    wxMessageBox("No track is currently open.\nPlease open an MP3 track first.",
                 "Cannot complete this operation", wxOK | wxICON_INFORMATION,
                 this);
    return false;
}

int VersellaFrameCode::FormatTime(int cs, wxString& text)
{
    if (cs == -1)
    {
        if (g_app->m_stopwatch)
            cs = static_cast<int>(m_stopwatchTimer.Time() / 10);
        else
            cs = static_cast<int>(m_mediaCtrl->Tell() / 10);
    }
    text.Printf("%02d:%02d.%02d", cs / 6000, (cs / 100) % 60, cs % 100);
    return cs;
}

void VersellaFrameCode::CommitCellEdit()
{
    // Stores the editor's value (one cell-change event when it changed)
    // and ends the edit. Saving and hiding alone would leave the edit
    // open: the hidden editor, losing the keyboard, would later store its
    // value once more and mark a table just saved as modified again.
    m_grid->DisableCellEditControl();
}

void VersellaFrameCode::ShowTable()
{
    if (m_grid->IsShown())
        return;
    m_grid->Show();
    m_lyricsText->Hide();
    Layout();
}

void VersellaFrameCode::EmptyTable()
{
    ForgetCueScan();
    m_grid->ClearGrid();
    // Every row but one goes; they are all empty now, so which one stays
    // does not matter. One call keeps it linear in the number of rows.
    if (m_grid->GetNumberRows() > 1)
        m_grid->DeleteRows(0, m_grid->GetNumberRows() - 1);
}

void VersellaFrameCode::KeepEmptyLastRow(int row)
{
    if (row != m_grid->GetNumberRows() - 1 || m_insertingRow)
        return;
    m_insertingRow = true;
    m_grid->InsertRows(row + 1, 1);
    m_grid->Refresh();
    m_insertingRow = false;
}

bool VersellaFrameCode::ParseTimeCell(const wxString& cell, int32_t& ms)
{
    return sylt_ParseTime(ToUtf8("[" + cell + "]").c_str(), &ms) != 0;
}

bool VersellaFrameCode::ParseRowText(const wxString& cell, bool& startsLine,
                                     wxString& text)
{
    text = TrimmedEnd(cell);
    if (text.empty())
        return false;
    // White space at the end stands for the blank between this row's word
    // and the next row's, which may join on without one ("_").
    if (text.length() < cell.length())
        text += ' ';

    const wxUniChar first = text[0];
    startsLine = !(first == '_' || first == ' ' || first == '-');
    if (first == '_' || first == '#')
        text.erase(0, 1);
    else if (first == ' ')
    {
        while (text.length() > 1 && text[1] == ' ')
            text.erase(0, 1);
    }
    return true;
}

void VersellaFrameCode::AppendRowText(wxString& line, const wxString& text)
{
    if (!line.empty() && line.Last() == ' ' && text.StartsWith(" "))
        line.append(text, 1, wxString::npos);
    else
        line += text;
}

void VersellaFrameCode::OnMenuExit(wxCommandEvent& WXUNUSED(event))
{
    // The close event takes it from here, save question included.
    Close(true);
}

void VersellaFrameCode::OnCloseWindow(wxCloseEvent& event)
{
    // A save that was chosen and failed, or cancelled, keeps the window
    // open with its timer running, and nothing is stored.
    if (!QuerySave())
    {
        if (event.CanVeto())
            event.Veto();
        return;
    }
    // A save there does not start playback again as the window goes.
    CancelResume();
    m_timer->Stop();
    g_app->SaveSettings(GetSize());
    // The toolkit's own close handling destroys the window.
    event.Skip();
}

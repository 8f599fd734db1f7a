/*
 * FramePlayback.cpp - playing the open track: Play and Pause, the position
 * in the time box and on the slider, the track's length and the silent
 * probe that learns it, stopwatch mode, and the lyrics view.
 *
 * Units: the player, the stopwatch and the cues count milliseconds; the
 * slider, the time box and the table's time cells count hundredths of a
 * second.
 */
#include "VersellaFrameCode.h"

#include "VersellaApp.h"

#include <wx/bmpbuttn.h>
#include <wx/grid.h>
#include <wx/mediactrl.h>
#include <wx/msgdlg.h>
#include <wx/settings.h>
#include <wx/slider.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <climits>

namespace
{

// Ticks (of 100 ms) that the length probe asks the player to play before it
// takes the track for one that the player cannot play: random bytes, or any
// track without a decoder for it, are accepted by the load and then never
// start.
const int PROBE_TRIES = 50;

// After a save during playback: the ticks that the player may take to play
// again, the seeks sent to bring it back to its place, and how near that
// place (ms) it must stand.
const int RESUME_TICKS = 30;
const int RESUME_SEEKS = 3;
const wxLongLong_t RESUME_NEAR_MS = 100;

} // namespace

int VersellaFrameCode::ClampMs(wxLongLong_t value)
{
    return static_cast<int>(std::min<wxLongLong_t>(
        std::max<wxLongLong_t>(value, INT_MIN), INT_MAX));
}

void VersellaFrameCode::ResetStopwatch()
{
    m_stopwatchTimer.Start(0);
    m_stopwatchTimer.Pause();
}

void VersellaFrameCode::OnPlay(wxCommandEvent& WXUNUSED(event))
{
    CommitCellEdit();
    if (m_fileName.empty())
    {
        wxMessageBox("No track is currently open.", "Error",
                     wxOK | wxICON_ERROR, this);
        return;
    }

    // Play pressed while the probe still plays silently: the probe gives
    // way, and playback is heard.
    ReleaseProbe();
    if (m_trackLength == -1 || m_trackLength == 0)
        UpdateTrackLength();

    wxWindow* const focus = wxWindow::FindFocus();
    if (g_app->m_lyricsView)
        FillLyricsView();

    wxLongLong_t start;
    if (m_sliderMoved)
        start = 0;
    else if (g_app->m_stopwatch)
        start = m_stopwatchTimer.Time();
    else
        start = static_cast<wxLongLong_t>(m_slider->GetValue()) * 10;

    m_mediaCtrl->Seek(start);
    m_mediaCtrl->Play();
    m_stopwatchTimer.Start(static_cast<long>(start));

    m_playing = true;
    m_sliderMoved = false;
    m_slider->Disable();
    m_buttonPlay->Disable();
    m_buttonPause->Enable();

    // Space stamps only while the keyboard is in this window. A control
    // that is disabled (the Play button just clicked) or hidden (the table
    // behind the lyrics view) loses the keyboard, and here it would then go
    // nowhere: the table or the lyrics view takes it.
    if (!focus || !focus->IsEnabled() || !focus->IsShown())
    {
        if (m_grid->IsShown())
            m_grid->SetFocus();
        else
            m_lyricsText->SetFocus();
    }

    StartCues(ClampMs(start));
}

void VersellaFrameCode::OnPause(wxCommandEvent& WXUNUSED(event))
{
    m_mediaCtrl->Pause();
    m_stopwatchTimer.Pause();
    // (pausing while a save's reload starts: the position held is shown,
    // and the next Play starts there)
    UpdatePosition();
    m_resume = Resume::NONE;
    ShowPlaybackHalted();

    // The table's highlight goes; the lyrics view keeps its colours until
    // the next Play rebuilds it.
    if (m_highlightRow >= 0)
    {
        PaintTableRow(m_highlightRow, *wxWHITE);
        m_grid->Refresh();
    }
}

void VersellaFrameCode::OnMediaStop(wxMediaEvent& event)
{
    // A save during playback released and reloaded the track: the player
    // reports those steps as stops, but playback goes on.
    if (m_resume != Resume::NONE && m_playing)
    {
        event.Skip();
        return;
    }
    // Close track stopped the probe: its muting is undone. While the probe
    // is pending the timer watches its playback instead, for a stop event
    // may come late, from a stop of the probe that played before.
    if (m_trackLength != -1)
        ReleaseProbe();

    m_stopwatchTimer.Pause();
    UpdatePosition();
    m_playing = false;
    // After Close track the transport row stays disabled.
    if (!m_fileName.empty())
    {
        m_slider->Enable();
        m_buttonPlay->Enable();
    }
    m_buttonPause->Disable();
    event.Skip();
}

void VersellaFrameCode::OnMediaPlay(wxMediaEvent& event)
{
    if (m_resume == Resume::STARTING)
        ContinueResume();
    else if (m_trackLength == -1 && m_probeMuted)
    {
        // The probe's playback has begun. Once the player knows the length
        // the probe ends; this player learns it only after a few tenths of
        // a second of playback, and then the timer ends the probe.
        m_probePlaying = true;
        const wxLongLong_t length = m_mediaCtrl->Length();
        if (length > 0)
            EndLengthProbe(length);
    }
    event.Skip();
}

void VersellaFrameCode::OnMediaLoaded(wxMediaEvent& WXUNUSED(event))
{
    // The release and reload of a save during playback: the track and its
    // length are the same, and playback goes on.
    if (m_resume != Resume::NONE && m_playing)
        return;
    // A track newly loaded: a probe that played the one before is over. (A
    // probe that has only begun to start, at a tick before this event,
    // goes on for this track.)
    if (m_probePlaying)
        ReleaseProbe();
    // This player reports the load of an empty name too, by which Close
    // track releases the track: no track, no transport row.
    if (m_fileName.empty())
        return;
    UpdateTrackLength();
    // This player tells the length (0 until then) only once playback has
    // begun, so a newly loaded track gets the silent probe; not one that it
    // has already found it cannot play.
    if (m_trackLength == 0 && !m_fileName.empty() && !m_probeFailed)
        m_trackLength = -1;
}

void VersellaFrameCode::OnSliderChanged(wxScrollEvent& event)
{
    if (g_app->m_stopwatch)
        m_sliderMoved = true;
    wxString text;
    FormatTime(event.GetPosition(), text);
    m_timeText->ChangeValue(text);
}

void VersellaFrameCode::OnSliderTrack(wxScrollEvent& event)
{
    if (m_trackLength == -1 || m_trackLength == 0)
    {
        // A drag while the probe plays silently ends the probe.
        if (m_probeMuted)
            EndLengthProbe(m_mediaCtrl->Length());
        else
            UpdateTrackLength();
    }
    if (g_app->m_stopwatch)
        m_sliderMoved = true;
    wxString text;
    FormatTime(event.GetPosition(), text);
    m_timeText->ChangeValue(text);
}

void VersellaFrameCode::OnLyricsDClick(wxMouseEvent& WXUNUSED(event))
{
    if (!m_playing)
        ShowTable();
}

void VersellaFrameCode::OnLyricsLeftDown(wxMouseEvent& event)
{
    // The view selects the word under a double click at its second press,
    // which comes before the double click is reported. While playing a
    // double click changes nothing, so that press goes no further: a press
    // within the double-click time of the one before. (The times are the
    // display server's milliseconds, which wrap round.)
    const uint32_t time = static_cast<uint32_t>(event.GetTimestamp());
    const long doubleClickMs = wxSystemSettings::GetMetric(wxSYS_DCLICK_MSEC);
    const bool second =
        m_viewPressed && time - m_viewPressTime <=
                             static_cast<uint32_t>(std::max(doubleClickMs, 0L));
    m_viewPressed = true;
    m_viewPressTime = time;
    if (m_playing && second)
        return;
    event.Skip();
}

void VersellaFrameCode::OnTimer(wxTimerEvent& WXUNUSED(event))
{
    const int position = UpdatePosition();
    if (m_playing)
        HighlightTick(ClampMs(static_cast<wxLongLong_t>(position) * 10));

    if (m_resume == Resume::STARTING)
    {
        if (m_playing && m_mediaCtrl->GetState() == wxMEDIASTATE_PLAYING)
            ContinueResume();
        if (!m_playing)
            m_resume = Resume::NONE;  // paused or stopped meanwhile
        else if (m_resume == Resume::STARTING && ++m_resumeTicks > RESUME_TICKS)
            AbandonResume();
        return;
    }
    if (m_trackLength != -1 || m_resume != Resume::NONE)
        return;

    // The length probe: muted playback until the player knows the length.
    if (m_mediaCtrl->GetState() == wxMEDIASTATE_PLAYING)
    {
        const wxLongLong_t length = m_mediaCtrl->Length();
        if (m_probePlaying && length > 0)
            EndLengthProbe(length);
    }
    else if (m_probePlaying)
    {
        // It played and stopped before the player told the length: the
        // track ended first, or the program stopped it. The probe ends
        // with what the player tells now (0: no length) and does not start
        // again; a track loaded meanwhile gets a probe of its own.
        EndLengthProbe(m_mediaCtrl->Length());
    }
    else
    {
        // The volume is saved when the probe first mutes the player, not
        // at later attempts to start, which would find it muted.
        if (!m_probeMuted)
        {
            m_volume = m_mediaCtrl->GetVolume();
            m_probeMuted = true;
            m_probeTries = 0;
        }
        if (++m_probeTries > PROBE_TRIES)
        {
            GiveUpLengthProbe();
            return;
        }
        m_mediaCtrl->SetVolume(0.0);
        m_mediaCtrl->Play();
    }
}

int VersellaFrameCode::UpdatePosition()
{
    if (!m_playing)
        return 0;
    wxString text;
    // While a save takes the track away and back, the player's position
    // means nothing: playback stands where it was held.
    const int cs = m_resume == Resume::NONE
                       ? FormatTime(-1, text)
                       : FormatTime(ClampMs(m_resumeAt / 10), text);
    m_timeText->ChangeValue(text);
    m_slider->SetValue(cs);
    return cs;
}

void VersellaFrameCode::UpdateTrackLength()
{
    UpdateTrackLength(m_mediaCtrl->Length());
}

void VersellaFrameCode::UpdateTrackLength(wxLongLong_t length)
{
    m_slider->SetValue(0);
    m_trackLength = length;
    const int lengthCs = ClampMs(length / 10);
    if (length > 0)
        m_slider->SetRange(0, lengthCs);
    m_timeText->ChangeValue("00:00.00");
    if (length > 0)
    {
        wxString text;
        FormatTime(lengthCs, text);
        m_statusBar->SetStatusText("Track length = " + text, 0);
    }
    m_buttonPlay->Enable();
    m_slider->Enable();
}

void VersellaFrameCode::EndLengthProbe(wxLongLong_t length)
{
    // The length is read before the stop: stopped, this player forgets it.
    m_mediaCtrl->Stop();
    m_mediaCtrl->Seek(0);
    ReleaseProbe();
    UpdateTrackLength(length);
}

void VersellaFrameCode::ReleaseProbe()
{
    if (!m_probeMuted)
        return;
    m_probeMuted = false;
    m_probePlaying = false;
    // A volume read before the track was loaded, or read while the player
    // was muted, is 0: full volume then.
    if (m_volume <= 0.001)
        m_volume = 1.0;
    m_mediaCtrl->SetVolume(m_volume);
}

void VersellaFrameCode::GiveUpLengthProbe()
{
    m_mediaCtrl->Stop();
    ReleaseProbe();
    m_probeFailed = true;
    // No length: the one shown is another track's.
    UpdateTrackLength(0);
    m_statusBar->SetStatusText(wxString(), 0);
    // Stamps can still be typed into the table by hand, and saved.
    wxMessageBox("Failure to open the file for playback.", "Error",
                 wxOK | wxICON_ERROR, this);
}

void VersellaFrameCode::HoldPlayback()
{
    m_resume = Resume::NONE;
    if (!m_playing)
        return;
    m_resume = Resume::HELD;
    m_resumeTicks = 0;
    m_resumeSeeks = 0;
    if (g_app->m_stopwatch)
    {
        // The stopwatch waits with the player.
        m_stopwatchTimer.Pause();
        m_resumeAt = m_stopwatchTimer.Time();
    }
    else
        m_resumeAt = std::max<wxLongLong_t>(m_mediaCtrl->Tell(), 0);
}

void VersellaFrameCode::ResumePlayback(bool loaded)
{
    if (m_resume != Resume::HELD)
        return;
    if (!loaded || !m_playing)
    {
        AbandonResume();
        return;
    }
    // A seek sent now, while the player still settles from the release and
    // the reload, is lost: the player is sent to its place once it plays.
    m_resume = Resume::STARTING;
    m_mediaCtrl->Play();
}

void VersellaFrameCode::ContinueResume()
{
    if (!m_playing)
    {
        m_resume = Resume::NONE;
        return;
    }
    const wxLongLong_t at = m_mediaCtrl->Tell();
    if (at >= m_resumeAt - RESUME_NEAR_MS && at <= m_resumeAt + RESUME_NEAR_MS)
    {
        // On from here; the stopwatch follows the player, as at Play.
        m_resume = Resume::NONE;
        m_stopwatchTimer.Start(static_cast<long>(at));
        return;
    }
    if (m_resumeSeeks < RESUME_SEEKS)
    {
        ++m_resumeSeeks;
        m_mediaCtrl->Seek(m_resumeAt);
    }
}

void VersellaFrameCode::AbandonResume()
{
    // The transport row as after a stop, at the position held, so that
    // Play starts there.
    UpdatePosition();
    m_resume = Resume::NONE;
    m_mediaCtrl->Stop();
    m_stopwatchTimer.Pause();
    ShowPlaybackHalted();

    if (m_highlightRow >= 0)
    {
        PaintTableRow(m_highlightRow, *wxWHITE);
        PaintViewRow(m_highlightRow, *wxWHITE);
        m_grid->Refresh();
        m_lyricsText->Refresh();
    }
    m_highlightRow = -1;
    m_highlightTicks = 0;
}

void VersellaFrameCode::ShowPlaybackHalted()
{
    m_playing = false;
    m_slider->Enable();
    m_buttonPlay->Enable();
    m_buttonPause->Disable();
}

void VersellaFrameCode::CancelResume()
{
    if (m_resume == Resume::NONE)
        return;
    m_resume = Resume::NONE;
    m_mediaCtrl->Stop();
}

void VersellaFrameCode::FillLyricsView()
{
    m_grid->Hide();
    m_lyricsText->Show();
    Layout();

    m_lyricsText->Clear();
    m_lyricsText->SetFont(g_app->m_lyricsFont);

    // The view's text is put together here and set in one call: appended
    // row by row, the view would move its caret after every row, which
    // made a long table freeze the window before playback began. Each
    // row's place is counted as the view counts: one per character.
    const int rows = m_grid->GetNumberRows();
    m_lyricsPos.assign(rows, LyricsRange());
    wxString view;
    for (int row = 0; row < rows; ++row)
    {
        bool startsLine = false;
        wxString text;
        if (!ParseRowText(m_grid->GetCellValue(row, 1), startsLine, text))
            continue;
        if (startsLine && row != 0)
            view += '\n';
        LyricsRange& range = m_lyricsPos[row];
        range.start = static_cast<long>(view.length());
        AppendRowText(view, text);
        range.end = static_cast<long>(view.length());
    }
    m_lyricsText->ChangeValue(view);
}

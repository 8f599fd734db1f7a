/*
 * VersellaFrameCode.h - the editor's main window as the program uses it.
 *
 * It adds to the layout of VersellaFrame the editing and playback state
 * that the handlers share, owns the media player and the 100 ms timer, and
 * connects the player's, the timer's and the keyboard's events.
 */
#ifndef VERSELLA_VERSELLAFRAMECODE_H
#define VERSELLA_VERSELLAFRAMECODE_H

#include "VersellaFrame.h"

#include <wx/stopwatch.h>

#include <vector>

class wxColour;
class wxMediaCtrl;
class wxMediaEvent;
class wxTimer;
class wxTimerEvent;

class VersellaFrameCode : public VersellaFrame
{
public:
    // A size of -1 lets the toolkit choose that dimension.
    VersellaFrameCode(const wxString& title, const wxSize& size);
    virtual ~VersellaFrameCode();

protected:
    void OnCloseWindow(wxCloseEvent& event) override;
    void OnMenuExit(wxCommandEvent& event) override;

    // --- playback and position (FramePlayback.cpp)
    void OnPlay(wxCommandEvent& event) override;
    void OnPause(wxCommandEvent& event) override;
    void OnSliderChanged(wxScrollEvent& event) override;
    void OnSliderTrack(wxScrollEvent& event) override;
    void OnLyricsDClick(wxMouseEvent& event) override;

private:
    void OnMediaPlay(wxMediaEvent& event);
    void OnMediaStop(wxMediaEvent& event);
    void OnMediaLoaded(wxMediaEvent& event);
    void OnTimer(wxTimerEvent& event);
    void OnKeyDown(wxKeyEvent& event);

    // --- playback and position (FramePlayback.cpp)

    // Shows the playing position in the time box and on the slider and
    // returns it in hundredths of a second; 0, changing nothing, when not
    // playing.
    int UpdatePosition();
    // Takes the track's length (ms) from the player, or as given: slider
    // range, time box and status bar follow, and Play and the slider are
    // enabled whatever the length.
    void UpdateTrackLength();
    void UpdateTrackLength(wxLongLong_t length);
    // The silent length probe: ends its muted playback, leaving the player
    // stopped at 0 with its volume restored, and takes the length learnt.
    void EndLengthProbe(wxLongLong_t length);
    // The probe lets go of the player: when it has muted it, the volume
    // saved before comes back.
    void ReleaseProbe();
    // Puts the lyrics view in the table's place and fills it from the
    // table, noting where each row's text lies.
    void FillLyricsView();
    // A time, or a slider value, as an int: beyond an int's range it
    // stands at the range's end.
    static int ClampMs(wxLongLong_t value);

    // --- time-stamping, cues and highlighting (FrameCues.cpp)

    // Space pressed anywhere in the main window, before the focused
    // control sees it; a key typed into an open cell editor stays there.
    void OnCharHook(wxKeyEvent& event);
    // Resets the cue tracker for playback from start (ms).
    void StartCues(int start);
    // Aims the tracker at the first row after the current cue row whose
    // stamp lies at or after ms.
    void FindNextCue(int ms);
    // One timer tick while playing, at ms: fades the highlight, fires the
    // cue that is due.
    void HighlightTick(int ms);
    // Scrolls the lyrics view so that the next cue's line is the third
    // visible line; without force only when its text does not begin the
    // view.
    void ScrollLyricsView(bool force);
    // Background of a row's text cell in the table, or of its text in the
    // lyrics view; rows outside the table or the view are left alone.
    void PaintTableRow(int row, const wxColour& colour);
    void PaintViewRow(int row, const wxColour& colour);

    // Makes (true) or undoes (false) the player's and the timer's
    // connections.
    void ConnectPlayerAndTimer(bool connect);

    // "Versella", followed by " - " and the open track's file name.
    void UpdateTitle();

    // True when a track is open; otherwise tells the user so and gives
    // false, and the caller drops its command.
    bool RequireTrack();

    // Writes cs hundredths of a second into text as "mm:ss.hh" (minutes
    // not limited) and returns them; -1 asks for the playing position.
    int FormatTime(int cs, wxString& text);

    // Committing the cell edit: an open cell editor's value goes into its
    // cell (raising the cell-change event when it changed) and the editor
    // closes. Nothing happens when no editor is open.
    void CommitCellEdit();

    // Bringing back the table: when the lyrics view stands in the table's
    // place, the table is shown again and the view hidden.
    void ShowTable();

    // The row-marker rule: how the text cell of one row joins the lyrics.
    // False when the row takes no part (nothing but white space). Else
    // startsLine tells whether the row begins a new lyric line ("#" or any
    // first character but "_", a space or "-"), and text is what the row
    // adds: a leading "_" or "#" removed, leading spaces collapsed to one.
    static bool ParseRowText(const wxString& cell, bool& startsLine,
                             wxString& text);

    wxMediaCtrl* m_mediaCtrl;
    wxTimer* m_timer;
    int m_popupRow;              // table row of the last right click
    double m_volume;             // saved around the silent length probe
    wxString m_fileName;         // the open track; empty = none
    wxString m_directory;        // its folder, where file dialogs open
    bool m_modified;             // the table changed since load or save
    bool m_insertingRow;         // the program itself is appending a row
    wxLongLong_t m_trackLength;  // ms; -1 probe pending, 0 unknown
    bool m_sliderMoved;          // stopwatch mode: slider moved since Play
    bool m_playing;              // started by Play, not paused or stopped
    wxStopWatch m_stopwatchTimer;
    int m_nextCueTime;           // ms; INT_MAX = no cue ahead
    int m_nextCueRow;
    int m_highlightRow;          // -1 = none
    int m_highlightTicks;        // timer ticks until the highlight is gone
    // Where a row's text lies in the lyrics view, as the view counts
    // characters; both 0 for a row without text. Whole positions, so that a
    // view of any length paints and scrolls the right rows.
    struct LyricsRange
    {
        long start = 0;
        long end = 0;
    };
    std::vector<LyricsRange> m_lyricsPos;  // one per table row

    // --- playback and position (FramePlayback.cpp)
    bool m_probeMuted = false;    // the length probe muted the player
    bool m_probePlaying = false;  // and its muted playback has begun

    friend class EditorTestAccess;  // the editor's tests
};

#endif // VERSELLA_VERSELLAFRAMECODE_H

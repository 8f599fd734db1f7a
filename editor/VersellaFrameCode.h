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

#include <cstdint>
#include <functional>
#include <vector>

class wxAboutDialogInfo;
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

    // Options and Help menus (FrameOptions.cpp)
    void OnViewToolbar(wxCommandEvent& event) override;
    void OnStopwatch(wxCommandEvent& event) override;
    void OnHighlightDuration(wxCommandEvent& event) override;
    void OnLyricsView(wxCommandEvent& event) override;
    void OnLyricsFont(wxCommandEvent& event) override;
    void OnUserGuide(wxCommandEvent& event) override;
    void OnTips(wxCommandEvent& event) override;
    void OnAbout(wxCommandEvent& event) override;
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
    // The player never started for the probe: the probe ends without a
    // length, and the user is told that the track cannot be played.
    void GiveUpLengthProbe();
    // A save takes the track from the player while it is rewritten.
    // HoldPlayback, before the player lets go of it, notes where playback
    // stands; ResumePlayback, once the player was asked to load it again
    // (loaded: it took it), has it play on from there. Where it cannot,
    // playback stops cleanly (AbandonResume), with no row left lit.
    void HoldPlayback();
    void ResumePlayback(bool loaded);
    // The player plays again after a save: on at the held position once
    // it stands there, else it is sent there.
    void ContinueResume();
    void AbandonResume();
    // Drops a resume that a save has begun: the player stays stopped.
    void CancelResume();
    // The transport row once playback has ended or paused: Play and the
    // slider take input again, Pause none.
    void ShowPlaybackHalted();
    // Puts the lyrics view in the table's place and fills it from the
    // table, noting where each row's text lies.
    void FillLyricsView();
    // A left press on the lyrics view: while playing, the second press of
    // a double click does not reach the view, which would select a word.
    void OnLyricsLeftDown(wxMouseEvent& event);
    // A time, or a slider value, as an int: beyond an int's range it
    // stands at the range's end.
    static int ClampMs(wxLongLong_t value);
    // The stopwatch stands frozen at 0, as when the window was made: a
    // track newly opened, or none, starts from the beginning.
    void ResetStopwatch();

    // --- time-stamping, cues and highlighting (FrameCues.cpp)

    // Space pressed anywhere in the main window, before the focused
    // control sees it; a key typed into an open cell editor stays there.
    void OnCharHook(wxKeyEvent& event);
    // Resets the cue tracker for playback from start (ms).
    void StartCues(int start);
    // Aims the tracker at the first row after the current cue row whose
    // stamp lies at or after ms.
    void FindNextCue(int ms);
    // The table changed otherwise than by a Space stamp: what the cue
    // search learnt about the rows below is dropped.
    void ForgetCueScan();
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

    // Emptying the table: every cell value goes and one empty row stays.
    void EmptyTable();

    // Keeps an empty row last: when row is the table's last row, an empty
    // row is appended after it (m_insertingRow tells the cell-change
    // handler that the program itself appends it).
    void KeepEmptyLastRow(int row);

    // The time in a time cell: the cell's text in square brackets must be
    // a valid stamp. False, and ms untouched, otherwise.
    static bool ParseTimeCell(const wxString& cell, int32_t& ms);

    // The row-marker rule: how the text cell of one row joins the lyrics.
    // False when the row takes no part (nothing but white space). Else
    // startsLine tells whether the row begins a new lyric line ("#" or any
    // first character but "_", a space or "-"), and text is what the row
    // adds: a leading "_" or "#" removed, leading spaces collapsed to one,
    // and white space at its end made one blank.
    static bool ParseRowText(const wxString& cell, bool& startsLine,
                             wxString& text);
    // Adds a row's text from ParseRowText to the lyric line it continues:
    // a row that begins with a blank after one that ends with a blank adds
    // no second one.
    static void AppendRowText(wxString& line, const wxString& text);

    // --- Options and Help menus (FrameOptions.cpp) ---------------------
    // A highlight duration typed in seconds, as tenths of a second. False
    // for a text that is not one number, or whose tenths do not fit an int.
    static bool ParseHighlightDuration(const wxString& text, int& tenths);
    // Where the manual "versella.pdf" lies: in the documentation folder.
    static wxString ManualPath();
    // What the about box shows.
    static wxAboutDialogInfo AboutInfo();

    // --- Table editing and verification (FrameTable.cpp) ---------------
protected:
    void OnClearTable(wxCommandEvent& event) override;
    void OnVerify(wxCommandEvent& event) override;
    void OnGridCellChange(wxGridEvent& event) override;
    void OnGridCellRightClick(wxGridEvent& event) override;

private:
    // The table's pop-up menu; each acts on m_popupRow or from it on.
    void OnInsertRow(wxCommandEvent& event);
    void OnDeleteRow(wxCommandEvent& event);
    void OnClearTimestamps(wxCommandEvent& event);
    void OnAddOffset(wxCommandEvent& event);

    // Reads an offset as typed into the offset dialog: seconds, or m:ss or
    // m:ss.ff, after an optional minus sign. Gives false for an entry that
    // is none of these or whose milliseconds do not fit a signed 32-bit
    // number; the caller must first drop empty entries.
    static bool ParseTimeOffset(const wxString& entry, int& offsetMs);

    // The time cell that a stamp becomes when offsetMs is added to it:
    // the sum held between 0 and the largest time a stamp can hold, in
    // hundredths rounded to the nearest. False for an empty or invalid
    // stamp, which stays as it is.
    bool ShiftStamp(const wxString& cell, int offsetMs, wxString& shifted);

    bool m_popupRouted = false;  // the pop-up items reach their handlers
    // --- end of table editing and verification ---------------------------

private:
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
    // What the cue search learnt: no row from m_noCueRow to the table's
    // end holds a stamp at or after m_noCueMs, so a search for a time not
    // before m_noCueMs ends at that row. INT_MAX: nothing learnt.
    int m_noCueRow;
    int m_noCueMs;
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
    int m_probeTries = 0;         // ticks it asked the player to play in vain
    bool m_probeFailed = false;   // it gave up: the open track cannot play
    // Playback across a save: HELD while the player has let go of the
    // track, STARTING from the reload until it plays at m_resumeAt (ms)
    // again.
    enum class Resume
    {
        NONE,
        HELD,
        STARTING
    };
    Resume m_resume = Resume::NONE;
    wxLongLong_t m_resumeAt = 0;
    int m_resumeTicks = 0;  // ticks spent STARTING
    int m_resumeSeeks = 0;  // seeks sent while STARTING
    // The last left press on the lyrics view, in the display server's time.
    bool m_viewPressed = false;
    uint32_t m_viewPressTime = 0;

    // ------ Tracks and LRC files: opening, closing, saving, import, export
protected:
    void OnOpen(wxCommandEvent& event) override;
    void OnCloseTrack(wxCommandEvent& event) override;
    void OnSave(wxCommandEvent& event) override;
    void OnSaveAs(wxCommandEvent& event) override;
    void OnImport(wxCommandEvent& event) override;
    void OnExport(wxCommandEvent& event) override;

private:
    // What a file dialog asks, as wxFileDialog takes it.
    struct FileDialogRequest
    {
        wxString message;
        wxString directory;
        wxString defaultFile;  // may be a full path
        wxString wildcard;
        long style;
    };
    using FileChooser = std::function<wxString(const FileDialogRequest&)>;

    // Asks for a file in a modal file dialog ("filedlg") over the main
    // window: the chosen full path, or empty when the user cancelled.
    wxString ChooseFile(const FileDialogRequest& request);

    // Reads the open track's SYLT frame into the table in its row form, or
    // shows a notice saying why there is none. False only when the track
    // cannot be read.
    bool LoadSyltIntoGrid();

    // Offers to save a modified table. False when the save was chosen and
    // failed or was cancelled, or the question was dismissed (Escape, the
    // box closed): the caller then drops its operation.
    bool QuerySave();

    // Inserts one row per non-blank line of LRC text in the row form
    // (null: no text) in front of the table's rows: the time between the
    // leading brackets, the rest of the line as text.
    void FillGridFromLrc(const char* lrc);

    // Writes the table into the open track as its SYLT frame; with saveAs,
    // or with no track open, under a name asked for first. True when the
    // track was rewritten; false when cancelled or after an error box, the
    // track then byte for byte as it was.
    bool SaveTrack(bool saveAs);

    // Turns the table into LRC text in the (empty) text buffer and counts
    // the rows without a time. False after an error box.
    bool TableToLrc(int& emptyStamps);

    // The tests answer the file dialogs through this; empty: the real one.
    FileChooser m_fileChooser;

    friend class EditorTestAccess;  // the editor's tests
    friend class EditorBenchAccess; // and its benchmark
};

#endif // VERSELLA_VERSELLAFRAMECODE_H

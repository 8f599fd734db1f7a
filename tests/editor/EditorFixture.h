/*
 * EditorFixture.h - running the real editor inside a test.
 *
 * The test program starts the toolkit once with a VersellaApp as its
 * application object; each start of the editor is a call of OnInit, as the
 * toolkit makes it, with HOME pointing at the test's own folder so that the
 * settings file is the test's. Modal dialogs are answered through the
 * toolkit's testing hook; an unexpected one fails the test and is
 * cancelled instead of blocking.
 */
#ifndef VERSELLA_TESTS_EDITORFIXTURE_H
#define VERSELLA_TESTS_EDITORFIXTURE_H

#include <gtest/gtest.h>

#include <wx/aboutdlg.h>
#include <wx/checkbox.h>
#include <wx/dialog.h>
#include <wx/msgdlg.h>
#include <wx/textctrl.h>

class EditorDialogHook;
#define wxTEST_DIALOG_HOOK_CLASS EditorDialogHook
#include <wx/testing.h>

#include "VersellaApp.h"
#include "VersellaFrameCode.h"

#include <dlfcn.h>

#include <functional>
#include <map>
#include <string>

class wxButton;
class wxGrid;
class wxMediaCtrl;
class wxSlider;
class wxStatusBar;
class wxTimer;

// The test program's arguments, for starting the toolkit.
void SetTestProgramArguments(int argc, char** argv);
// Ends the toolkit, if a test started it.
void ShutDownToolkit();

// A function of GTK (or GLib, GDK), looked up in the libraries that the
// toolkit has loaded: the build has no GTK headers, so a test that reads
// GTK's own state declares the few calls it needs.
template <class Function>
Function GtkFunction(const char* name)
{
    void* symbol = dlsym(RTLD_DEFAULT, name);
    EXPECT_NE(symbol, nullptr) << name;
    return reinterpret_cast<Function>(symbol);
}

// GLib's doubly and singly linked lists, as GTK hands them out.
struct GtkListNode
{
    void* data;
    GtkListNode* next;
    GtkListNode* prev;
};
struct GtkSListNode
{
    void* data;
    GtkSListNode* next;
};

// wxTEST_DIALOG's hook: failures become test failures, and a dialog that
// nobody expected is cancelled rather than shown.
class EditorDialogHook : public wxTestingModalHook
{
public:
    EditorDialogHook(const char* file = nullptr, int line = 0,
                     const char* func = nullptr);

protected:
    int Enter(wxDialog* dialog) override;
    void ReportFailure(const wxString& message) override;

private:
    const char* m_testFile;
    int m_testLine;
};

// What a message box showed.
struct MessageBoxSeen
{
    bool shown = false;
    wxString message;
    wxString caption;
    long style = 0;
    wxWindow* parent = nullptr;
};

// Answers one message box with the given button and notes what it showed.
class MessageBoxAnswer
    : public wxExpectModalBase<wxMessageDialog, MessageBoxAnswer>
{
public:
    MessageBoxAnswer(int button, MessageBoxSeen* seen);

protected:
    int OnInvoked(wxMessageDialog* dialog) const override;

private:
    int m_button;
    MessageBoxSeen* m_seen;
};

// What the tip of the day dialog showed.
struct TipDialogSeen
{
    bool shown = false;
    wxString tip;
    bool boxChecked = false;
    wxWindow* parent = nullptr;
};

// Closes the tip of the day dialog, with its show-at-start-up box left as
// it is or cleared.
class TipDialogAnswer : public wxExpectModalBase<wxDialog, TipDialogAnswer>
{
public:
    TipDialogAnswer(bool keepShowingTips, TipDialogSeen* seen);

protected:
    int OnInvoked(wxDialog* dialog) const override;
    wxString GetDefaultDescription() const override;

private:
    bool m_keepShowingTips;
    TipDialogSeen* m_seen;
};

// The narrow way into the main window's state and helpers.
class EditorTestAccess
{
public:
    static wxString& FileName(VersellaFrameCode& f) { return f.m_fileName; }
    static wxString& Directory(VersellaFrameCode& f) { return f.m_directory; }
    static bool Modified(VersellaFrameCode& f) { return f.m_modified; }
    static bool InsertingRow(VersellaFrameCode& f) { return f.m_insertingRow; }
    static wxLongLong_t TrackLength(VersellaFrameCode& f)
    {
        return f.m_trackLength;
    }
    static bool SliderMoved(VersellaFrameCode& f) { return f.m_sliderMoved; }
    static bool Playing(VersellaFrameCode& f) { return f.m_playing; }
    static int NextCueTime(VersellaFrameCode& f) { return f.m_nextCueTime; }
    static int NextCueRow(VersellaFrameCode& f) { return f.m_nextCueRow; }
    static int HighlightRow(VersellaFrameCode& f) { return f.m_highlightRow; }
    static int HighlightTicks(VersellaFrameCode& f)
    {
        return f.m_highlightTicks;
    }
    static size_t LyricsPosCount(VersellaFrameCode& f)
    {
        return f.m_lyricsPos.size();
    }
    static wxStopWatch& Stopwatch(VersellaFrameCode& f)
    {
        return f.m_stopwatchTimer;
    }
    static wxTimer* Timer(VersellaFrameCode& f) { return f.m_timer; }
    static wxMediaCtrl* Media(VersellaFrameCode& f) { return f.m_mediaCtrl; }
    static wxGrid* Grid(VersellaFrameCode& f) { return f.m_grid; }
    static wxTextCtrl* LyricsView(VersellaFrameCode& f)
    {
        return f.m_lyricsText;
    }
    static wxTextCtrl* TimeBox(VersellaFrameCode& f) { return f.m_timeText; }

    static void UpdateTitle(VersellaFrameCode& f) { f.UpdateTitle(); }
    static bool RequireTrack(VersellaFrameCode& f) { return f.RequireTrack(); }
    static int FormatTime(VersellaFrameCode& f, int cs, wxString& text)
    {
        return f.FormatTime(cs, text);
    }
    static void CommitCellEdit(VersellaFrameCode& f) { f.CommitCellEdit(); }
    static void ShowTable(VersellaFrameCode& f) { f.ShowTable(); }
    static bool ParseRowText(const wxString& cell, bool& startsLine,
                             wxString& text)
    {
        return VersellaFrameCode::ParseRowText(cell, startsLine, text);
    }

    // --- table editing and verification ------------------------------
    static int PopupRow(VersellaFrameCode& f) { return f.m_popupRow; }
    static void SetModified(VersellaFrameCode& f, bool modified)
    {
        f.m_modified = modified;
    }
    static void SetPlaying(VersellaFrameCode& f, bool playing)
    {
        f.m_playing = playing;
    }
    static void SetInsertingRow(VersellaFrameCode& f, bool inserting)
    {
        f.m_insertingRow = inserting;
    }
    // --- end of table editing and verification -----------------------

    // ------ Tracks and LRC files
    using FileDialogRequest = VersellaFrameCode::FileDialogRequest;
    using FileChooser = VersellaFrameCode::FileChooser;
    // Answers the window's file dialogs from now on.
    static void SetFileChooser(VersellaFrameCode& f, FileChooser chooser)
    {
        f.m_fileChooser = std::move(chooser);
    }
    static void FillGridFromLrc(VersellaFrameCode& f, const char* lrc)
    {
        f.FillGridFromLrc(lrc);
    }
    // ------ end of tracks and LRC files

    // Options and Help menus
    static bool ParseHighlightDuration(const wxString& text, int& tenths)
    {
        return VersellaFrameCode::ParseHighlightDuration(text, tenths);
    }
    static wxString ManualPath() { return VersellaFrameCode::ManualPath(); }
    static wxAboutDialogInfo AboutInfo()
    {
        return VersellaFrameCode::AboutInfo();
    }

    // --- playback, stamping and cues
    // Loads a track into the player the way File > Open does, without its
    // dialog and without reading the track's lyrics.
    static bool LoadTrack(VersellaFrameCode& f, const wxString& path);
    static double SavedVolume(VersellaFrameCode& f) { return f.m_volume; }
    // The length probe holds the player (muted, playing or about to).
    static bool ProbeRunning(VersellaFrameCode& f) { return f.m_probeMuted; }
    static void SetTrackLength(VersellaFrameCode& f, wxLongLong_t length)
    {
        f.m_trackLength = length;
    }
    static wxSlider* Slider(VersellaFrameCode& f) { return f.m_slider; }
    static wxButton* PlayButton(VersellaFrameCode& f);
    static wxButton* PauseButton(VersellaFrameCode& f);
    static wxStatusBar* StatusBar(VersellaFrameCode& f) { return f.m_statusBar; }
    // Start and end of a row's text in the lyrics view.
    static long LyricsStart(VersellaFrameCode& f, size_t row)
    {
        return f.m_lyricsPos.at(row).start;
    }
    static long LyricsEnd(VersellaFrameCode& f, size_t row)
    {
        return f.m_lyricsPos.at(row).end;
    }
    static int UpdatePosition(VersellaFrameCode& f) { return f.UpdatePosition(); }
    static void FillLyricsView(VersellaFrameCode& f) { f.FillLyricsView(); }
    static void StartCues(VersellaFrameCode& f, int ms) { f.StartCues(ms); }
    static void FindNextCue(VersellaFrameCode& f, int ms) { f.FindNextCue(ms); }
    static void HighlightTick(VersellaFrameCode& f, int ms)
    {
        f.HighlightTick(ms);
    }
    static void PaintViewRow(VersellaFrameCode& f, int row,
                             const wxColour& colour)
    {
        f.PaintViewRow(row, colour);
    }
};

class EditorTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // The test's HOME folder.
    const wxString& Home() const { return m_home; }
    // Where the editor keeps its settings under this HOME.
    wxString SettingsPath() const;
    // Creates the settings file (and its folder) with this content.
    void WriteSettings(const std::string& text) const;
    // The settings file's content; empty when there is none.
    std::string ReadSettingsText() const;
    // "Section/key" -> value of every key in the settings file.
    std::map<std::string, std::string> ReadSettings() const;

    // Starts the editor as the toolkit does. Without tips switched off in
    // the settings the tip dialog appears: Start() answers it with its box
    // left checked, StartAnsweringTip as told.
    VersellaFrameCode* Start();
    VersellaFrameCode* StartAnsweringTip(bool keepShowingTips,
                                         TipDialogSeen* seen);
    // Starts with the settings file holding "tip=-1" plus these lines.
    VersellaFrameCode* StartWithoutTips(const std::string& moreSettings = "");
    // Starts with the settings file as it is; no dialog may appear.
    VersellaFrameCode* StartExpectingNoDialog();

    // Closes the main window as its close box does and waits until it is
    // gone.
    void CloseEditor();
    // Destroys the main window without the close event, as when the
    // process ends in another way.
    void DestroyEditor();

    // The editor's main window, when one is open.
    VersellaFrameCode* Frame() const;

    // Handles events until done() holds; false after the time limit.
    bool RunUntil(const std::function<bool()>& done, int timeoutMs = 20000);

private:
    wxString m_home;
};

#endif // VERSELLA_TESTS_EDITORFIXTURE_H

// Times the editor's work that grows with the lyrics table, in the real
// main window with the real player: Play filling the lyrics view, a Space
// stamp with the rest of the table below the cursor, and the File and Edit
// commands that read, write or empty a whole table (Save, Close, Open,
// Import, Clear table). It needs an X display; `make bench` gives it a
// private Xvfb.
//
// Run: editor_bench TRACK [rows]
//   TRACK  an MP3 track of at least 30 seconds, played while stamping
//   rows   the largest table (default 100000); 1/100 and 1/10 of it too
#include "VersellaApp.h"
#include "VersellaFrameCode.h"

#include <wx/app.h>
#include <wx/bmpbuttn.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/grid.h>
#include <wx/init.h>
#include <wx/mediactrl.h>
#include <wx/msgdlg.h>
#include <wx/stdpaths.h>
#include <wx/testing.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/utils.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

// The benchmark's way into the main window.
class EditorBenchAccess
{
public:
    static bool LoadTrack(VersellaFrameCode& f, const wxString& path)
    {
        f.m_trackLength = -1;
        if (!f.m_mediaCtrl->Load(path))
            return false;
        f.m_volume = f.m_mediaCtrl->GetVolume();
        f.m_fileName = path;
        return true;
    }
    static bool LengthKnown(VersellaFrameCode& f)
    {
        return f.m_trackLength > 0 && !f.m_probeMuted &&
               f.m_mediaCtrl->GetState() == wxMEDIASTATE_STOPPED;
    }
    static wxMediaCtrl* Player(VersellaFrameCode& f) { return f.m_mediaCtrl; }
    static wxTimer* Timer(VersellaFrameCode& f) { return f.m_timer; }
    // The timer's work while playing, at the player's position.
    static void Tick(VersellaFrameCode& f)
    {
        f.HighlightTick(f.ClampMs(f.m_mediaCtrl->Tell() / 10 * 10));
    }
    static wxGrid* Grid(VersellaFrameCode& f) { return f.m_grid; }
    // The file dialogs answer with this path.
    static void AnswerFileDialogs(VersellaFrameCode& f, const wxString& path)
    {
        f.m_fileChooser = [path](const VersellaFrameCode::FileDialogRequest&) {
            return path;
        };
    }
    static void RealFileDialogs(VersellaFrameCode& f) { f.m_fileChooser = {}; }
    static bool Modified(VersellaFrameCode& f) { return f.m_modified; }
    static wxTextCtrl* View(VersellaFrameCode& f) { return f.m_lyricsText; }
    static void Click(VersellaFrameCode& f, bool play)
    {
        wxButton* button = play ? f.m_buttonPlay : f.m_buttonPause;
        wxCommandEvent event(wxEVT_BUTTON, button->GetId());
        event.SetEventObject(button);
        button->ProcessWindowEvent(event);
    }
};

namespace
{

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start)
        .count();
}

// Handles events until done() holds; false after the time limit.
bool RunUntil(const std::function<bool()>& done, int timeoutMs = 30000)
{
    const Clock::time_point start = Clock::now();
    while (!done())
    {
        if (MsSince(start) > timeoutMs)
            return false;
        wxTheApp->Yield(true);
        wxMilliSleep(2);
    }
    return true;
}

// A table of rows syllables, eight to a line; stamped 20 ms apart, or not
// at all.
void FillTable(wxGrid* grid, int rows, bool stamped)
{
    grid->BeginBatch();
    grid->ClearGrid();
    if (grid->GetNumberRows() > 1)
        grid->DeleteRows(1, grid->GetNumberRows() - 1);
    grid->AppendRows(rows);
    for (int row = 0; row < rows; ++row)
    {
        if (stamped)
        {
            const int cs = row * 2;
            grid->SetCellValue(row, 0,
                               wxString::Format("%02d:%02d.%02d", cs / 6000,
                                                cs / 100 % 60, cs % 100));
        }
        grid->SetCellValue(row, 1, row % 8 == 0 ? "Line" : " la");
    }
    grid->EndBatch();
}

// Play with the lyrics view on: the time until the window handles events
// again, and until it has handled what had piled up meanwhile.
void TimePlay(VersellaFrameCode& f, int rows)
{
    FillTable(EditorBenchAccess::Grid(f), rows, true);
    g_app->m_lyricsView = true;

    const Clock::time_point start = Clock::now();
    EditorBenchAccess::Click(f, true);
    const double play = MsSince(start);
    wxTheApp->Yield(true);
    const double settled = MsSince(start);

    std::printf("%-8d %14.1f %16.1f %12ld\n", rows, play, settled,
                EditorBenchAccess::View(f)->GetLastPosition());
    EditorBenchAccess::Click(f, false);
    g_app->m_lyricsView = false;
}

// Space stamps on an unstamped table, the cursor moving down from the top:
// the time of each press, as its handler takes it, with the timer tick that
// follows it, which lights up the stamped row and looks for the next cue.
// (The test drives the ticks: one after each press.)
bool TimeStamping(VersellaFrameCode& f, int rows, int presses)
{
    wxGrid* grid = EditorBenchAccess::Grid(f);
    wxMediaCtrl* player = EditorBenchAccess::Player(f);
    FillTable(grid, rows, false);
    EditorBenchAccess::Click(f, true);
    // Playing, and settled after the seek that Play begins with.
    if (!RunUntil([&] { return player->GetState() == wxMEDIASTATE_PLAYING; }))
        return false;
    const Clock::time_point begun = Clock::now();
    RunUntil([&] { return MsSince(begun) > 500; });
    grid->SetGridCursor(0, 0);
    EditorBenchAccess::Timer(f)->Stop();

    std::vector<double> times;
    for (int press = 0; press < presses; ++press)
    {
        wxKeyEvent space(wxEVT_KEY_DOWN);
        space.m_keyCode = WXK_SPACE;
        space.SetEventObject(&f);
        const Clock::time_point start = Clock::now();
        f.ProcessWindowEvent(space);
        EditorBenchAccess::Tick(f);
        times.push_back(MsSince(start));
        // The table repaints between presses, as it would between a
        // person's presses.
        wxTheApp->Yield(true);
    }
    const bool stamped = grid->GetGridCursorRow() == presses;
    EditorBenchAccess::Click(f, false);
    EditorBenchAccess::Timer(f)->Start(100);

    std::sort(times.begin(), times.end());
    double total = 0.0;
    for (double t : times)
        total += t;
    std::printf("%-8d %8d %10.3f %10.3f %10.3f\n", rows, presses,
                total / times.size(), times[times.size() / 2], times.back());
    return stamped;
}

// One command of the main window's menus, as a click on the item sends it.
void Choose(VersellaFrameCode& f, int id)
{
    wxCommandEvent event(wxEVT_MENU, id);
    event.SetEventObject(&f);
    f.ProcessWindowEvent(event);
}

// The time that a command takes until its handler returns, and until the
// window has handled what it left to do (painting the table among it).
struct CommandTimes
{
    double handled = 0.0;
    double settled = 0.0;
};

CommandTimes TimeCommand(VersellaFrameCode& f, int id)
{
    CommandTimes times;
    const Clock::time_point start = Clock::now();
    Choose(f, id);
    times.handled = MsSince(start);
    wxTheApp->Yield(true);
    times.settled = MsSince(start);
    return times;
}

// An LRC file of rows lines, stamped 20 ms apart.
bool WriteLrc(const std::string& path, int rows)
{
    std::FILE* file = std::fopen(path.c_str(), "w");
    if (!file)
        return false;
    for (int row = 0; row < rows; ++row)
    {
        const int cs = row * 2;
        std::fprintf(file, "[%02d:%02d.%02d]Line %d\n", cs / 6000,
                     cs / 100 % 60, cs % 100, row);
    }
    return std::fclose(file) == 0;
}

// A table of rows lines saved into a copy of the track, the track closed,
// opened again and the table read back, an LRC file of as many lines
// imported, and the table cleared: the time of each, until its handler
// returns (and, for Open and Import, until the table has been painted).
bool TimeTrackCommands(VersellaFrameCode& f, const wxString& track,
                       const std::string& folder, int rows)
{
    wxGrid* grid = EditorBenchAccess::Grid(f);
    const wxString copy =
        wxString::FromUTF8(folder) + wxString::Format("/table%d.mp3", rows);
    const std::string lrc = folder + "/table" + std::to_string(rows) + ".lrc";
    if (!wxCopyFile(track, copy) || !WriteLrc(lrc, rows))
        return false;

    // The copy, which has no tag yet, is loaded (and its length learnt)
    // before it gets the table.
    if (!EditorBenchAccess::LoadTrack(f, copy) ||
        !RunUntil([&] { return EditorBenchAccess::LengthKnown(f); }))
        return false;
    FillTable(grid, rows, true);
    EditorBenchAccess::AnswerFileDialogs(f, copy);

    const CommandTimes save = TimeCommand(f, wxID_SAVE);
    const bool saved = !EditorBenchAccess::Modified(f);
    const CommandTimes close = TimeCommand(f, wxID_CLOSE);
    const bool closed = grid->GetNumberRows() == 1;
    const CommandTimes open = TimeCommand(f, wxID_OPEN);
    const bool opened = grid->GetNumberRows() == rows + 1 &&
                        grid->GetCellValue(rows - 1, 1) == " la";
    RunUntil([&] { return EditorBenchAccess::LengthKnown(f); });

    EditorBenchAccess::AnswerFileDialogs(f, wxString::FromUTF8(lrc));
    const CommandTimes import = TimeCommand(f, ID_IMPORT);
    const bool imported =
        grid->GetNumberRows() == rows + 1 &&
        grid->GetCellValue(rows - 1, 1) == wxString::Format("Line %d", rows - 1);
    CommandTimes clear;
    wxTEST_DIALOG(clear = TimeCommand(f, ID_CLEARTABLE),
                  wxExpectModal<wxMessageDialog>(wxYES));
    const bool cleared = grid->GetNumberRows() == 1;
    EditorBenchAccess::RealFileDialogs(f);

    std::printf("%-8d %8.1f %8.1f %8.1f %9.1f %8.1f %9.1f %8.1f\n", rows,
                save.handled, close.handled, open.handled, open.settled,
                import.handled, import.settled, clear.handled);
    return saved && closed && opened && imported && cleared;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf(stderr, "usage: %s TRACK [rows]\n", argv[0]);
        return 2;
    }
    const wxString track =
        wxFileName(wxString::FromUTF8(argv[1])).GetAbsolutePath();
    int largest = argc > 2 ? std::atoi(argv[2]) : 100000;
    if (largest < 100)
        largest = 100000;

    // A HOME of its own, so that the editor's settings are the
    // benchmark's: no tip at start-up.
    std::string home =
        (wxFileName::GetTempDir() + "/versella-bench-XXXXXX").utf8_string();
    if (!mkdtemp(&home[0]) || setenv("HOME", home.c_str(), 1) != 0)
    {
        std::perror("editor_bench: HOME");
        return 1;
    }

    wxApp::SetInstance(new VersellaApp);
    int toolkitArgc = 1;
    char* toolkitArgv[] = { argv[0], nullptr };
    if (!wxEntryStart(toolkitArgc, toolkitArgv))
    {
        std::fprintf(stderr, "editor_bench: no display\n");
        return 1;
    }
    const wxString settings = wxStandardPaths::Get().GetUserDataDir();
    wxMkdir(settings);
    std::ofstream((settings + "/versella.ini").utf8_string())
        << "[Settings]\ntip=-1\n[Position]\nframe=800 600\n";
    wxTheApp->OnInit();

    VersellaFrameCode* frame = nullptr;
    for (wxWindow* window : wxTopLevelWindows)
        if (!frame)
            frame = dynamic_cast<VersellaFrameCode*>(window);
    int status = 0;
    if (!frame || !EditorBenchAccess::LoadTrack(*frame, track) ||
        !RunUntil([&] { return EditorBenchAccess::LengthKnown(*frame); }))
    {
        std::fprintf(stderr, "editor_bench: cannot play %s\n", argv[1]);
        status = 1;
    }
    else
    {
        std::printf("Play with the lyrics view (ms)\n");
        std::printf("%-8s %14s %16s %12s\n", "rows", "until handled",
                    "until settled", "characters");
        for (int rows : { largest / 100, largest / 10, largest })
            TimePlay(*frame, rows);

        std::printf("\nSpace stamps down an unstamped table"
                    " (ms a press and its tick)\n");
        std::printf("%-8s %8s %10s %10s %10s\n", "rows", "presses", "mean",
                    "median", "longest");
        for (int rows : { largest / 100, largest / 10, largest })
            if (!TimeStamping(*frame, rows, 300))
            {
                std::fprintf(stderr, "editor_bench: the stamps went amiss\n");
                status = 1;
            }

        std::printf("\nSave, Close, Open, Import, Clear table on a track"
                    " (ms until handled; until painted)\n");
        std::printf("%-8s %8s %8s %8s %9s %8s %9s %8s\n", "rows", "save",
                    "close", "open", "painted", "import", "painted", "clear");
        for (int rows : { largest / 100, largest / 10, largest })
            if (!TimeTrackCommands(*frame, track, home, rows))
            {
                std::fprintf(stderr, "editor_bench: the commands on %d rows"
                             " went amiss\n", rows);
                status = 1;
            }
    }

    if (frame)
    {
        frame->Destroy();
        RunUntil([&] { return wxTopLevelWindows.empty(); });
    }
    wxEntryCleanup();
    wxFileName::Rmdir(wxString::FromUTF8(home), wxPATH_RMDIR_RECURSIVE);
    return status;
}

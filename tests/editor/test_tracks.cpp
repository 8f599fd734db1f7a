/*
 * test_tracks.cpp - opening and closing tracks, the save question, saving
 * the table into the track, and importing and exporting LRC files: on real
 * MP3 files (the tone in tests/data with tags built around it) and with the
 * real media control. Message boxes are answered through the toolkit's
 * testing hook, file dialogs through the window's file chooser.
 */
#include "EditorFixture.h"
#include "TableTestSupport.h"

#include "child_process.h"
#include "sylt.h"
#include "tagbytes.h"

#include <wx/bmpbuttn.h>
#include <wx/dir.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/grid.h>
#include <wx/mediactrl.h>
#include <wx/slider.h>
#include <wx/statusbr.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <deque>
#include <memory>
#include <fstream>
#include <sstream>
#include <utility>
#include <vector>

using namespace tagbytes;

namespace tagbytes
{
bool operator==(const Entry& a, const Entry& b)
{
    return a.text == b.text && a.time == b.time;
}

void PrintTo(const Entry& e, std::ostream* os)
{
    *os << "{\"" << e.text << "\", " << e.time << "}";
}
} // namespace tagbytes

// ------------------------------------------------------------------ seams
//
// The test program is linked with --wrap for open, rename, access and
// txtbuf_Add,
// so a test can make the one call fail that the system cannot be made to
// fail otherwise (as root, or without using up the memory or the disk).
// Unarmed they pass every call on.
namespace
{
std::string g_refusedCreationFolder;   // creating a new file in it fails
std::string g_refusedRenameTarget;     // rename() onto this path fails
std::string g_immutableFile;           // access() denies writing it (EPERM)
std::string g_textBufferRefuses;       // txtbuf_Add of a text holding this fails
} // namespace

extern "C" int __real_open(const char* path, int flags, ...);
extern "C" int __wrap_open(const char* path, int flags, ...)
{
    mode_t mode = 0;
    if (flags & O_CREAT)
    {
        va_list arguments;
        va_start(arguments, flags);
        mode = static_cast<mode_t>(va_arg(arguments, int));
        va_end(arguments);
        const std::string name = path;
        if (!g_refusedCreationFolder.empty() &&
            name.compare(0, g_refusedCreationFolder.size() + 1,
                         g_refusedCreationFolder + "/") == 0)
        {
            errno = ENOSPC;
            return -1;
        }
    }
    return __real_open(path, flags, mode);
}

extern "C" int __real_rename(const char* from, const char* to);
extern "C" int __wrap_rename(const char* from, const char* to)
{
    if (!g_refusedRenameTarget.empty() && g_refusedRenameTarget == to)
    {
        errno = EACCES;
        return -1;
    }
    return __real_rename(from, to);
}

extern "C" int __real_access(const char* path, int mode);
extern "C" int __wrap_access(const char* path, int mode)
{
    if ((mode & W_OK) != 0 && !g_immutableFile.empty() && g_immutableFile == path)
    {
        errno = EPERM;
        return -1;
    }
    return __real_access(path, mode);
}

// txtbuf_Add(const char*) under its C++ name.
extern "C" int __real__Z10txtbuf_AddPKc(const char* text);
extern "C" int __wrap__Z10txtbuf_AddPKc(const char* text)
{
    if (!g_textBufferRefuses.empty() && strstr(text, g_textBufferRefuses.c_str()))
        return 0;
    return __real__Z10txtbuf_AddPKc(text);
}

namespace
{

using Request = EditorTestAccess::FileDialogRequest;
using Row = std::pair<wxString, wxString>;  // time cell, text cell
using Rows = std::vector<Row>;

Bytes ReadFile(const wxString& path)
{
    std::ifstream in(path.utf8_string(), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void WriteFile(const wxString& path, const Bytes& bytes)
{
    std::ofstream out(path.utf8_string(), std::ios::binary | std::ios::trunc);
    out << bytes;
    ASSERT_TRUE(out.good()) << path;
}

bool Exists(const wxString& path)
{
    struct stat status;
    return lstat(path.utf8_str(), &status) == 0;
}

const Bytes& Tone()
{
    static const Bytes tone = ReadFile(EDITOR_TEST_DATA "/tone.mp3");
    return tone;
}

// A file name's entries in a folder, for finding temporary files left.
std::vector<wxString> FolderEntries(const wxString& folder)
{
    std::vector<wxString> names;
    wxDir dir(folder);
    wxString name;
    for (bool more = dir.GetFirst(&name, wxEmptyString, wxDIR_FILES | wxDIR_HIDDEN |
                                                           wxDIR_DIRS);
         more; more = dir.GetNext(&name))
        names.push_back(name);
    std::sort(names.begin(), names.end());
    return names;
}

// A version 3 or 4 tag with the SYLT frame of these entries after the
// other frames; sizes plain (v3) or syncsafe (v4, as the standard has it).
Bytes TagWithLyrics(int version, const Bytes& otherFrames,
                    const std::vector<Entry>& entries, size_t padding = 0)
{
    const bool syncsafe = version == 4;
    return tag(version, 0,
               otherFrames + frame("SYLT", syltData(entries), syncsafe), padding);
}

Bytes Picture(size_t length)
{
    return bytes("\x00" "image/png\x00" "\x03" "cover\x00") + patternBytes(length, 7);
}

// SYLT data's entries (encoding 0, plain times), after the header and the
// descriptor.
std::vector<Entry> EntriesOf(const Bytes& data)
{
    std::vector<Entry> entries;
    size_t at = data.find('\0', 6);
    if (data.size() < 6 || at == Bytes::npos)
        return entries;
    ++at;
    while (at < data.size())
    {
        const size_t end = data.find('\0', at);
        if (end == Bytes::npos || end + 5 > data.size())
            break;
        const unsigned char* time =
            reinterpret_cast<const unsigned char*>(data.data()) + end + 1;
        entries.push_back({ data.substr(at, end - at),
                            int32_t(uint32_t(time[0]) << 24 | time[1] << 16 |
                                    time[2] << 8 | time[3]) });
        at = end + 5;
    }
    return entries;
}

// What the core reads back from a track.
struct Lyrics
{
    bool hasTag = false;
    bool hasFrame = false;
    Bytes frameData;
    Bytes fileForm;  // the frame as an LRC file's lyrics (UTF-8)
    Bytes title;
};

Lyrics ReadLyrics(const wxString& path)
{
    Lyrics lyrics;
    Track track(ReadFile(path));
    lyrics.hasTag = track.opened != 0;
    if (lyrics.hasTag && sylt_FindFrame(&track.id3))
    {
        lyrics.hasFrame = true;
        lyrics.frameData = track.syltBytes();
        if (sylt_ToLrc(&track.id3, LRC_FILE) && track.id3.lrc)
            lyrics.fileForm = track.id3.lrc;
    }
    if (track.id3.title)
        lyrics.title = track.id3.title;
    return lyrics;
}

// The style bits that say which buttons and icon a box has.
const long BOX_KIND = wxOK | wxYES_NO | wxCANCEL | wxICON_MASK;
const long ERROR_BOX = wxOK | wxICON_ERROR;
const long NOTICE_BOX = wxOK | wxICON_INFORMATION;
const long QUESTION_BOX = wxYES_NO | wxICON_QUESTION;

const char SAVE_QUESTION[] =
    "The SYLT data was modified since it was last saved.\n"
    "Do you wish to save the track first?";

// Limits the size of the files this process writes, as a full disk does;
// writing past it fails with EFBIG instead of ending the process.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_old);
        m_oldHandler = signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_old;
        limit.rlim_cur = bytes;
        EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_old);
        signal(SIGXFSZ, m_oldHandler);
    }

private:
    rlimit m_old;
    sighandler_t m_oldHandler;
};

// Root may write into every folder. A test that needs a folder the user
// may not write therefore runs again, as the unprivileged user nobody, in a
// child process (on the same display, with a HOME of its own); true in the
// parent, which only checks the child's result.
bool RanAgainAsNobody()
{
    if (geteuid() != 0)
        return false;
    const ::testing::TestInfo* test =
        ::testing::UnitTest::GetInstance()->current_test_info();
    char self[4096];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    EXPECT_GT(length, 0);
    if (length <= 0)
        return true;
    self[length] = '\0';
    ChildOptions options;
    options.unprivileged = true;
    const ChildResult result = RunChild(
        { self, std::string("--gtest_filter=") + test->test_suite_name() + "." +
                    test->name() },
        options);
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_NE(result.output.find("[  PASSED  ] 1 test"), std::string::npos)
        << result.output;
    return true;
}

void ExpectBox(const MessageBoxSeen& seen, const wxString& message,
               const wxString& caption, long kind, wxWindow* parent)
{
    ASSERT_TRUE(seen.shown) << message;
    EXPECT_EQ(seen.message, message);
    EXPECT_EQ(seen.caption, caption);
    EXPECT_EQ(seen.style & BOX_KIND, kind) << message;
    EXPECT_FALSE(seen.style & wxNO_DEFAULT);
    EXPECT_EQ(seen.parent, parent);
}

} // namespace

class TrackFiles : public EditorTest
{
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        ASSERT_TRUE(wxMkdir(Folder()));
        m_frame = StartWithoutTips();
        ASSERT_NE(m_frame, nullptr);
        EditorTestAccess::SetFileChooser(*m_frame, [this](const Request& r) {
            m_requests.push_back(r);
            if (m_answers.empty())
            {
                ADD_FAILURE() << "unexpected file dialog: " << r.message;
                return wxString();
            }
            const wxString answer = m_answers.front();
            m_answers.pop_front();
            return answer;
        });
        EditorTestAccess::Media(*m_frame)->Bind(wxEVT_MEDIA_LOADED,
                                                [this](wxMediaEvent& event) {
                                                    ++m_loadedEvents;
                                                    event.Skip();
                                                });
    }

    void TearDown() override
    {
        g_refusedRenameTarget.clear();
        g_textBufferRefuses.clear();
        g_immutableFile.clear();
        EXPECT_TRUE(m_answers.empty()) << "a file dialog was not shown";
        EditorTest::TearDown();
    }

    VersellaFrameCode& F() { return *m_frame; }
    wxGrid* Grid() { return EditorTestAccess::Grid(*m_frame); }

    // The folder of the test's tracks and LRC files.
    wxString Folder() const { return Home() + "/music"; }
    wxString Path(const wxString& name) const { return Folder() + "/" + name; }

    // A track of the tone behind these tag bytes.
    wxString MakeTrack(const wxString& name, const Bytes& tagBytes)
    {
        WriteFile(Path(name), tagBytes + Tone());
        return Path(name);
    }

    // The next file dialog gives this path; an empty one cancels it.
    void AnswerFileDialog(const wxString& path) { m_answers.push_back(path); }

    // Chooses a menu item or tool.
    void Command(int id)
    {
        wxCommandEvent event(wxEVT_MENU, id);
        event.SetEventObject(m_frame);
        m_frame->GetEventHandler()->ProcessEvent(event);
    }

    // Runs a command that must show no message box.
    void CommandWithoutBox(int id)
    {
        EditorDialogHook hook(__FILE__, __LINE__);
        Command(id);
        hook.CheckUnmetExpectations();
    }

    // Runs a command that shows exactly one box, answered with `button`.
    MessageBoxSeen CommandWithBox(int id, int button = wxID_OK)
    {
        MessageBoxSeen seen;
        wxTEST_DIALOG(Command(id), MessageBoxAnswer(button, &seen));
        return seen;
    }

    // Opens a track through File > Open; `notice` is the notice that the
    // open shows, if any.
    void Open(const wxString& path, const wxString& notice = wxString())
    {
        const int loadedBefore = m_loadedEvents;
        AnswerFileDialog(path);
        if (notice.empty())
            CommandWithoutBox(wxID_OPEN);
        else
            ExpectBox(CommandWithBox(wxID_OPEN), notice, "Notice", NOTICE_BOX,
                      m_frame);
        EXPECT_EQ(EditorTestAccess::FileName(F()), path);
        EXPECT_TRUE(PlayerLoaded(loadedBefore + 1));
    }

    Rows TableRows()
    {
        Rows rows;
        for (int r = 0; r < Grid()->GetNumberRows(); ++r)
            rows.emplace_back(Grid()->GetCellValue(r, 0), Grid()->GetCellValue(r, 1));
        return rows;
    }

    // Fills the table as a user would have typed it, with the empty row
    // behind, and marks it modified.
    void SetTableRows(const Rows& rows)
    {
        wxGrid* grid = Grid();
        grid->ClearGrid();
        grid->DeleteRows(0, grid->GetNumberRows());
        grid->AppendRows(static_cast<int>(rows.size()) + 1);
        for (size_t r = 0; r < rows.size(); ++r)
        {
            grid->SetCellValue(static_cast<int>(r), 0, rows[r].first);
            grid->SetCellValue(static_cast<int>(r), 1, rows[r].second);
        }
        EditorTestAccess::SetModified(F(), true);
    }

    // Waits for the player to have loaded `count` tracks in all.
    bool PlayerLoaded(int count)
    {
        return RunUntil([&] { return m_loadedEvents >= count; });
    }

    VersellaFrameCode* m_frame = nullptr;
    std::vector<Request> m_requests;
    std::deque<wxString> m_answers;
    int m_loadedEvents = 0;
};

const Rows ONE_EMPTY_ROW = { { "", "" } };

// ================================================================ opening

class TrackOpen : public TrackFiles
{
};

TEST_F(TrackOpen, ShowsTheRowsOfTheSyltFrame)
{
    const std::vector<Entry> hello = {
        { "\nHel", 1000 }, { "lo", 1500 }, { " world", 2000 }, { "\n- yes", 4000 }
    };
    const Rows helloRows = { { "00:01.00", "Hel" },   { "00:01.50", "_lo" },
                             { "00:02.00", " world" }, { "00:04.00", "#- yes" },
                             { "", "" } };
    const Bytes title = frame("TIT2", text("Title"), false);

    // SYLT data in UTF-16 (encoding 1, each text with its byte-order mark).
    const Bytes utf16Data = Bytes("\x01" "eng\x02\x01", 6) + z16() +
                            utf16(u"\nCaf\u00E9", false, true) + z16() + plain32(1000) +
                            utf16(u" \u266B", false, true) + z16() + plain32(1500);

    struct Case
    {
        const char* what;
        Bytes tagBytes;
        Rows rows;
    };
    const std::vector<Case> cases = {
        { "version 3, plain sizes", TagWithLyrics(3, title, hello), helloRows },
        { "standard version 4: syncsafe sizes, a 20 KB picture before the SYLT frame",
          TagWithLyrics(4, frame("TIT2", text("Title"), true) +
                               frame("APIC", Picture(20 * 1024), true),
                        hello, 100),
          helloRows },
        { "UTF-16 SYLT frame", tag(3, 0, frame("SYLT", utf16Data, false)),
          { { "00:01.00", wxString::FromUTF8("Caf\xC3\xA9") },
            { "00:01.50", wxString::FromUTF8(" \xE2\x99\xAB") },
            { "", "" } } },
        { "ISO-8859-1 SYLT frame",
          TagWithLyrics(3, title, { { "\nCaf\xE9", 1000 }, { " \xE0 toi", 1500 } }),
          { { "00:01.00", wxString::FromUTF8("Caf\xC3\xA9") },
            { "00:01.50", wxString::FromUTF8(" \xC3\xA0 toi") },
            { "", "" } } },
    };

    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const wxString path = MakeTrack("song.mp3", c.tagBytes);
        m_requests.clear();
        Open(path);

        EXPECT_EQ(TableRows(), c.rows);
        EXPECT_EQ(EditorTestAccess::Directory(F()), Folder());
        EXPECT_EQ(F().GetTitle(), "Versella - song.mp3");
        EXPECT_FALSE(EditorTestAccess::Modified(F()));
        ASSERT_EQ(m_requests.size(), 1u);
        EXPECT_EQ(ReadFile(path), c.tagBytes + Tone()) << "opening only reads";
    }

    // The dialog as the open asks it: in the open track's folder, no name.
    const Request& request = m_requests.back();
    EXPECT_EQ(request.message, "Open file...");
    EXPECT_EQ(request.directory, Folder());
    EXPECT_EQ(request.defaultFile, "");
    EXPECT_EQ(request.wildcard, "MP3 tracks|*.mp3;*.[mM][pP]3;|All files|*");
    EXPECT_EQ(request.style, wxFD_OPEN | wxFD_FILE_MUST_EXIST);
}

namespace
{

// Tracks whose lyrics cannot be read, and what the editor says about them.
struct TrackWithoutLyrics
{
    const char* what;
    Bytes tagBytes;
    const char* message;
};

const std::vector<TrackWithoutLyrics>& TracksWithoutLyrics()
{
    static const std::vector<TrackWithoutLyrics> tracks = {
        { "no tag", Bytes(), "This track has no ID3 tag" },
        { "a tag without SYLT frame", tag(3, 0, frame("TIT2", text("Title"), false)),
          "This track has no SYLT frame in its ID3 tag" },
        { "a SYLT frame too short for its header",
          tag(3, 0, frame("SYLT", bytes("\x00" "eng"), false)),
          "This track has an invalid SYLT frame,\n"
          "or there is insufficient memory for conversion" },
    };
    return tracks;
}

} // namespace

TEST_F(TrackOpen, TracksWithoutLyricsOpenAfterANotice)
{
    for (const TrackWithoutLyrics& c : TracksWithoutLyrics())
    {
        SCOPED_TRACE(c.what);
        // Rows of an earlier track go.
        EditorTestAccess::FillGridFromLrc(F(), "[00:01.00]old\n");
        const wxString path = MakeTrack("plain.mp3", c.tagBytes);
        Open(path, c.message);
        EXPECT_EQ(TableRows(), ONE_EMPTY_ROW);
        EXPECT_EQ(F().GetTitle(), "Versella - plain.mp3");
        EXPECT_FALSE(EditorTestAccess::Modified(F()));
    }
}

// A tag whose frames cannot be walked to its end is never rewritten: the
// user learns it when the track opens, before editing, and sees what can
// still be read of the lyrics.
TEST_F(TrackOpen, DamagedTagIsToldAtOnce)
{
    // A picture frame that claims more bytes than the tag holds.
    const Bytes broken = Bytes("APIC", 4) + plain32(100000) + Bytes("\0\0", 2) +
                         Picture(100);
    const Bytes title = frame("TIT2", text("Title"), false);
    const Bytes lyrics = frame("SYLT", syltData({ { "\nHi", 1000 } }), false);
    struct Case
    {
        const char* what;
        Bytes tagBytes;
        Rows rows;
    };
    const std::vector<Case> cases = {
        { "damaged before the SYLT frame", tag(3, 0, title + broken + lyrics),
          ONE_EMPTY_ROW },
        { "damaged after the SYLT frame", tag(3, 0, title + lyrics + broken),
          { { "00:01.00", "Hi" }, { "", "" } } },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const wxString path = MakeTrack("song.mp3", c.tagBytes);
        Open(path, "ID3 tag of file \"" + path +
                       "\" is damaged; the lyrics cannot be saved into it.");
        EXPECT_EQ(TableRows(), c.rows);
        EXPECT_FALSE(EditorTestAccess::Modified(F()));

        // The save still refuses it, and the track stays as it was.
        SetTableRows({ { "00:02.00", "New" } });
        ExpectBox(CommandWithBox(wxID_SAVE),
                  "ID3 tag of file \"" + path + "\" is damaged; the file was not changed.",
                  "Error", ERROR_BOX, m_frame);
        EXPECT_EQ(ReadFile(path), c.tagBytes + Tone());
        EditorTestAccess::SetModified(F(), false);
    }
}

// An unsynchronised tag cannot be walked as it stands: the open says why
// no lyrics show, and the save leaves the track alone.
TEST_F(TrackOpen, UnsynchronisedTagIsToldAtOnce)
{
    const Bytes tagBytes = tag(3, 0x80, unsynchronised(framesToUnsynchronise()));
    const wxString path = MakeTrack("song.mp3", tagBytes);
    Open(path, "ID3 tag of file \"" + path +
                   "\" is unsynchronised, which is not supported; its lyrics "
                   "cannot be read or saved.");
    EXPECT_EQ(TableRows(), ONE_EMPTY_ROW);

    SetTableRows({ { "00:02.00", "New" } });
    ExpectBox(CommandWithBox(wxID_SAVE),
              "ID3 tag of file \"" + path +
                  "\" is unsynchronised, which is not supported; the file "
                  "was not changed.",
              "Error", ERROR_BOX, m_frame);
    EXPECT_EQ(ReadFile(path), tagBytes + Tone());
    EXPECT_TRUE(EditorTestAccess::Modified(F()));
    EditorTestAccess::SetModified(F(), false);
}

// The player takes any readable file, random bytes too, and then never
// plays it: the silent length probe gives up, says so once, and leaves the
// table to be edited and saved.
TEST_F(TrackOpen, TrackThePlayerCannotPlay)
{
    // A track played before: its length is in the status bar.
    WriteFile(Path("song.mp3"), ReadFile(TEST_TRACK_5S));
    Open(Path("song.mp3"), "This track has no ID3 tag");
    wxStatusBar* statusBar = EditorTestAccess::StatusBar(F());
    ASSERT_TRUE(RunUntil([&] { return EditorTestAccess::TrackLength(F()) > 0; }));
    ASSERT_TRUE(statusBar->GetStatusText(0).StartsWith("Track length = "));

    const Bytes noise = patternBytes(100000, 18);
    WriteFile(Path("x.mp3"), noise);
    Open(Path("x.mp3"), "This track has no ID3 tag");
    wxMediaCtrl* player = EditorTestAccess::Media(F());
    int attempts = 0;  // the player's state changes as something asks it to play
    player->Bind(wxEVT_MEDIA_STATECHANGED, [&](wxMediaEvent& event) {
        ++attempts;
        event.Skip();
    });

    MessageBoxSeen failure;
    wxTEST_DIALOG(RunUntil([&] { return failure.shown; }),
                  MessageBoxAnswer(wxID_OK, &failure));
    ExpectBox(failure, "Failure to open the file for playback.", "Error", ERROR_BOX,
              m_frame);
    EXPECT_GT(attempts, 0) << "the probe tried";
    EXPECT_FALSE(EditorTestAccess::ProbeRunning(F()));
    EXPECT_EQ(EditorTestAccess::TrackLength(F()), 0);
    EXPECT_DOUBLE_EQ(player->GetVolume(), 1.0);
    EXPECT_EQ(statusBar->GetStatusText(0), "");
    EXPECT_EQ(EditorTestAccess::FileName(F()), Path("x.mp3"));

    // Nothing tries to play it any more, and nothing is said again, also
    // after a save has had the player load it anew.
    SetTableRows({ { "00:01.00", "Typed" } });
    const int loadedBefore = m_loadedEvents;
    CommandWithoutBox(wxID_SAVE);
    EXPECT_EQ(EntriesOf(ReadLyrics(Path("x.mp3")).frameData),
              (std::vector<Entry>{ { "\nTyped", 1000 } }));
    const Bytes saved = ReadFile(Path("x.mp3"));
    ASSERT_GE(saved.size(), noise.size());
    EXPECT_EQ(saved.substr(saved.size() - noise.size()), noise) << "every byte behind the new tag";
    {
        EditorDialogHook hook(__FILE__, __LINE__);
        EXPECT_TRUE(PlayerLoaded(loadedBefore + 1));
        RunUntil([] { return false; }, 500);  // the reload settles
        attempts = 0;
        RunUntil([] { return false; }, 1500);
        hook.CheckUnmetExpectations();
    }
    EXPECT_EQ(attempts, 0);
    EXPECT_EQ(EditorTestAccess::TrackLength(F()), 0);
    EXPECT_FALSE(EditorTestAccess::ProbeRunning(F()));
}

// The media control takes any path without complaint and fails only when
// it plays, so what cannot be read is not handed to it at all.
TEST_F(TrackOpen, AFileThePlayerCannotLoadLeavesTheOpenTrack)
{
    const wxString song = MakeTrack("song.mp3", TagWithLyrics(3, Bytes(), { { "\nHi", 1000 } }));
    Open(song);
    ASSERT_TRUE(wxMkdir(Path("folder.mp3")));
    ASSERT_EQ(mkfifo(Path("pipe.mp3").utf8_str(), 0644), 0);

    for (const char* name : { "gone.mp3", "folder.mp3", "pipe.mp3" })
    {
        SCOPED_TRACE(name);
        AnswerFileDialog(Path(name));
        ExpectBox(CommandWithBox(wxID_OPEN), "Failure to open the file for playback.",
                  "Error", ERROR_BOX, m_frame);

        EXPECT_EQ(EditorTestAccess::FileName(F()), song);
        EXPECT_EQ(EditorTestAccess::Directory(F()), Folder());
        EXPECT_EQ(F().GetTitle(), "Versella - song.mp3");
        EXPECT_EQ(TableRows(), (Rows{ { "00:01.00", "Hi" }, { "", "" } }));
        EXPECT_FALSE(EditorTestAccess::Modified(F()));
        EXPECT_EQ(EditorTestAccess::TrackLength(F()), -1);
    }
}

TEST_F(TrackOpen, CancelledDialogOnlyStopsAndShowsTheTable)
{
    const wxString song = MakeTrack("song.mp3", TagWithLyrics(3, Bytes(), { { "\nHi", 1000 } }));
    Open(song);
    // The lyrics view stands in the table's place, as while playing.
    EditorTestAccess::Grid(F())->Hide();
    EditorTestAccess::LyricsView(F())->Show();
    wxMediaCtrl* player = EditorTestAccess::Media(F());
    ASSERT_TRUE(player->Play());
    ASSERT_TRUE(RunUntil([&] { return player->GetState() == wxMEDIASTATE_PLAYING; }));

    AnswerFileDialog(wxString());
    CommandWithoutBox(wxID_OPEN);

    EXPECT_TRUE(Grid()->IsShown());
    EXPECT_FALSE(EditorTestAccess::LyricsView(F())->IsShown());
    EXPECT_EQ(EditorTestAccess::FileName(F()), song);
    EXPECT_EQ(TableRows(), (Rows{ { "00:01.00", "Hi" }, { "", "" } }));
    EXPECT_TRUE(RunUntil([&] { return player->GetState() != wxMEDIASTATE_PLAYING; }))
        << "the player stopped";
}

// ========================================================= dialog filters

namespace
{

// The names that each filter of a real GTK file dialog lists, filter by
// filter, for the wildcard and style of a request. GTK's filters decide,
// as they do for the files of a folder.
std::vector<std::pair<std::string, std::vector<std::string>>>
NamesListedByFilters(wxWindow* parent, const wxString& wildcard, long style,
                     const std::vector<std::string>& names)
{
    // GtkFileFilterInfo, holding a display name only: all that a filter
    // of name patterns asks for.
    struct FilterInfo
    {
        int contains;
        const char* filename;
        const char* uri;
        const char* displayName;
        const char* mimeType;
    };
    const int DisplayName = 1 << 2;
    const auto listFilters = GtkFunction<GtkSListNode* (*)(void*)>(
        "gtk_file_chooser_list_filters");
    const auto filterName =
        GtkFunction<const char* (*)(void*)>("gtk_file_filter_get_name");
    const auto passes = GtkFunction<int (*)(void*, const FilterInfo*)>(
        "gtk_file_filter_filter");
    const auto freeList = GtkFunction<void (*)(GtkSListNode*)>("g_slist_free");

    wxFileDialog dialog(parent, "", "", "", wildcard, style);
    std::vector<std::pair<std::string, std::vector<std::string>>> listed;
    GtkSListNode* filters = listFilters(dialog.GetHandle());
    for (GtkSListNode* node = filters; node; node = node->next)
    {
        listed.emplace_back(filterName(node->data), std::vector<std::string>());
        for (const std::string& name : names)
        {
            const FilterInfo info = { DisplayName, nullptr, nullptr,
                                      name.c_str(), nullptr };
            if (passes(node->data, &info))
                listed.back().second.push_back(name);
        }
    }
    freeList(filters);
    return listed;
}

} // namespace

// Collections copied from other systems name their files SONG.MP3 or
// Song.Lrc: every dialog's filter lists its kind of file in any case, and
// nothing else.
TEST_F(TrackOpen, DialogFiltersListNamesInAnyCase)
{
    const wxString song = MakeTrack("song.mp3", TagWithLyrics(3, Bytes(), { { "\nHi", 1000 } }));
    Open(song);
    for (int id : { int(wxID_SAVEAS), int(ID_IMPORT), int(ID_EXPORT) })
    {
        AnswerFileDialog(wxString());
        CommandWithoutBox(id);
    }
    ASSERT_EQ(m_requests.size(), 4u);

    using Names = std::vector<std::string>;
    const Names tracks = { "song.mp3", "SONG.MP3", "Song.Mp3", "song.mP3" };
    const Names lrcFiles = { "song.lrc", "SONG.LRC", "Song.Lrc", "song.lRC" };
    const Names others = { "song.mp4", "SONG.MP3.txt", "song.lrc~", "mp3", "notes" };
    Names all = tracks;
    all.insert(all.end(), lrcFiles.begin(), lrcFiles.end());
    all.insert(all.end(), others.begin(), others.end());

    const struct
    {
        const char* dialog;
        const char* filter;
        const Names& listed;
    } cases[] = {
        { "Open file...", "MP3 tracks", tracks },
        { "Save file...", "MP3 tracks", tracks },
        { "Import file...", "LRC files", lrcFiles },
        { "Export file...", "LRC files", lrcFiles },
    };
    for (size_t i = 0; i < 4; ++i)
    {
        const Request& request = m_requests[i];
        SCOPED_TRACE(request.message);
        EXPECT_EQ(request.message, cases[i].dialog);
        const auto listed =
            NamesListedByFilters(m_frame, request.wildcard, request.style, all);
        ASSERT_EQ(listed.size(), 2u);
        EXPECT_EQ(listed[0].first, cases[i].filter);
        EXPECT_EQ(listed[0].second, cases[i].listed);
        EXPECT_EQ(listed[1].first, "All files");
        EXPECT_EQ(listed[1].second, all);
    }
}

TEST_F(TrackOpen, RowSplitterTakesEachNonBlankLine)
{
    struct Case
    {
        const char* lrc;
        Rows rows;  // without the empty row behind
    };
    const std::vector<Case> cases = {
        { nullptr, {} },
        { "", {} },
        { " \t\r\n\n \x01\n", {} },
        { "[00:01.00]Hel\n[00:01.50]_lo\n", { { "00:01.00", "Hel" }, { "00:01.50", "_lo" } } },
        // markers and blanks after the stamp stay
        { "[00:02.00]  two\n[00:03.00]#-x\n[00:04.00]-ing\n",
          { { "00:02.00", "  two" }, { "00:03.00", "#-x" }, { "00:04.00", "-ing" } } },
        // a line without a stamp, an empty stamp, a CR before the LF
        { "  just text\n[]after\n[00:05.00]dos\r\n",
          { { "", "just text" }, { "", "after" }, { "00:05.00", "dos\r" } } },
        // a '[' closed only on a later line joins the lines into one row
        { "[00:06\n.00]joined\n", { { "00:06\n.00", "joined" } } },
        // a '[' that nothing closes is dropped
        { "[00:07.00 open\n[no end\n", { { "", "00:07.00 open" }, { "", "no end" } } },
        // stamps are not checked here
        { "[xx]text\n", { { "xx", "text" } } },
        // UTF-8, and a line that is not UTF-8 read as ISO-8859-1
        { "[00:08.00]Caf\xC3\xA9\n[00:09.00]Caf\xE9\n",
          { { "00:08.00", wxString::FromUTF8("Caf\xC3\xA9") },
            { "00:09.00", wxString::FromUTF8("Caf\xC3\xA9") } } },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.lrc ? c.lrc : "(none)");
        Grid()->ClearGrid();
        Grid()->DeleteRows(0, Grid()->GetNumberRows());
        Grid()->AppendRows(1);
        EditorTestAccess::FillGridFromLrc(F(), c.lrc);
        Rows expected = c.rows;
        expected.emplace_back("", "");
        EXPECT_EQ(TableRows(), expected);
    }
}

// ========================================================= save question

class SaveQuestion : public TrackFiles
{
};

TEST_F(SaveQuestion, OpeningAnotherTrackAsksFirst)
{
    const Bytes firstTag = TagWithLyrics(3, Bytes(), { { "\nOld", 1000 } });
    const Bytes secondTag = TagWithLyrics(3, Bytes(), { { "\nOther", 2000 } });
    const Rows typed = { { "00:03.00", "New" } };
    const Rows badStamp = { { "3 seconds", "New" } };

    struct Case
    {
        const char* what;
        Rows table;
        int answer;
        bool saved;      // the first track holds the table afterwards
        bool switched;   // the second track is open afterwards
    };
    const Case cases[] = {
        { "No: the changes are dropped", typed, wxID_NO, false, true },
        { "Yes: saved, then the other track opens", typed, wxID_YES, true, true },
        { "Yes, and the save fails", badStamp, wxID_YES, false, false },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const wxString first = MakeTrack("first.mp3", firstTag);
        const wxString second = MakeTrack("second.mp3", secondTag);
        Open(first);
        SetTableRows(c.table);
        const size_t dialogsBefore = m_requests.size();

        MessageBoxSeen question, failure;
        if (c.switched)
        {
            AnswerFileDialog(second);
            wxTEST_DIALOG(Command(wxID_OPEN), MessageBoxAnswer(c.answer, &question));
        }
        else
        {
            wxTEST_DIALOG(Command(wxID_OPEN), MessageBoxAnswer(c.answer, &question),
                          MessageBoxAnswer(wxID_OK, &failure));
            EXPECT_TRUE(failure.shown);
            EXPECT_EQ(m_requests.size(), dialogsBefore) << "no open dialog";
        }
        ExpectBox(question, SAVE_QUESTION, "Unsaved changes", QUESTION_BOX, m_frame);

        EXPECT_EQ(EditorTestAccess::FileName(F()), c.switched ? second : first);
        EXPECT_EQ(EditorTestAccess::Modified(F()), !c.switched);
        if (c.saved)
            EXPECT_EQ(EntriesOf(ReadLyrics(first).frameData),
                      (std::vector<Entry>{ { "\nNew", 3000 } }));
        else
            EXPECT_EQ(ReadFile(first), firstTag + Tone());
        EXPECT_EQ(TableRows(), c.switched ? (Rows{ { "00:02.00", "Other" }, { "", "" } })
                                          : (Rows{ badStamp[0], { "", "" } }));
    }
}

namespace
{

// How a user gets rid of a question without answering it.
enum class Dismissal
{
    ESCAPE,     // Escape pressed over the box
    CLOSE_BOX   // the box closed as its title bar's close button does
};

// Lets the next message box really show (no testing hook answers it) and
// dismisses it as the user does, so that GTK itself says what came of it.
// Notes the box's title.
class RealBoxDismisser
{
public:
    explicit RealBoxDismisser(Dismissal how) : m_how(how)
    {
        m_timer.Bind(wxEVT_TIMER, &RealBoxDismisser::OnTick, this);
        m_timer.Start(50);
    }
    ~RealBoxDismisser() { m_timer.Stop(); }

    const std::string& title() const { return m_title; }

private:
    void OnTick(wxTimerEvent&)
    {
        void* box = ShownMessageBox();
        if (box == nullptr || m_busy)
            return;
        m_busy = true;
        // A key sent before the window is ready may be lost: tried again
        // now and then, and after 10 s the box is answered No, so that
        // the test fails instead of hanging.
        if (m_ticks++ % 20 == 0)
        {
            m_title = GtkFunction<const char* (*)(void*)>("gtk_window_get_title")(box);
            if (m_ticks > 200)
            {
                ADD_FAILURE() << "the box stayed open";
                GtkFunction<void (*)(void*, int)>("gtk_dialog_response")(box, -9);
            }
            else if (m_how == Dismissal::CLOSE_BOX)
                GtkFunction<void (*)(void*)>("gtk_window_close")(box);
            else
            {
                // Without a window manager the keys go to the window
                // under the pointer.
                int x = 0, y = 0, width = 0, height = 0;
                GtkFunction<void (*)(void*, int*, int*)>("gtk_window_get_position")(box, &x, &y);
                GtkFunction<void (*)(void*, int*, int*)>("gtk_window_get_size")(box, &width,
                                                                              &height);
                wxUIActionSimulator sim;
                sim.MouseMove(x + width / 2, y + height / 2);
                sim.Char(WXK_ESCAPE);
            }
        }
        m_busy = false;
    }

    // The GTK message box on the screen, if there is one.
    static void* ShownMessageBox()
    {
        using TypeGetter = unsigned long (*)();
        const unsigned long boxType =
            GtkFunction<TypeGetter>("gtk_message_dialog_get_type")();
        const auto isA = GtkFunction<int (*)(void*, unsigned long)>("g_type_check_instance_is_a");
        const auto mapped = GtkFunction<int (*)(void*)>("gtk_widget_get_mapped");
        void* found = nullptr;
        GtkListNode* windows =
            GtkFunction<GtkListNode* (*)()>("gtk_window_list_toplevels")();
        for (GtkListNode* node = windows; node; node = node->next)
        {
            if (isA(node->data, boxType) && mapped(node->data))
                found = node->data;
        }
        GtkFunction<void (*)(GtkListNode*)>("g_list_free")(windows);
        return found;
    }

    Dismissal m_how;
    wxTimer m_timer;
    int m_ticks = 0;
    bool m_busy = false;
    std::string m_title;
};

} // namespace

// Escape on the question, or the question's box closed, means "not now"
// to a GTK user: Open, Close and Exit end there, with the track open, the
// edit in its cell and the table still marked modified. Only No goes on
// without the edits.
TEST_F(SaveQuestion, EscapeOrClosingTheBoxKeepsTheTrackAndTheEdits)
{
    const Bytes tagBytes = TagWithLyrics(3, Bytes(), { { "\nOld", 1000 } });
    const wxString song = MakeTrack("song.mp3", tagBytes);
    Open(song);
    const std::string settingsBefore = ReadSettingsText();

    const struct
    {
        const char* what;
        int command;
    } commands[] = {
        { "File > Open", wxID_OPEN },
        { "File > Close", wxID_CLOSE },
        { "File > Exit", wxID_EXIT },
    };
    for (const auto& c : commands)
    {
        for (Dismissal how : { Dismissal::ESCAPE, Dismissal::CLOSE_BOX })
        {
            SCOPED_TRACE(std::string(c.what) +
                         (how == Dismissal::ESCAPE ? ", Escape" : ", box closed"));
            // A cell being edited when the command comes.
            StartTypingIntoCell(Grid(), 0, 1, "Edited");
            const size_t dialogsBefore = m_requests.size();
            {
                RealBoxDismisser dismisser(how);
                Command(c.command);
                EXPECT_EQ(dismisser.title(), "Unsaved changes");
            }
            wxTheApp->Yield(true);

            ASSERT_EQ(Frame(), m_frame) << "the window stays open";
            EXPECT_TRUE(m_frame->IsShown());
            EXPECT_TRUE(EditorTestAccess::Timer(F())->IsRunning());
            EXPECT_EQ(EditorTestAccess::FileName(F()), song);
            EXPECT_EQ(F().GetTitle(), "Versella - song.mp3");
            EXPECT_TRUE(EditorTestAccess::Modified(F()));
            EXPECT_EQ(TableRows(), (Rows{ { "00:01.00", "Edited" }, { "", "" } }));
            EXPECT_EQ(m_requests.size(), dialogsBefore) << "no file dialog";
            EXPECT_EQ(ReadFile(song), tagBytes + Tone());
            EXPECT_EQ(ReadSettingsText(), settingsBefore);
        }
    }

    // No still goes on without the edits.
    MessageBoxSeen question;
    wxTEST_DIALOG(Command(wxID_CLOSE), MessageBoxAnswer(wxID_NO, &question));
    EXPECT_TRUE(question.shown);
    EXPECT_TRUE(EditorTestAccess::FileName(F()).empty());
    EXPECT_FALSE(EditorTestAccess::Modified(F()));
    EXPECT_EQ(ReadFile(song), tagBytes + Tone());
}

// ================================================================= saving

class TrackSave : public TrackFiles
{
};

TEST_F(TrackSave, KeepsTheOtherFramesAndTheAudioByteForByte)
{
    const std::vector<Entry> oldLyrics = { { "\nOld", 500 }, { " words", 900 } };
    struct Case
    {
        const char* what;
        int version;            // of the tag written; 4 for a new one
        bool syncsafeSizes;
        Bytes frames;           // the frames that stay, in their order
        Bytes tagBytes;         // the whole old tag
        const char* notice;     // when the track opens
    };
    const Bytes title3 = frame("TIT2", text("Title"), false);
    const Bytes picture3 = frame("APIC", Picture(3000), false);
    const Bytes frames4 = frame("TIT2", text("Title"), true) +
                          frame("APIC", Picture(20 * 1024), true) +
                          frame("TALB", text("Album"), true);
    const Bytes frames2 = frame2("TT2", text("Title")) + frame2("TAL", text("Album"));
    const std::vector<Case> cases = {
        { "version 3, SYLT between the frames", 3, false, title3 + picture3,
          tag(3, 0, title3 + frame("SYLT", syltData(oldLyrics), false) + picture3), "" },
        { "standard version 4 with padding", 4, true, frames4,
          TagWithLyrics(4, frames4, oldLyrics, 512), "" },
        { "version 2", 2, false, frames2,
          tag(2, 0, frames2 + frame2("SLT", syltData(oldLyrics))), "" },
        { "no tag", 4, false, Bytes(), Bytes(), "This track has no ID3 tag" },
        { "a tag without SYLT frame", 3, false, title3, tag(3, 0, title3, 64),
          "This track has no SYLT frame in its ID3 tag" },
    };
    const Rows rows = { { "00:01.00", "Hel" }, { "00:01.50", "_lo" }, { "00:02.00", " you" } };
    const std::vector<Entry> written = { { "\nHel", 1000 }, { "lo", 1500 }, { " you", 2000 } };

    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const wxString path = MakeTrack("song.mp3", c.tagBytes);
        ASSERT_EQ(chmod(path.utf8_str(), 0640), 0);
        Open(path, c.notice);
        const int loadedBefore = m_loadedEvents;
        SetTableRows(rows);

        CommandWithoutBox(wxID_SAVE);

        EXPECT_FALSE(EditorTestAccess::Modified(F()));
        EXPECT_EQ(EditorTestAccess::FileName(F()), path);
        const Bytes after = ReadFile(path);
        const Lyrics lyrics = ReadLyrics(path);
        ASSERT_TRUE(lyrics.hasFrame);
        EXPECT_EQ(EntriesOf(lyrics.frameData), written);

        // Tag header, the other frames in their order, the new frame, then
        // every byte of the audio.
        const Bytes syltFrame = c.version == 2 ? frame2("SLT", lyrics.frameData)
                                               : frame("SYLT", lyrics.frameData,
                                                       c.syncsafeSizes);
        EXPECT_EQ(after, tag(c.version, 0, c.frames + syltFrame) + Tone());

        struct stat status;
        ASSERT_EQ(stat(path.utf8_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, 0640u);
        EXPECT_EQ(FolderEntries(Folder()), std::vector<wxString>{ "song.mp3" })
            << "no temporary file is left";
        EXPECT_TRUE(PlayerLoaded(loadedBefore + 1)) << "the player has the track again";
    }
}

TEST_F(TrackSave, EveryRowKindIsWrittenAsItsMarkersSay)
{
    const wxString path = MakeTrack("song.mp3", Bytes());
    Open(path, "This track has no ID3 tag");
    SetTableRows({
        { "00:05.00", "" },            // continuation: an empty syllable
        { "", "Hello" },               // a line start without time
        { "", " there" },              // a continuation without time
        { "00:01.50", "_lo" },
        { "00:02.00", "  x" },
        { "00:02.00", "   x" },
        { "00:02.00", "_  x" },
        { "00:02.50", "-ing" },
        { "00:03.00", "#- yes" },
        { "00:04.00", "#" },
        { "  \t", " \t " },            // nothing in it: skipped
        { " 00:06.00\t", "Bye \t" },   // white space trimmed
    });
    MessageBoxSeen notice;
    wxTEST_DIALOG(Command(wxID_SAVE), MessageBoxAnswer(wxID_OK, &notice));
    ExpectBox(notice,
              "There are empty time-stamps in the table.\n"
              "Although the SYLT frame was saved, it is non-conforming.",
              "Error", NOTICE_BOX, m_frame);

    const std::vector<Entry> expected = {
        { "", 5000 },         { "\nHello", SYLT_NOTIME }, { " there", SYLT_NOTIME },
        { "lo", 1500 },       { " x", 2000 },             { "  x", 2000 },
        { " x", 2000 },       { "-ing", 2500 },           { "\n- yes", 3000 },
        { "\n", 4000 },       { "\nBye", 6000 },
    };
    EXPECT_EQ(EntriesOf(ReadLyrics(path).frameData), expected);
    EXPECT_FALSE(EditorTestAccess::Modified(F()));
}

// Other taggers put the blank between two words at the end of a word's
// last syllable. Opened, the rows keep it and the preview shows the words
// apart; a save with nothing changed writes them apart as well, so that
// this editor after the reload, and a reader that joins the syllables,
// show the same words.
TEST_F(TrackSave, BlanksThatEndAWordSurviveAnUnchangedSave)
{
    const std::vector<Entry> otherTagger = {
        { "Hel", 1000 }, { "lo ", 1500 }, { "world", 2000 },
        { "\nNext ", 3000 }, { "line", 3500 },
    };
    const wxString path =
        MakeTrack("song.mp3", TagWithLyrics(3, Bytes(), otherTagger));
    const Rows rows = { { "00:01.00", "Hel" },    { "00:01.50", "_lo " },
                        { "00:02.00", "_world" }, { "00:03.00", "Next " },
                        { "00:03.50", "_line" },  { "", "" } };
    const std::vector<std::string> lines = { "Hello world", "Next line" };
    const auto preview = [this] {
        PreviewSeen seen;
        wxTEST_DIALOG(ChooseMenuItem(&F(), ID_VERIFY),
                      PreviewAnswer(&seen, wxID_OK));
        return seen.lines;
    };

    Open(path);
    ASSERT_EQ(TableRows(), rows);
    EXPECT_EQ(preview(), lines);

    CommandWithoutBox(wxID_SAVE);

    const std::vector<Entry> entries = EntriesOf(ReadLyrics(path).frameData);
    const std::vector<Entry> expected = {
        { "\nHel", 1000 }, { "lo ", 1500 }, { "world", 2000 },
        { "\nNext ", 3000 }, { "line", 3500 },
    };
    EXPECT_EQ(entries, expected);
    Bytes joined;
    for (const Entry& entry : entries)
        joined += entry.text;
    EXPECT_EQ(joined, "\nHello world\nNext line");

    Open(path);
    EXPECT_EQ(TableRows(), rows);
    EXPECT_EQ(preview(), lines);
}

// Lyrics whose rows need the row form's marks to read back as they were
// opened: a line that begins with "#", a syllable that goes on with a tab,
// a line that holds only a time. Saved unchanged, the syllables join to the
// same text at the same times (behind the line feed that the save puts
// before every line start), and the track opens with the same rows again.
TEST_F(TrackSave, MarkedRowsSurviveAnUnchangedSave)
{
    const std::vector<Entry> opened = {
        { "#1 ", 1000 },   { "hit", 1500 },    { "\nHel", 2000 }, { "lo", 2500 },
        { "\tworld", 3000 }, { "\n", 11000 }, { "\nEnd", 12000 },
    };
    const Rows rows = { { "00:01.00", "##1 " },     { "00:01.50", "_hit" },
                        { "00:02.00", "Hel" },      { "00:02.50", "_lo" },
                        { "00:03.00", "_\tworld" }, { "00:11.00", "#" },
                        { "00:12.00", "End" },      { "", "" } };
    std::vector<Entry> saved = opened;
    saved[0].text = "\n" + saved[0].text;
    const auto joined = [](const std::vector<Entry>& entries) {
        Bytes text;
        for (const Entry& entry : entries)
            text += entry.text;
        return text;
    };
    ASSERT_EQ(joined(saved), "\n#1 hit\nHello\tworld\n\nEnd");

    for (int version : { 3, 4 })
    {
        SCOPED_TRACE(version);
        const wxString path =
            MakeTrack("song.mp3", TagWithLyrics(version, Bytes(), opened));
        Open(path);
        ASSERT_EQ(TableRows(), rows);
        PreviewSeen preview;
        wxTEST_DIALOG(ChooseMenuItem(&F(), ID_VERIFY),
                      PreviewAnswer(&preview, wxID_OK));
        EXPECT_EQ(preview.lines,
                  (std::vector<std::string>{ "#1 hit", "Hello\tworld", "End" }));

        CommandWithoutBox(wxID_SAVE);
        const std::vector<Entry> entries = EntriesOf(ReadLyrics(path).frameData);
        EXPECT_EQ(entries, saved);
        EXPECT_EQ(joined(entries), "\n" + joined(opened));

        // Opened again and saved again, nothing moves.
        const Bytes once = ReadFile(path);
        Open(path);
        EXPECT_EQ(TableRows(), rows);
        EditorTestAccess::SetModified(F(), true);
        CommandWithoutBox(wxID_SAVE);
        EXPECT_EQ(ReadFile(path), once);
    }
}

// A line whose first word has a stamp of its own right after the line's
// ([00:13.00]<00:13.50>y, saved as a line feed alone and "y") opens as a
// row without words and the word's row, and an unchanged save keeps both.
TEST_F(TrackSave, LineStartWithoutWordsSurvivesAnUnchangedSave)
{
    const std::vector<Entry> opened = {
        { "\nA", 1000 }, { "\n", 13000 }, { "y", 13500 }, { "\nEnd", 14000 },
    };
    const wxString path = MakeTrack("song.mp3", TagWithLyrics(3, Bytes(), opened));
    Open(path);
    EXPECT_EQ(TableRows(), (Rows{ { "00:01.00", "A" }, { "00:13.00", "#" },
                                  { "00:13.50", "_y" }, { "00:14.00", "End" },
                                  { "", "" } }));
    EditorTestAccess::SetModified(F(), true);
    CommandWithoutBox(wxID_SAVE);
    EXPECT_EQ(EntriesOf(ReadLyrics(path).frameData), opened);
}

// White space at the end of a typed text: one blank stays where the next
// row with text goes on with the same line and brings no blank of its own,
// so that the words join as the preview joins them; the rest is trimmed.
TEST_F(TrackSave, WhiteSpaceAtATextsEndKeepsOneBlankBeforeTheNextWord)
{
    const wxString path = MakeTrack("song.mp3", Bytes());
    Open(path, "This track has no ID3 tag");
    SetTableRows({
        { "00:01.00", "Hel" },
        { "00:01.50", "_lo \t " },     // any white space: one blank
        { "00:02.00", "_world " },     // the next row brings its own blank
        { "00:02.50", " and " },       // before a hyphen
        { "00:03.00", "-so " },        // the rows up to the next text add
        { "00:03.20", "" },            // nothing (a time alone, white
        { "00:03.30", "  " },          // space alone)
        { "00:03.50", "_on  " },       // a new line follows
        { "00:04.00", "Next " },
        { "00:04.50", "_ line " },     // "_" and a blank: its own blank
        { "00:05.00", "-ing " },
        { "00:06.00", "#-tail " },     // the last row with text
        { "00:07.00", "" },
    });
    CommandWithoutBox(wxID_SAVE);

    const std::vector<Entry> expected = {
        { "\nHel", 1000 },   { "lo ", 1500 },      { "world", 2000 },
        { " and ", 2500 },   { "-so ", 3000 },     { "", 3200 },
        { "", 3300 },        { "on", 3500 },       { "\nNext", 4000 },
        { " line ", 4500 },  { "-ing", 5000 },     { "\n-tail", 6000 },
        { "", 7000 },
    };
    EXPECT_EQ(EntriesOf(ReadLyrics(path).frameData), expected);
}

TEST_F(TrackSave, InvalidStampWritesNothing)
{
    const Bytes tagBytes = TagWithLyrics(3, Bytes(), { { "\nOld", 1000 } });
    struct Case
    {
        Rows rows;
        const char* stamp;  // as the message shows it
    };
    const Case cases[] = {
        { { { "00:01.00", "Fine" }, { "1:2x", "Line" } }, "[1:2x]" },
        { { { "00:01.00", "Fine" }, { "00:61", "_lo" } }, "<00:61>" },
        { { { "abc", "" }, { "also bad", "x" } }, "<abc>" },
        // a SYLT time is never negative
        { { { "00:01.00", "Fine" }, { "00:-5.00", "minus" } }, "[00:-5.00]" },
        { { { "00:01.00", "Fine" }, { "00:-5.00", "_lo" } }, "<00:-5.00>" },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.stamp);
        const wxString path = MakeTrack("song.mp3", tagBytes);
        Open(path);
        SetTableRows(c.rows);
        const int loadedBefore = m_loadedEvents;

        ExpectBox(CommandWithBox(wxID_SAVE),
                  wxString("The time-stamp ") + c.stamp +
                      " is invalid.\nPlease use the format mm:ss.dd where \"mm\" is the "
                      "number of minutes, \"ss\" the number of seconds and \"dd\" the "
                      "hundreths of a second.",
                  "Error", ERROR_BOX, m_frame);
        EXPECT_EQ(ReadFile(path), tagBytes + Tone());
        EXPECT_TRUE(EditorTestAccess::Modified(F()));
        EXPECT_EQ(FolderEntries(Folder()), std::vector<wxString>{ "song.mp3" });
        // The player kept the track: nothing was released or reloaded.
        wxTheApp->Yield(true);
        EXPECT_EQ(m_loadedEvents, loadedBefore);
        EditorTestAccess::SetModified(F(), false);
    }
}

TEST_F(TrackSave, EmptyTableRemovesTheSyltFrame)
{
    const Bytes title = frame("TIT2", text("Title"), false);
    const wxString path =
        MakeTrack("song.mp3", TagWithLyrics(3, title, { { "\nGone", 1000 } }));
    Open(path);
    SetTableRows({ { " ", "" } });

    CommandWithoutBox(wxID_SAVE);

    EXPECT_EQ(ReadFile(path), tag(3, 0, title) + Tone());
    EXPECT_FALSE(EditorTestAccess::Modified(F()));
}

TEST_F(TrackSave, FailuresLeaveTheTrackAsItWas)
{
    const Bytes tagBytes = TagWithLyrics(3, frame("TIT2", text("Title"), false),
                                         { { "\nOld", 1000 } });
    enum Failure { WRITE, CREATE, RENAME, MEMORY, IMMUTABLE };
    struct Case
    {
        Failure failure;
        wxString name;
        wxString message;  // how the box begins
    };
    const std::vector<Case> cases = {
        { WRITE, "song.mp3", "Failed to write temporary file \"" + Path("song.mp$.") },
        { CREATE, "song.mp3", "Failed to create temporary file \"" + Path("song.mp$.") },
        { RENAME, "song.mp3", "Failed to replace file \"" + Path("song.mp3") + "\"." },
        { MEMORY, "song.mp3", "Insufficient memory." },
        // the track itself is refused: no temporary file was tried
        { IMMUTABLE, "song.mp3",
          "File \"" + Path("song.mp3") +
              "\" cannot be replaced (Operation not permitted); the file was not changed." },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.message);
        const wxString path = MakeTrack(c.name, tagBytes);
        Open(path);
        SetTableRows({ { "00:02.00", "New" }, { "00:03.00", "NO ROOM" } });
        const int loadedBefore = m_loadedEvents;

        MessageBoxSeen error;
        {
            // a full disk
            std::unique_ptr<FileSizeLimit> limit;
            if (c.failure == WRITE)
                limit.reset(new FileSizeLimit(1000));
            if (c.failure == CREATE)
                g_refusedCreationFolder = Folder().utf8_string();
            if (c.failure == RENAME)
                g_refusedRenameTarget = path.utf8_string();
            if (c.failure == MEMORY)
                g_textBufferRefuses = "NO ROOM";
            if (c.failure == IMMUTABLE)
                g_immutableFile = path.utf8_string();
            error = CommandWithBox(wxID_SAVE);
            g_refusedCreationFolder.clear();
            g_refusedRenameTarget.clear();
            g_textBufferRefuses.clear();
            g_immutableFile.clear();
        }
        ASSERT_TRUE(error.shown);
        EXPECT_EQ(error.caption, "Error");
        EXPECT_EQ(error.style & BOX_KIND, ERROR_BOX);
        EXPECT_TRUE(error.message.StartsWith(c.message)) << error.message;
        if (c.failure == WRITE || c.failure == CREATE)
        {
            // the temporary name as it really was: six more characters
            EXPECT_EQ(error.message.length(), c.message.length() + 6 + 2) << error.message;
            EXPECT_TRUE(error.message.EndsWith("\"."));
        }
        else
            EXPECT_EQ(error.message, c.message);

        EXPECT_EQ(ReadFile(path), tagBytes + Tone());
        EXPECT_TRUE(EditorTestAccess::Modified(F()));
        EXPECT_EQ(EditorTestAccess::FileName(F()), path);
        EXPECT_EQ(FolderEntries(Folder()), std::vector<wxString>{ c.name })
            << "the temporary file is removed";
        if (c.failure != MEMORY)
        {
            EXPECT_TRUE(PlayerLoaded(loadedBefore + 1)) << "the player has the track again";
        }
        EditorTestAccess::SetModified(F(), false);
        ASSERT_EQ(remove(path.utf8_str()), 0);
    }
}

TEST_F(TrackSave, DamagedTagIsLeftAlone)
{
    // The picture frame claims more bytes than the tag holds; rewriting it
    // would lose the album frame behind it. In the other two tags an album
    // frame runs past the tag, which a walk by the other size coding passes
    // over.
    const Bytes body = frame("TIT2", text("Title"), false) + Bytes("APIC", 4) +
                       plain32(100000) + Bytes("\0\0", 2) + Picture(100) +
                       frame("TALB", text("Album"), false);
    for (const Bytes& tagBytes :
         { tag(3, 0, body), version3AlbumPastTheTag(), version4AlbumPastTheTag() })
    {
        SCOPED_TRACE(tagBytes.size());
        const wxString path = MakeTrack("song.mp3", tagBytes);
        Open(path, "ID3 tag of file \"" + path +
                       "\" is damaged; the lyrics cannot be saved into it.");
        SetTableRows({ { "00:02.00", "New" } });

        ExpectBox(CommandWithBox(wxID_SAVE),
                  "ID3 tag of file \"" + path + "\" is damaged; the file was not changed.",
                  "Error", ERROR_BOX, m_frame);
        EXPECT_EQ(ReadFile(path), tagBytes + Tone());
        EXPECT_TRUE(EditorTestAccess::Modified(F()));
        EXPECT_EQ(FolderEntries(Folder()), std::vector<wxString>{ "song.mp3" });
        EditorTestAccess::SetModified(F(), false);
    }
}

// A tag that, rewritten, would be read with the other frame size coding
// and lose the lyrics just written: the save reads the new file back and
// refuses it before it replaces the track.
TEST_F(TrackSave, SaveThatWouldNotReadBackIsRefused)
{
    const Bytes tagBytes = ReadFile(EDITOR_TEST_DATA "/coding-turned-by-merge.bin");
    ASSERT_FALSE(tagBytes.empty());
    const wxString path = MakeTrack("song.mp3", tagBytes);
    Open(path, "This track has an invalid SYLT frame,\n"
               "or there is insufficient memory for conversion");
    SetTableRows({ { "00:01.00", "Hello" } });

    ExpectBox(CommandWithBox(wxID_SAVE),
              "ID3 tag of file \"" + path +
                  "\" would not read back as written; the file was not "
                  "changed.",
              "Error", ERROR_BOX, m_frame);
    EXPECT_EQ(ReadFile(path), tagBytes + Tone());
    EXPECT_TRUE(EditorTestAccess::Modified(F()));
    EXPECT_EQ(FolderEntries(Folder()), std::vector<wxString>{ "song.mp3" });
    EditorTestAccess::SetModified(F(), false);
}

TEST_F(TrackSave, LinkedTrackIsReplacedWhereItLies)
{
    ASSERT_TRUE(wxMkdir(Path("music")));
    ASSERT_TRUE(wxMkdir(Path("lists")));
    const Bytes tagBytes = TagWithLyrics(4, Bytes(), { { "\nOld", 1000 } });
    const wxString target = MakeTrack("music/song.mp3", tagBytes);
    const wxString link = Path("lists/song.mp3");
    ASSERT_EQ(symlink("../music/song.mp3", link.utf8_str()), 0);

    Open(link);
    SetTableRows({ { "00:02.00", "New" } });
    CommandWithoutBox(wxID_SAVE);

    struct stat status;
    ASSERT_EQ(lstat(link.utf8_str(), &status), 0);
    EXPECT_TRUE(S_ISLNK(status.st_mode)) << "the link stays a link";
    EXPECT_EQ(EntriesOf(ReadLyrics(target).frameData),
              (std::vector<Entry>{ { "\nNew", 2000 } }));
    EXPECT_EQ(FolderEntries(Path("music")), std::vector<wxString>{ "song.mp3" });
    EXPECT_EQ(FolderEntries(Path("lists")), std::vector<wxString>{ "song.mp3" });
}

TEST_F(TrackSave, SaveAsWritesTheNewNameAndKeepsTheOldTrack)
{
    const Bytes tagBytes = TagWithLyrics(3, frame("TIT2", text("Title"), false),
                                         { { "\nOld", 1000 } });
    const wxString song = MakeTrack("song.mp3", tagBytes);
    ASSERT_TRUE(wxMkdir(Path("copies")));
    const wxString copy = Path("copies/other.mp3");
    WriteFile(copy, "an older file under the chosen name");
    Open(song);
    SetTableRows({ { "00:02.00", "New" } });

    // Cancelled: nothing changes.
    AnswerFileDialog(wxString());
    CommandWithoutBox(wxID_SAVEAS);
    EXPECT_EQ(EditorTestAccess::FileName(F()), song);
    EXPECT_TRUE(EditorTestAccess::Modified(F()));
    const Request request = m_requests.back();
    EXPECT_EQ(request.message, "Save file...");
    EXPECT_EQ(request.directory, Folder());
    EXPECT_EQ(request.defaultFile, song);
    EXPECT_EQ(request.wildcard, "MP3 tracks|*.mp3;*.[mM][pP]3|All files|*");
    EXPECT_EQ(request.style, wxFD_SAVE | wxFD_OVERWRITE_PROMPT);

    AnswerFileDialog(copy);
    CommandWithoutBox(wxID_SAVEAS);
    EXPECT_EQ(EditorTestAccess::FileName(F()), copy);
    EXPECT_EQ(EditorTestAccess::Directory(F()), Path("copies"));
    EXPECT_EQ(F().GetTitle(), "Versella - other.mp3");
    EXPECT_FALSE(EditorTestAccess::Modified(F()));
    EXPECT_EQ(ReadFile(song), tagBytes + Tone()) << "the old track is unchanged";
    const Lyrics lyrics = ReadLyrics(copy);
    EXPECT_EQ(lyrics.title, "Title");
    EXPECT_EQ(EntriesOf(lyrics.frameData), (std::vector<Entry>{ { "\nNew", 2000 } }));
    EXPECT_EQ(FolderEntries(Path("copies")), std::vector<wxString>{ "other.mp3" });

    // Save as under the open name is a plain save of it.
    SetTableRows({ { "00:04.00", "Again" } });
    AnswerFileDialog(copy);
    CommandWithoutBox(wxID_SAVEAS);
    EXPECT_EQ(EntriesOf(ReadLyrics(copy).frameData),
              (std::vector<Entry>{ { "\nAgain", 4000 } }));
    EXPECT_EQ(FolderEntries(Path("copies")), std::vector<wxString>{ "other.mp3" });
}

// A copy that cannot be made under the chosen name (here a folder that the
// user may not write) leaves the window on the open track, with its edits:
// the user can choose another place.
TEST_F(TrackSave, FailedSaveAsKeepsTheOpenTrackAndItsEdits)
{
    if (RanAgainAsNobody())
        return;
    const Bytes tagBytes = TagWithLyrics(3, frame("TIT2", text("Title"), false),
                                         { { "\nOld", 1000 } });
    const wxString song = MakeTrack("song.mp3", tagBytes);
    WriteFile(Path("taken.mp3"), "a file the user may write");
    ASSERT_TRUE(wxMkdir(Home() + "/elsewhere"));
    Open(song);
    const Rows edited = { { "00:02.00", "New" } };
    SetTableRows(edited);
    ASSERT_EQ(chmod(Folder().utf8_str(), 0555), 0);
    ASSERT_NE(access(Folder().utf8_str(), W_OK), 0) << "the folder can be written";
    const int loadedBefore = m_loadedEvents;

    // A new name, and a file there that may be written: both need a new
    // file in the folder. Again and again, the window stays.
    for (const char* name : { "copy.mp3", "taken.mp3", "copy.mp3" })
    {
        SCOPED_TRACE(name);
        AnswerFileDialog(Path(name));
        ExpectBox(CommandWithBox(wxID_SAVEAS),
                  "Failed to copy the file \"" + song + "\" to \"" + Path(name) + "\".",
                  "Error", ERROR_BOX, m_frame);
        EXPECT_EQ(EditorTestAccess::FileName(F()), song);
        EXPECT_EQ(EditorTestAccess::Directory(F()), Folder());
        EXPECT_EQ(F().GetTitle(), "Versella - song.mp3");
        EXPECT_TRUE(EditorTestAccess::Modified(F()));
    }
    EXPECT_EQ(FolderEntries(Folder()), (std::vector<wxString>{ "song.mp3", "taken.mp3" }));
    EXPECT_EQ(ReadFile(Path("taken.mp3")), "a file the user may write");
    EXPECT_EQ(ReadFile(song), tagBytes + Tone());
    wxTheApp->Yield(true);
    EXPECT_EQ(m_loadedEvents, loadedBefore) << "the player kept the track";

    // Another place takes the edits.
    const wxString elsewhere = Home() + "/elsewhere/song.mp3";
    AnswerFileDialog(elsewhere);
    CommandWithoutBox(wxID_SAVEAS);
    EXPECT_EQ(EditorTestAccess::FileName(F()), elsewhere);
    EXPECT_FALSE(EditorTestAccess::Modified(F()));
    EXPECT_EQ(EntriesOf(ReadLyrics(elsewhere).frameData),
              (std::vector<Entry>{ { "\nNew", 2000 } }));
    EXPECT_EQ(ReadFile(song), tagBytes + Tone());
    ASSERT_EQ(chmod(Folder().utf8_str(), 0755), 0);
}

// Ctrl+S while a cell is being edited, without Enter: the typed text is
// part of what is saved.
TEST_F(TrackSave, CellBeingEditedIsSavedWithCtrlS)
{
    const wxString song = MakeTrack("song.mp3", TagWithLyrics(3, Bytes(), { { "\nOld", 1000 } }));
    Open(song);
    Grid()->SetGridCursor(0, 1);
    Grid()->EnableCellEditControl();
    ASSERT_TRUE(Grid()->IsCellEditControlShown());
    wxGridCellEditor* editor = Grid()->GetCellEditor(0, 1);
    wxTextCtrl* editorText = dynamic_cast<wxTextCtrl*>(editor->GetControl());
    editor->DecRef();
    ASSERT_NE(editorText, nullptr);

    // There is no window manager: the window under the pointer has the
    // keyboard.
    wxUIActionSimulator sim;
    sim.MouseMove(editorText->GetScreenPosition() + wxPoint(5, 5));
    RunUntil([] { return false; }, 50);
    editorText->SetFocus();
    ASSERT_TRUE(RunUntil([&] { return wxWindow::FindFocus() == editorText; }));
    editorText->SetValue("Typed");

    EditorDialogHook hook(__FILE__, __LINE__);
    sim.Char('s', wxMOD_CONTROL);
    EXPECT_TRUE(RunUntil([&] { return !Grid()->IsCellEditControlShown(); }));
    EXPECT_TRUE(RunUntil([&] {
        return EntriesOf(ReadLyrics(song).frameData) ==
               std::vector<Entry>{ { "\nTyped", 1000 } };
    }));
    hook.CheckUnmetExpectations();
    EXPECT_EQ(Grid()->GetCellValue(0, 1), "Typed");
    EXPECT_FALSE(EditorTestAccess::Modified(F()));
}

TEST_F(TrackSave, SavingNeedsATrack)
{
    const int commands[] = { wxID_SAVE, wxID_SAVEAS, ID_IMPORT, ID_EXPORT };
    for (int command : commands)
    {
        SCOPED_TRACE(command);
        ExpectBox(CommandWithBox(command),
                  "No track is currently open.\nPlease open an MP3 track first.",
                  "Cannot complete this operation", NOTICE_BOX, m_frame);
    }
    EXPECT_TRUE(m_requests.empty());
}

// ============================================================== import

class LrcImport : public TrackFiles
{
};

TEST_F(LrcImport, ReplacesTheTableWithTheFilesRows)
{
    struct Case
    {
        const char* what;
        Bytes lrc;
        Rows rows;
    };
    const std::vector<Case> cases = {
        { "line and word stamps",
          "[ti:Song]\r\n[00:01.00]Hel<00:01.50>lo <00:02.00>world\r\n[00:03.00]Next\r\n",
          { { "00:01.00", "Hel" }, { "00:01.50", "_lo" }, { "00:02.00", " world" },
            { "00:03.00", "Next" }, { "", "" } } },
        { "ISO-8859-1 text", "[00:01.00]Caf\xE9 cr\xE8me\n[00:02.00]\xE0 toi\n",
          { { "00:01.00", wxString::FromUTF8("Caf\xC3\xA9 cr\xC3\xA8me") },
            { "00:02.00", wxString::FromUTF8("\xC3\xA0 toi") }, { "", "" } } },
        { "only tag lines", "[ti:Song]\n[ar:Artist]\nno stamp here\n", ONE_EMPTY_ROW },
        { "an empty file", "", ONE_EMPTY_ROW },
    };
    const Bytes tagBytes = TagWithLyrics(3, Bytes(), { { "\nStored", 1000 } });
    const wxString song = MakeTrack("song.mp3", tagBytes);
    Open(song);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        SetTableRows({ { "00:09.00", "typed" }, { "00:10.00", "rows" } });
        EditorTestAccess::SetModified(F(), false);
        WriteFile(Path("words.lrc"), c.lrc);

        AnswerFileDialog(Path("words.lrc"));
        CommandWithoutBox(ID_IMPORT);

        EXPECT_EQ(TableRows(), c.rows);
        EXPECT_TRUE(EditorTestAccess::Modified(F()));
        EXPECT_EQ(ReadFile(song), tagBytes + Tone()) << "the track waits for a save";
    }
    const Request& request = m_requests.back();
    EXPECT_EQ(request.message, "Import file...");
    EXPECT_EQ(request.directory, Folder());
    EXPECT_EQ(request.defaultFile, Path("song.lrc"));
    EXPECT_EQ(request.wildcard, "LRC files|*.lrc;*.[lL][rR][cC]|All files|*");
    EXPECT_EQ(request.style, wxFD_OPEN | wxFD_FILE_MUST_EXIST);

    // Saved, the Latin-1 import keeps its letters.
    WriteFile(Path("latin.lrc"), "[00:01.00]Caf\xE9\n");
    AnswerFileDialog(Path("latin.lrc"));
    CommandWithoutBox(ID_IMPORT);
    CommandWithoutBox(wxID_SAVE);
    EXPECT_EQ(ReadLyrics(song).fileForm, "[00:01.00]Caf\xC3\xA9\n");
}

// An imported line that begins with "#", a word that goes on with a tab
// and a line that holds only a time (as LRC files blank the display between
// verses) keep their meaning through the rows: the save writes the
// syllables that lrcmerge makes of the file, and the export gives the
// file's lines back.
TEST_F(LrcImport, MarkedRowsAreSavedAsTheFileSays)
{
    const Bytes lrc = "[00:01.00]#1 hit\n"
                      "[00:02.00]Hel<00:02.50>lo<00:03.00>\tworld\n"
                      "[00:05.00]\n"
                      "[00:06.00]End\n";
    const wxString song = MakeTrack("song.mp3", TagWithLyrics(3, Bytes(), { { "\nOld", 500 } }));
    Open(song);
    WriteFile(Path("words.lrc"), lrc);
    AnswerFileDialog(Path("words.lrc"));
    CommandWithoutBox(ID_IMPORT);
    EXPECT_EQ(TableRows(), (Rows{ { "00:01.00", "##1 hit" }, { "00:02.00", "Hel" },
                                  { "00:02.50", "_lo" }, { "00:03.00", "_\tworld" },
                                  { "00:05.00", "#" }, { "00:06.00", "End" },
                                  { "", "" } }));

    CommandWithoutBox(wxID_SAVE);
    const Lyrics saved = ReadLyrics(song);
    const std::vector<Entry> expected = {
        { "\n#1 hit", 1000 }, { "\nHel", 2000 }, { "lo", 2500 },
        { "\tworld", 3000 },  { "\n", 5000 },    { "\nEnd", 6000 },
    };
    EXPECT_EQ(EntriesOf(saved.frameData), expected);
    EXPECT_EQ(saved.fileForm, lrc);

    // lrcmerge's reading of the same file
    ID3INFO merged{};
    FILE* file = fopen(Path("words.lrc").utf8_str(), "r");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(sylt_ReadLrc(file, &merged, 0), 1);
    fclose(file);
    ASSERT_EQ(sylt_FromLrc(&merged), 1);
    EXPECT_EQ(EntriesOf(Bytes(reinterpret_cast<const char*>(merged.sylt), merged.syltsize)),
              expected);
    sylt_Close(&merged);
}

TEST_F(LrcImport, UnreadableFilesLeaveTheTable)
{
    const wxString song = MakeTrack("song.mp3", TagWithLyrics(3, Bytes(), { { "\nHi", 1000 } }));
    Open(song);
    ASSERT_TRUE(wxMkdir(Path("folder.lrc")));
    ASSERT_EQ(mkfifo(Path("pipe.lrc").utf8_str(), 0644), 0);
    const Rows rows = TableRows();

    for (const char* name : { "missing.lrc", "folder.lrc", "pipe.lrc" })
    {
        SCOPED_TRACE(name);
        AnswerFileDialog(Path(name));
        ExpectBox(CommandWithBox(ID_IMPORT),
                  "Error opening LRC file \"" + Path(name) + "\".", "Error", ERROR_BOX,
                  m_frame);
        EXPECT_EQ(TableRows(), rows);
        EXPECT_FALSE(EditorTestAccess::Modified(F()));
    }

    // A cancelled dialog commits the cell edit and shows the table only.
    AnswerFileDialog(wxString());
    CommandWithoutBox(ID_IMPORT);
    EXPECT_EQ(TableRows(), rows);
    EXPECT_FALSE(EditorTestAccess::Modified(F()));
}

// ============================================================== export

class LrcExport : public TrackFiles
{
};

// The stored frame in file form, after the tag lines and the re line.
const char EXPORTED[] =
    "[ti:Title]\n[ar:Artist]\n[re:Quillmont Versella]\n"
    "[00:01.00]Hel<00:01.50>lo<00:02.00> world\n[00:03.00]Next\n";

Bytes ExportTag()
{
    return TagWithLyrics(3, frame("TIT2", text("Title"), false) +
                                frame("TPE1", text("Artist"), false),
                         { { "\nHel", 1000 }, { "lo", 1500 }, { " world", 2000 },
                           { "\nNext", 3000 } });
}

TEST_F(LrcExport, WritesTheStoredFrameNotTheTable)
{
    const wxString song = MakeTrack("song.mp3", ExportTag());
    Open(song);
    SetTableRows({ { "00:09.00", "Unsaved" } });

    // Unsaved changes: No ends the export before the dialog.
    ExpectBox(CommandWithBox(ID_EXPORT, wxID_NO),
              "The SYLT data was modified since it was last saved.\n"
              "If you continue, these changes will not be exported.\nContinue?",
              "Unsaved changes", QUESTION_BOX, m_frame);
    EXPECT_TRUE(m_requests.size() == 1u) << "only the open dialog";

    // Yes: the stored frame goes out, into the file chosen, replacing it.
    WriteFile(Path("song.lrc"), Bytes(5000, 'x'));
    ASSERT_EQ(chmod(Path("song.lrc").utf8_str(), 0600), 0);
    AnswerFileDialog(Path("song.lrc"));
    CommandWithBox(ID_EXPORT, wxID_YES);
    EXPECT_EQ(ReadFile(Path("song.lrc")), EXPORTED);
    struct stat status;
    ASSERT_EQ(stat(Path("song.lrc").utf8_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0600u);

    const Request& request = m_requests.back();
    EXPECT_EQ(request.message, "Export file...");
    EXPECT_EQ(request.directory, Folder());
    EXPECT_EQ(request.defaultFile, Path("song.lrc"));
    EXPECT_EQ(request.wildcard, "LRC files|*.lrc;*.[lL][rR][cC]|All files|*");
    EXPECT_EQ(request.style, wxFD_SAVE | wxFD_OVERWRITE_PROMPT);

    // The table and the track are as they were.
    EXPECT_TRUE(EditorTestAccess::Modified(F()));
    EXPECT_EQ(TableRows(), (Rows{ { "00:09.00", "Unsaved" }, { "", "" } }));
    EXPECT_EQ(ReadFile(song), ExportTag() + Tone());

    // Unmodified: no question; any name the user chooses.
    EditorTestAccess::SetModified(F(), false);
    AnswerFileDialog(Path("elsewhere.txt"));
    CommandWithoutBox(ID_EXPORT);
    EXPECT_EQ(ReadFile(Path("elsewhere.txt")), EXPORTED);
    EXPECT_EQ(FolderEntries(Folder()),
              (std::vector<wxString>{ "elsewhere.txt", "song.lrc", "song.mp3" }));
}

TEST_F(LrcExport, TracksWithoutLyricsWriteNothing)
{
    for (const TrackWithoutLyrics& c : TracksWithoutLyrics())
    {
        SCOPED_TRACE(c.what);
        const wxString song = MakeTrack("bare.mp3", c.tagBytes);
        Open(song, c.message);
        AnswerFileDialog(Path("bare.lrc"));
        ExpectBox(CommandWithBox(ID_EXPORT), c.message, "Error", ERROR_BOX, m_frame);
        EXPECT_FALSE(Exists(Path("bare.lrc")));
    }
}

TEST_F(LrcExport, FailedWriteKeepsTheOldFile)
{
    const wxString song = MakeTrack("song.mp3", ExportTag());
    Open(song);
    const Bytes old = "[00:01.00]the old lyrics\n";
    WriteFile(Path("song.lrc"), old);

    AnswerFileDialog(Path("song.lrc"));
    MessageBoxSeen error;
    {
        FileSizeLimit limit(20);
        error = CommandWithBox(ID_EXPORT);
    }
    ExpectBox(error, "Error creating output file \"" + Path("song.lrc") + "\".", "Error",
              ERROR_BOX, m_frame);
    EXPECT_EQ(ReadFile(Path("song.lrc")), old);
    EXPECT_EQ(FolderEntries(Folder()), (std::vector<wxString>{ "song.lrc", "song.mp3" }));
}

TEST_F(LrcExport, NeverWritesOverTheTrackItself)
{
    // chosen in the dialog under its own name, or through a link
    const wxString song = MakeTrack("song.mp3", ExportTag());
    Open(song);
    ASSERT_EQ(symlink("song.mp3", Path("link.lrc").utf8_str()), 0);
    for (const wxString& chosen : { song, Path("link.lrc") })
    {
        SCOPED_TRACE(chosen.utf8_string());
        AnswerFileDialog(chosen);
        ExpectBox(CommandWithBox(ID_EXPORT),
                  "Output file \"" + chosen + "\" is the MP3 track itself.", "Error",
                  ERROR_BOX, m_frame);
        EXPECT_EQ(ReadFile(song), ExportTag() + Tone());
    }
}

// ====================================================== read-only files
//
// Files whose permission bits let no one write them are left alone by
// every user, root included, so a test of them runs in place. For root
// nothing but those bits stands in the way, so when the tests run as root
// the test runs once more, alone, in a test program of its own as an
// unprivileged user, and passes only when that run passes too.

class ReadOnlyFiles : public TrackFiles
{
protected:
    void SetUp() override
    {
        if (geteuid() == 0)
            RunAsUnprivilegedUser();
        TrackFiles::SetUp();
    }

private:
    void RunAsUnprivilegedUser()
    {
        const ::testing::TestInfo* test =
            ::testing::UnitTest::GetInstance()->current_test_info();
        char program[PATH_MAX];
        const ssize_t length = readlink("/proc/self/exe", program, sizeof program - 1);
        ASSERT_GT(length, 0);
        program[length] = '\0';

        // The run's caches (the media library's plug-in registry among
        // them) are root's; the unprivileged run keeps its own.
        std::string folder = (wxFileName::GetTempDir() + "/versella-unprivileged-XXXXXX")
                                 .utf8_string();
        ASSERT_NE(mkdtemp(&folder[0]), nullptr);
        ASSERT_EQ(chown(folder.c_str(), UNPRIVILEGED_USER, UNPRIVILEGED_GROUP), 0);
        ChildOptions options;
        options.folder = folder;
        options.unprivileged = true;
        options.environment = { { "XDG_CACHE_HOME", folder + "/cache" },
                                { "XDG_CONFIG_HOME", folder + "/config" } };
        const ChildResult result =
            RunChild({ program, std::string("--gtest_filter=") + test->test_suite_name() +
                                    "." + test->name() },
                     options);
        wxFileName::Rmdir(wxString::FromUTF8(folder), wxPATH_RMDIR_RECURSIVE);
        EXPECT_EQ(result.exitCode, 0) << result.output;
        EXPECT_NE(result.output.find("[  PASSED  ] 1 test."), std::string::npos)
            << result.output;
    }
};

TEST_F(ReadOnlyFiles, SaveAndExportLeaveThemAsTheyAre)
{
    // The user's own track and LRC file in the user's own folder, made
    // read-only: the rename would go through, so only their own bits can
    // stop a change, also when they are reached through a link.
    const wxString song = MakeTrack("song.mp3", ExportTag());
    const Bytes oldLyrics = "[00:01.00]the user's own lyrics\n";
    const wxString lrc = Path("song.lrc");
    WriteFile(lrc, oldLyrics);
    ASSERT_EQ(symlink("song.mp3", Path("linked.mp3").utf8_str()), 0);
    ASSERT_EQ(symlink("song.lrc", Path("linked.lrc").utf8_str()), 0);
    ASSERT_EQ(chmod(song.utf8_str(), 0444), 0);
    ASSERT_EQ(chmod(lrc.utf8_str(), 0444), 0);

    for (const wxString& track : { song, Path("linked.mp3") })
    {
        SCOPED_TRACE(track.utf8_string());
        Open(track);
        SetTableRows({ { "00:02.00", "New" } });
        const int loadedBefore = m_loadedEvents;
        ExpectBox(CommandWithBox(wxID_SAVE),
                  "File \"" + track + "\" is read-only; the file was not changed.", "Error",
                  ERROR_BOX, m_frame);
        EXPECT_TRUE(EditorTestAccess::Modified(F()));
        EXPECT_TRUE(PlayerLoaded(loadedBefore + 1)) << "the player has the track again";
        EditorTestAccess::SetModified(F(), false);
    }

    for (const wxString& chosen : { lrc, Path("linked.lrc") })
    {
        SCOPED_TRACE(chosen.utf8_string());
        AnswerFileDialog(chosen);
        ExpectBox(CommandWithBox(ID_EXPORT), "Error creating output file \"" + chosen + "\".",
                  "Error", ERROR_BOX, m_frame);
    }

    EXPECT_TRUE(ReadFile(song) == ExportTag() + Tone()) << "the track was rewritten";
    EXPECT_EQ(ReadFile(lrc), oldLyrics);
    for (const wxString& file : { song, lrc })
    {
        struct stat status;
        ASSERT_EQ(stat(file.utf8_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, 0444u) << file.utf8_string();
    }
    EXPECT_EQ(FolderEntries(Folder()),
              (std::vector<wxString>{ "linked.lrc", "linked.mp3", "song.lrc", "song.mp3" }))
        << "no temporary file is left";
}

// ============================================================== closing

class TrackClose : public TrackFiles
{
};

TEST_F(TrackClose, EmptiesTheTableAndWaitsForATrack)
{
    const Bytes tagBytes = TagWithLyrics(3, Bytes(), { { "\nOld", 1000 } });
    struct Case
    {
        const char* what;
        bool open;
        int answer;  // to the save question; 0: none asked
    };
    const Case cases[] = {
        { "modified, answered No", true, wxID_NO },
        { "modified, answered Yes", true, wxID_YES },
        { "no track, not modified", false, 0 },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const wxString song = MakeTrack("song.mp3", tagBytes);
        if (c.open)
        {
            Open(song);
            SetTableRows({ { "00:02.00", "New" } });
        }
        else
            EditorTestAccess::FillGridFromLrc(F(), "[00:01.00]left over\n");

        if (c.answer)
        {
            ExpectBox(CommandWithBox(wxID_CLOSE, c.answer), SAVE_QUESTION,
                      "Unsaved changes", QUESTION_BOX, m_frame);
        }
        else
            CommandWithoutBox(wxID_CLOSE);
        // The player's events that the close sets off (the stop, and the
        // load of no track) come in and leave the transport row waiting.
        RunUntil([] { return false; }, 500);

        EXPECT_EQ(TableRows(), ONE_EMPTY_ROW);
        EXPECT_TRUE(EditorTestAccess::FileName(F()).empty());
        EXPECT_TRUE(EditorTestAccess::Directory(F()).empty());
        EXPECT_FALSE(EditorTestAccess::Modified(F()));
        EXPECT_FALSE(EditorTestAccess::Playing(F()));
        EXPECT_EQ(EditorTestAccess::TrackLength(F()), 0);
        EXPECT_EQ(F().GetTitle(), "Versella");
        EXPECT_FALSE(F().FindWindow(ID_PLAY)->IsEnabled());
        EXPECT_FALSE(F().FindWindow(ID_PAUSE)->IsEnabled());
        EXPECT_FALSE(F().FindWindow(ID_SLIDER)->IsEnabled());
        EXPECT_EQ(static_cast<wxSlider*>(F().FindWindow(ID_SLIDER))->GetValue(), 0);
        EXPECT_FALSE(EditorTestAccess::TimeBox(F())->IsEnabled());
        EXPECT_TRUE(EditorTestAccess::TimeBox(F())->GetValue().empty());
        if (c.answer == wxID_YES)
            EXPECT_EQ(EntriesOf(ReadLyrics(song).frameData),
                      (std::vector<Entry>{ { "\nNew", 2000 } }));
        else
            EXPECT_EQ(ReadFile(song), tagBytes + Tone());
    }
}

TEST_F(TrackClose, FailedSaveKeepsTheTrackOpen)
{
    const Bytes tagBytes = TagWithLyrics(3, Bytes(), { { "\nOld", 1000 } });
    const wxString song = MakeTrack("song.mp3", tagBytes);
    Open(song);
    SetTableRows({ { "soon", "New" } });

    MessageBoxSeen question, failure;
    wxTEST_DIALOG(Command(wxID_CLOSE), MessageBoxAnswer(wxID_YES, &question),
                  MessageBoxAnswer(wxID_OK, &failure));
    EXPECT_TRUE(failure.shown);
    EXPECT_EQ(EditorTestAccess::FileName(F()), song);
    EXPECT_TRUE(EditorTestAccess::Modified(F()));
    EXPECT_EQ(TableRows(), (Rows{ { "soon", "New" }, { "", "" } }));
    EXPECT_EQ(ReadFile(song), tagBytes + Tone());
}

TEST_F(TrackClose, ClosingTheWindowAsksFirst)
{
    const Bytes tagBytes = TagWithLyrics(3, Bytes(), { { "\nOld", 1000 } });
    const wxString song = MakeTrack("song.mp3", tagBytes);
    Open(song);

    // Yes, and the save fails: the window stays, nothing is stored.
    SetTableRows({ { "later", "New" } });
    const std::string settingsBefore = ReadSettingsText();
    MessageBoxSeen question, failure;
    wxTEST_DIALOG(Command(wxID_EXIT), MessageBoxAnswer(wxID_YES, &question),
                  MessageBoxAnswer(wxID_OK, &failure));
    ExpectBox(question, SAVE_QUESTION, "Unsaved changes", QUESTION_BOX, m_frame);
    EXPECT_TRUE(failure.shown);
    wxTheApp->Yield(true);
    ASSERT_EQ(Frame(), m_frame) << "the window stays open";
    EXPECT_TRUE(EditorTestAccess::Timer(F())->IsRunning());
    EXPECT_EQ(ReadSettingsText(), settingsBefore);
    EXPECT_EQ(ReadFile(song), tagBytes + Tone());

    // No: the settings are stored and the window closes, the track as it was.
    wxWindow* frame = m_frame;
    wxTEST_DIALOG(frame->Close(), MessageBoxAnswer(wxID_NO, &question));
    EXPECT_TRUE(RunUntil([&] { return wxTopLevelWindows.Find(frame) == nullptr; }));
    m_frame = nullptr;
    EXPECT_NE(ReadSettings().count("Position/frame"), 0u);
    EXPECT_EQ(ReadFile(song), tagBytes + Tone());
}


// A table marked modified with no track open (as Clear table leaves it):
// the save asks for a name, takes it at once, and then finds no track to
// read the tag and audio from.
TEST_F(TrackClose, WithoutATrackTheSaveAsksForANameAndFindsNothingToRead)
{
    EditorTestAccess::FillGridFromLrc(F(), "[00:01.00]typed\n");
    EditorTestAccess::SetModified(F(), true);
    AnswerFileDialog(Path("new.mp3"));

    MessageBoxSeen question, failure;
    wxTEST_DIALOG(Command(wxID_CLOSE), MessageBoxAnswer(wxID_YES, &question),
                  MessageBoxAnswer(wxID_OK, &failure));
    ExpectBox(question, SAVE_QUESTION, "Unsaved changes", QUESTION_BOX, m_frame);
    ExpectBox(failure, "Failed to open file \"\".", "Error", ERROR_BOX, m_frame);

    ASSERT_EQ(m_requests.size(), 1u);
    EXPECT_EQ(m_requests[0].message, "Save file...");
    EXPECT_EQ(m_requests[0].defaultFile, "");
    EXPECT_EQ(EditorTestAccess::FileName(F()), Path("new.mp3"));
    EXPECT_EQ(F().GetTitle(), "Versella - new.mp3");
    EXPECT_TRUE(EditorTestAccess::Modified(F()));
    EXPECT_EQ(TableRows(), (Rows{ { "00:01.00", "typed" }, { "", "" } }));
    EXPECT_TRUE(FolderEntries(Folder()).empty());
}

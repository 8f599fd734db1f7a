/*
 * FrameTracks.cpp - the main window's tracks and LRC files: opening and
 * closing a track, the save question, saving the table into the track,
 * and importing and exporting LRC files.
 *
 * The editor never keeps a track's contents: it reads the tag when a track
 * opens or is exported, and rewrites the file when it saves. A track or an
 * LRC file is only ever replaced through a complete, synced temporary file
 * beside it (FileReplacement), so a failed save or export leaves the old
 * file byte for byte as it was.
 */
#include "VersellaFrameCode.h"

#include "TextBytes.h"
#include "filereplace.h"
#include "regularfile.h"
#include "sylt.h"
#include "textbuffer.h"

#include <wx/bmpbuttn.h>
#include <wx/filedlg.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/grid.h>
#include <wx/mediactrl.h>
#include <wx/msgdlg.h>
#include <wx/slider.h>
#include <wx/textctrl.h>

#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

namespace
{

// GTK matches a filter's patterns case-sensitively, and collections copied
// from other systems often name their files SONG.MP3 or Song.Lrc: the
// bracketed pattern takes every mix of cases. The plain lower-case pattern
// stays first: where the toolkit gives a name the extension of the chosen
// filter, it takes the first pattern's.
const char TRACK_WILDCARD_OPEN[] =
    "MP3 tracks|*.mp3;*.[mM][pP]3;|All files|*";
const char TRACK_WILDCARD_SAVE[] =
    "MP3 tracks|*.mp3;*.[mM][pP]3|All files|*";
const char LRC_WILDCARD[] = "LRC files|*.lrc;*.[lL][rR][cC]|All files|*";

const char NO_TAG[] = "This track has no ID3 tag";
const char NO_SYLT_FRAME[] = "This track has no SYLT frame in its ID3 tag";

const char INVALID_SYLT_FRAME[] =
    "This track has an invalid SYLT frame,\n"
    "or there is insufficient memory for conversion";

// The message for a track whose tag is unsynchronised, ending in what
// follows for the user.
wxString UnsynchronisedTag(const wxString& fileName, const wxString& outcome)
{
    return "ID3 tag of file \"" + fileName +
           "\" is unsynchronised, which is not supported; " + outcome;
}

const char TRACK_UNREADABLE[] = "Failure opening the file";
const char NO_MEMORY[] = "Insufficient memory.";

void ShowError(wxWindow* parent, const wxString& message)
{
    wxMessageBox(message, "Error", wxOK | wxICON_ERROR, parent);
}

void ShowNotice(wxWindow* parent, const wxString& message)
{
    wxMessageBox(message, "Notice", wxOK | wxICON_INFORMATION, parent);
}

bool AskYesNo(wxWindow* parent, const wxString& message,
              const wxString& caption)
{
    return wxMessageBox(message, caption, wxYES_NO | wxICON_QUESTION,
                        parent) == wxYES;
}

// A file name as the system gave it, for a message: UTF-8 as the editor
// writes names, else one character per byte.
wxString NameForMessage(const std::string& bytes)
{
    return FromUtf8OrLatin1(bytes.data(), bytes.size());
}

// Opens a file for reading only when it is a regular file: a FIFO or a
// device chosen by mistake would block the window or never end, and a
// folder opens but cannot be read.
FILE* OpenRegularFile(const wxString& path, const char* mode)
{
    return open_regular_file(ToUtf8(path), mode);
}

// One track record and the stream it was read from, both released on
// every path.
struct TrackReading
{
    FILE* stream = nullptr;
    ID3INFO record{};

    TrackReading() = default;
    ~TrackReading() { Release(); }
    TrackReading(const TrackReading&) = delete;
    TrackReading& operator=(const TrackReading&) = delete;

    void Release()
    {
        sylt_Close(&record);
        if (stream != nullptr)
            fclose(stream);
        stream = nullptr;
    }
};

// The text buffer is empty between operations; this empties it on every
// path out of the one that uses it.
struct TextBufferInUse
{
    TextBufferInUse() { txtbuf_Free(); }
    ~TextBufferInUse() { txtbuf_Free(); }
    TextBufferInUse(const TextBufferInUse&) = delete;
    TextBufferInUse& operator=(const TextBufferInUse&) = delete;
};

// The temporary file of a replacement is named after the real file with
// its extension replaced, or extended when it has none, as wxFileName
// does it ("song.mp3" -> "song.mp$"). A real path that is not UTF-8 (a link
// may lead to any name) keeps its whole name and is extended: the
// temporary file must lie beside it all the same.
FileReplacement::TempNameRule TempNameWithExtension(const wxString& extension)
{
    return [extension](const std::string& realPath) {
        const wxString path = wxString::FromUTF8(realPath);
        if (path.empty() && !realPath.empty())
            return realPath + "." + ToUtf8(extension);
        wxFileName name(path);
        name.SetExt(extension);
        return ToUtf8(name.GetFullPath());
    };
}

// Save as: the copy of the open track under the chosen name, made through
// a replacement, so that a file already there is replaced whole or not at
// all. False when the track could not be read or the copy could not take
// the target's place; the target is then as it was.
bool CopyTrack(const wxString& from, const wxString& to)
{
    FILE* source = OpenRegularFile(from, "rb");
    if (source == nullptr)
        return false;
    FileReplacement replacement;
    bool copied = replacement.begin(ToUtf8(to), TempNameWithExtension("mp$"));
    if (copied)
    {
        char piece[65536];
        size_t length;
        while ((length = fread(piece, 1, sizeof piece, source)) > 0)
        {
            if (fwrite(piece, 1, length, replacement.stream()) != length)
                break;
        }
        copied = !ferror(source) && !ferror(replacement.stream());
    }
    fclose(source);
    if (!copied)
    {
        replacement.abandon();
        return false;
    }
    return replacement.commit() == FileReplacement::REPLACED;
}

// One row of the table as the save writes it into the LRC text.
struct SavedRow
{
    std::string stamp;        // "[time]" or "<time>"; "[]" or "<>" for none,
                              // in UTF-8 as the core reads it
    wxString text;            // what follows the stamp
    bool startsLine = false;  // the row begins a lyric line
    bool blankAfter = false;  // white space followed the text in its cell
};

// The written form of a row, from its time and text cells; false for a
// row with nothing in either, which is not written. White space around the
// time and at the text's end goes (blankAfter tells of the latter when
// some text is left). The row-form markers: a text that is empty or begins
// with a blank, "-" or "_" continues the lyric line; any other starts one,
// and a "#" in front only says so. Every line start begins with a line
// feed, which the SYLT frame keeps.
bool SavedRowOf(const wxString& timeCell, const wxString& textCell,
                SavedRow& saved)
{
    const wxString time = Trimmed(timeCell);
    wxString text = TrimmedEnd(textCell);
    if (time.empty() && text.empty())
        return false;
    const bool whiteAtEnd = text.length() < textCell.length();

    saved.startsLine = !text.empty() && text[0] != ' ' && text[0] != '-' &&
                       text[0] != '_';
    if (saved.startsLine)
    {
        if (text[0] == '#')
            text.erase(0, 1);
        text.insert(0, "\n");
        saved.stamp = ToUtf8("[" + time + "]");
    }
    else
    {
        if (!text.empty() && text[0] == '_')
            text.erase(0, 1);
        // Of two leading blanks one is the joining blank's marker.
        if (text.length() >= 2 && text[0] == ' ' && text[1] == ' ')
            text.erase(0, 1);
        saved.stamp = ToUtf8("<" + time + ">");
    }
    saved.blankAfter = whiteAtEnd && !text.empty();
    saved.text = text;
    return true;
}

} // namespace

// ------------------------------------------------------------ file dialogs

wxString VersellaFrameCode::ChooseFile(const FileDialogRequest& request)
{
    if (m_fileChooser)
        return m_fileChooser(request);

    // GTK's dialog takes a folder and a bare name; a default name that is
    // a full path brings its own folder.
    wxString directory = request.directory;
    wxString defaultFile = request.defaultFile;
    const wxFileName defaultName(request.defaultFile);
    if (!request.defaultFile.empty() && defaultName.HasName() &&
        !defaultName.GetPath().empty())
    {
        directory = defaultName.GetPath();
        defaultFile = defaultName.GetFullName();
    }
    wxFileDialog dialog(this, request.message, directory, defaultFile,
                        request.wildcard, request.style, wxDefaultPosition,
                        wxDefaultSize, "filedlg");
    if (dialog.ShowModal() != wxID_OK)
        return wxString();
    return dialog.GetPath();
}

// -------------------------------------------------------- opening, closing

void VersellaFrameCode::OnOpen(wxCommandEvent& WXUNUSED(event))
{
    // The stop event that follows clears the playing state.
    m_mediaCtrl->Stop();
    ShowTable();
    const bool saved = QuerySave();
    // A save there does not start playback again.
    CancelResume();
    if (!saved)
        return;

    const wxString path = ChooseFile({ "Open file...", m_directory, wxString(),
                                       TRACK_WILDCARD_OPEN,
                                       wxFD_OPEN | wxFD_FILE_MUST_EXIST });
    if (path.empty())
        return;

    // The timer learns the new track's length while this stays -1.
    m_trackLength = -1;
    m_probeFailed = false;
    // The GStreamer player accepts any path, also a missing file or a
    // folder, and fails only later, silently, when it plays; a FIFO would
    // hang it. What cannot be read as a file is not handed to it.
    FILE* readable = OpenRegularFile(path, "rb");
    if (readable != nullptr)
        fclose(readable);
    if (readable == nullptr || !m_mediaCtrl->Load(path))
    {
        ShowError(this, "Failure to open the file for playback.");
        return;
    }
    m_volume = m_mediaCtrl->GetVolume();
    // In stopwatch mode the new track plays from its beginning, not from
    // where the last one was paused.
    ResetStopwatch();

    m_fileName = path;
    m_directory = wxPathOnly(path);
    LoadSyltIntoGrid();
    UpdateTitle();
    m_modified = false;
}

bool VersellaFrameCode::LoadSyltIntoGrid()
{
    EmptyTable();

    TrackReading track;
    track.stream = OpenRegularFile(m_fileName, "rb");
    if (track.stream == nullptr)
    {
        ShowError(this, TRACK_UNREADABLE);
        return false;
    }
    const bool tagRead = sylt_OpenTag(track.stream, &track.record) != 0;
    if (track.record.unsynchronised)
    {
        // Its frames cannot be walked: what they gave would not be the
        // track's lyrics.
        ShowNotice(this, UnsynchronisedTag(m_fileName,
                                           "its lyrics cannot be read or "
                                           "saved."));
    }
    else if (track.record.damaged)
    {
        // The save will refuse such a tag: the user hears of it now, not
        // after editing. Lyrics found before the damage still show (and
        // can be exported); "no SYLT frame" would not be the whole truth.
        if (tagRead && sylt_FindFrame(&track.record) &&
            sylt_ToLrc(&track.record, LRC_ROWS))
            FillGridFromLrc(track.record.lrc);
        ShowNotice(this, "ID3 tag of file \"" + m_fileName +
                             "\" is damaged; the lyrics cannot be saved "
                             "into it.");
    }
    else if (!tagRead)
        ShowNotice(this, NO_TAG);
    else if (!sylt_FindFrame(&track.record))
        ShowNotice(this, NO_SYLT_FRAME);
    else if (!sylt_ToLrc(&track.record, LRC_ROWS))
        ShowNotice(this, INVALID_SYLT_FRAME);
    else
        FillGridFromLrc(track.record.lrc);
    return true;
}

void VersellaFrameCode::FillGridFromLrc(const char* lrc)
{
    struct Row
    {
        wxString time;
        wxString text;
    };
    std::vector<Row> rows;

    const char* scan = lrc != nullptr ? lrc : "";
    // The first ']' at or after a position: remembered, since a '[' without
    // a ']' on its line looks through the rest of the text, and doing so
    // for every such line would take time in the square of the length.
    const char* nextClose = nullptr;
    bool closeLeft = true;
    for (;;)
    {
        // Control characters and blanks between rows; bytes from 128 up
        // belong to the text.
        while (static_cast<unsigned char>(*scan) >= 1 &&
               static_cast<unsigned char>(*scan) <= 32)
            ++scan;
        if (*scan == '\0')
            break;

        Row row;
        if (*scan == '[')
        {
            if (closeLeft && (nextClose == nullptr || nextClose <= scan))
            {
                nextClose = strchr(scan + 1, ']');
                closeLeft = nextClose != nullptr;
            }
            if (closeLeft)
            {
                row.time = FromUtf8OrLatin1(scan + 1, nextClose - scan - 1);
                scan = nextClose + 1;
            }
            else
                ++scan;  // a '[' that nothing closes is dropped
        }
        // Each cell is read as UTF-8 where it is valid UTF-8, else as
        // ISO-8859-1: an LRC file written in Latin-1 shows its lyrics
        // instead of empty cells that the next save would erase.
        const size_t length = strcspn(scan, "\n");
        row.text = FromUtf8OrLatin1(scan, length);
        rows.push_back(row);
        scan += length;
    }
    if (rows.empty())
        return;

    m_grid->BeginBatch();
    m_grid->InsertRows(0, static_cast<int>(rows.size()));
    for (size_t i = 0; i < rows.size(); ++i)
    {
        m_grid->SetCellValue(static_cast<int>(i), 0, rows[i].time);
        m_grid->SetCellValue(static_cast<int>(i), 1, rows[i].text);
    }
    m_grid->EndBatch();
}

bool VersellaFrameCode::QuerySave()
{
    CommitCellEdit();
    if (!m_modified)
        return true;
    const int answer = wxMessageBox(
        "The SYLT data was modified since it was last saved.\n"
        "Do you wish to save the track first?",
        "Unsaved changes", wxYES_NO | wxICON_QUESTION, this);
    // Only No goes on without the edits. Escape, or the box closed,
    // means "not now": the command ends as after a failed save, with the
    // track and the edits as they were.
    if (answer == wxNO)
        return true;
    if (answer != wxYES)
        return false;
    return SaveTrack(false);
}

void VersellaFrameCode::OnCloseTrack(wxCommandEvent& WXUNUSED(event))
{
    CommitCellEdit();
    ShowTable();
    m_playing = false;
    m_mediaCtrl->Stop();
    if (!QuerySave())
        return;

    m_mediaCtrl->Load(wxString());
    m_trackLength = 0;
    m_probeFailed = false;
    ResetStopwatch();
    m_fileName.clear();
    m_directory.clear();
    m_modified = false;
    UpdateTitle();
    EmptyTable();

    m_buttonPlay->Disable();
    m_buttonPause->Disable();
    m_slider->SetValue(0);
    m_slider->Disable();
    m_timeText->Disable();
    m_timeText->SetValue(wxString());
}

// ------------------------------------------------------------------ saving

void VersellaFrameCode::OnSave(wxCommandEvent& WXUNUSED(event))
{
    CommitCellEdit();
    if (RequireTrack())
        SaveTrack(false);
}

void VersellaFrameCode::OnSaveAs(wxCommandEvent& WXUNUSED(event))
{
    CommitCellEdit();
    if (RequireTrack())
        SaveTrack(true);
}

bool VersellaFrameCode::TableToLrc(int& emptyStamps)
{
    emptyStamps = 0;
    // Every row is first put into its written form, its stamp checked in
    // table order; the text follows once it is known which rows keep a
    // blank at their end.
    std::vector<SavedRow> rows;
    const int rowCount = m_grid->GetNumberRows();
    rows.reserve(rowCount);
    for (int row = 0; row < rowCount; ++row)
    {
        SavedRow saved;
        if (!SavedRowOf(m_grid->GetCellValue(row, 0),
                        m_grid->GetCellValue(row, 1), saved))
            continue;
        if (saved.stamp.length() == 2)
            ++emptyStamps;
        else if (!sylt_ParseTime(saved.stamp.c_str(), nullptr))
        {
            ShowError(this,
                      "The time-stamp " + FromUtf8(saved.stamp.data(), saved.stamp.size()) +
                          " is invalid.\nPlease use the format mm:ss.dd where "
                          "\"mm\" is the number of minutes, \"ss\" the number "
                          "of seconds and \"dd\" the hundreths of a second.");
            return false;
        }
        rows.push_back(saved);
    }

    for (size_t i = 0; i < rows.size(); ++i)
    {
        SavedRow& saved = rows[i];
        // Other taggers end a word's syllable with the blank before the
        // next word, and the preview reads a text's white space at its end
        // so: such a text keeps one blank when the next row with text
        // continues its line and brings no blank of its own. (Each look
        // ahead passes only rows without text up to the next row with
        // text, so the whole walk stays linear.)
        if (saved.blankAfter)
        {
            size_t next = i + 1;
            while (next < rows.size() && rows[next].text.empty())
                ++next;
            if (next < rows.size() && !rows[next].startsLine &&
                rows[next].text[0] != ' ')
                saved.text += ' ';
        }
        // A text with a piece missing must never be encoded and saved.
        if (!txtbuf_Add(saved.stamp.c_str()) ||
            !txtbuf_Add(ToUtf8(saved.text).c_str()))
        {
            ShowError(this, NO_MEMORY);
            return false;
        }
    }
    return true;
}

bool VersellaFrameCode::SaveTrack(bool saveAs)
{
    m_grid->HideCellEditControl();
    // The tag and the audio always come from the file that was open.
    const wxString startingName = m_fileName;

    if (m_fileName.empty() || saveAs)
    {
        const wxString path =
            ChooseFile({ "Save file...", m_directory, m_fileName,
                         TRACK_WILDCARD_SAVE,
                         wxFD_SAVE | wxFD_OVERWRITE_PROMPT });
        if (path.empty())
            return false;
        // The new name holds a copy of the track from now on, also when a
        // later step fails; with no track open there is nothing to copy.
        // Without the copy the window stays on the open track, and the
        // edits wait for another place.
        if (!startingName.empty() && !CopyTrack(startingName, path))
        {
            ShowError(this, "Failed to copy the file \"" + startingName +
                                "\" to \"" + path + "\".");
            return false;
        }
        m_fileName = path;
        m_directory = wxPathOnly(path);
        UpdateTitle();
    }

    TextBufferInUse textBuffer;
    int emptyStamps = 0;
    if (!TableToLrc(emptyStamps))
        return false;

    TrackReading track;
    track.stream = OpenRegularFile(startingName, "rb");
    if (track.stream == nullptr)
    {
        ShowError(this, "Failed to open file \"" + startingName + "\".");
        return false;
    }
    // A track without a tag, or with one that cannot be read, gets a new
    // tag. A tag whose frames cannot be walked to its end would lose what
    // lies behind the break: it is left alone.
    sylt_OpenTag(track.stream, &track.record);
    if (track.record.unsynchronised)
    {
        ShowError(this, UnsynchronisedTag(startingName,
                                          "the file was not changed."));
        return false;
    }
    if (track.record.damaged)
    {
        ShowError(this, "ID3 tag of file \"" + startingName +
                            "\" is damaged; the file was not changed.");
        return false;
    }

    const char* built = txtbuf_Get();
    const size_t builtLength = built != nullptr ? strlen(built) : 0;
    track.record.lrc = static_cast<char*>(malloc(builtLength + 1));
    if (track.record.lrc == nullptr)
    {
        ShowError(this, NO_MEMORY);
        return false;
    }
    memcpy(track.record.lrc, built != nullptr ? built : "", builtLength + 1);
    txtbuf_Free();

    // An empty table leaves the track without a SYLT frame.
    if (builtLength > 0 && !sylt_FromLrc(&track.record))
    {
        ShowError(this, "Error converting the data to a SYLT frame");
        return false;
    }
    const bool hasFrame =
        track.record.sylt != nullptr && track.record.syltsize > 0;

    // The player lets go of the track while it is rewritten, and takes the
    // file under the name back afterwards, whatever happened; playback goes
    // on from where it was.
    HoldPlayback();
    m_mediaCtrl->Load(wxString());

    FileReplacement replacement;
    if (!replacement.begin(ToUtf8(m_fileName), TempNameWithExtension("mp$")))
    {
        const char* reason = strerror(errno);
        if (replacement.readOnly())
            ShowError(this, "File \"" + m_fileName +
                                "\" is read-only; the file was not changed.");
        else if (replacement.refusedFile())
            ShowError(this, "File \"" + m_fileName + "\" cannot be replaced (" +
                                FromUtf8OrLatin1(reason, strlen(reason)) +
                                "); the file was not changed.");
        else
            ShowError(this, "Failed to create temporary file \"" +
                                NameForMessage(replacement.tempName()) + "\".");
        ResumePlayback(m_mediaCtrl->Load(m_fileName));
        return false;
    }
    FILE* output = replacement.stream();
    const bool written = sylt_CopyTag(output, &track.record) &&
                         (!hasFrame || sylt_WriteFrame(output, &track.record)) &&
                         sylt_CopyAudio(output, &track.record) &&
                         fflush(output) == 0;
    // Every later reader must find the lyrics just written.
    const bool readsBack =
        written && sylt_VerifyTrack(output, &track.record) != 0;
    track.Release();

    const std::string tempName = replacement.tempName();
    FileReplacement::Result result = FileReplacement::WRITE_FAILED;
    if (readsBack)
        result = replacement.commit();
    else
        replacement.abandon();
    if (result != FileReplacement::REPLACED)
    {
        if (written && !readsBack)
            ShowError(this, "ID3 tag of file \"" + startingName +
                                "\" would not read back as written; the "
                                "file was not changed.");
        else if (result == FileReplacement::RENAME_FAILED)
            ShowError(this, "Failed to replace file \"" + m_fileName + "\".");
        else
            ShowError(this, "Failed to write temporary file \"" +
                                NameForMessage(tempName) + "\".");
        ResumePlayback(m_mediaCtrl->Load(m_fileName));
        return false;
    }

    ResumePlayback(m_mediaCtrl->Load(m_fileName));
    if (emptyStamps > 0)
        wxMessageBox("There are empty time-stamps in the table.\n"
                     "Although the SYLT frame was saved, it is non-conforming.",
                     "Error", wxOK | wxICON_INFORMATION, this);
    m_modified = false;
    return true;
}

// ---------------------------------------------------------- import, export

namespace
{

// The open track's path with the extension "lrc": what both LRC dialogs
// propose.
wxString LrcNameFor(const wxString& trackName)
{
    wxFileName name(trackName, wxPATH_NATIVE);
    name.SetExt("lrc");
    return name.GetFullPath();
}

} // namespace

void VersellaFrameCode::OnImport(wxCommandEvent& WXUNUSED(event))
{
    ShowTable();
    if (!RequireTrack())
        return;
    CommitCellEdit();

    const wxString path = ChooseFile({ "Import file...", m_directory,
                                       LrcNameFor(m_fileName), LRC_WILDCARD,
                                       wxFD_OPEN | wxFD_FILE_MUST_EXIST });
    if (path.empty())
        return;

    const wxString cannotRead = "Error opening LRC file \"" + path + "\".";
    FILE* lrcFile = OpenRegularFile(path, "r");
    if (lrcFile == nullptr)
    {
        ShowError(this, cannotRead);
        return;
    }
    // Only the lyrics reach the table; the tag lines are read and dropped.
    TrackReading lrc;
    lrc.stream = lrcFile;
    if (!sylt_ReadLrc(lrc.stream, &lrc.record, 1))
    {
        lrc.Release();
        ShowError(this, "Invalid LRC file, or insufficient memory");
        return;
    }
    // A read error ends the reading as the end of the file would: what
    // was read is not the file's lyrics.
    if (ferror(lrc.stream))
    {
        lrc.Release();
        ShowError(this, cannotRead);
        return;
    }
    fclose(lrc.stream);
    lrc.stream = nullptr;

    EmptyTable();
    FillGridFromLrc(lrc.record.lrc);
    lrc.Release();
    m_modified = true;
}

void VersellaFrameCode::OnExport(wxCommandEvent& WXUNUSED(event))
{
    CommitCellEdit();
    ShowTable();
    if (!RequireTrack())
        return;
    if (m_modified &&
        !AskYesNo(this,
                  "The SYLT data was modified since it was last saved.\n"
                  "If you continue, these changes will not be exported.\n"
                  "Continue?",
                  "Unsaved changes"))
        return;

    const wxString path = ChooseFile({ "Export file...", m_directory,
                                       LrcNameFor(m_fileName), LRC_WILDCARD,
                                       wxFD_SAVE | wxFD_OVERWRITE_PROMPT });
    if (path.empty())
        return;

    // The stored frame is exported, not the table.
    TrackReading track;
    track.stream = OpenRegularFile(m_fileName, "rb");
    if (track.stream == nullptr)
    {
        ShowError(this, TRACK_UNREADABLE);
        return;
    }
    if (!sylt_OpenTag(track.stream, &track.record))
    {
        ShowError(this, NO_TAG);
        return;
    }
    if (track.record.unsynchronised)
    {
        ShowError(this, UnsynchronisedTag(m_fileName,
                                          "its lyrics cannot be read."));
        return;
    }
    if (!sylt_FindFrame(&track.record))
    {
        ShowError(this, NO_SYLT_FRAME);
        return;
    }
    if (!sylt_ToLrc(&track.record, LRC_FILE))
    {
        ShowError(this, INVALID_SYLT_FRAME);
        return;
    }

    // The file dialog lets any file be chosen, the track itself included
    // (under another spelling or through a link as well): writing the LRC
    // text there would destroy the track.
    if (names_same_file(ToUtf8(path), track.stream))
    {
        ShowError(this, "Output file \"" + path + "\" is the MP3 track itself.");
        return;
    }

    // An existing LRC file is replaced only by a complete new one.
    const wxString cannotWrite = "Error creating output file \"" + path + "\".";
    FileReplacement replacement;
    if (!replacement.begin(ToUtf8(path), TempNameWithExtension("lr$")))
    {
        ShowError(this, cannotWrite);
        return;
    }
    sylt_WriteLrc(replacement.stream(), &track.record);
    track.Release();
    if (replacement.commit() != FileReplacement::REPLACED)
        ShowError(this, cannotWrite);
}

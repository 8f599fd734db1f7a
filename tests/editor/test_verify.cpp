/*
 * test_verify.cpp - Edit > Verify SYLT table: the four checks with the
 * cell they point at, and the lyrics preview of a table that passes.
 */
#include "TableTestSupport.h"

#include <wx/gdicmn.h>
#include <wx/grid.h>
#include <wx/uiaction.h>

#include <algorithm>

namespace
{

const TableRow Empty = { "", "" };

const char* const InvalidStampMessageEnd =
    " is invalid.\nPlease use the format mm:ss.dd where \"mm\" is the number "
    "of minutes, \"ss\" the number of seconds and \"dd\" the hundreths of a "
    "second.";

} // namespace

class Verification : public EditorTest
{
protected:
    wxGrid* Grid() { return EditorTestAccess::Grid(*Frame()); }

    // Verifies a table that must fail; gives what the error box said.
    MessageBoxSeen VerifyFailing()
    {
        MessageBoxSeen seen;
        wxTEST_DIALOG(ChooseMenuItem(Frame(), ID_VERIFY),
                      MessageBoxAnswer(wxID_OK, &seen));
        EXPECT_TRUE(seen.shown);
        return seen;
    }

    // Verifies a table that must pass; gives what the preview showed.
    PreviewSeen VerifyPassing(const wxSize& resizeTo = wxDefaultSize)
    {
        PreviewSeen seen;
        wxTEST_DIALOG(ChooseMenuItem(Frame(), ID_VERIFY),
                      PreviewAnswer(&seen, wxID_OK, resizeTo));
        EXPECT_TRUE(seen.shown);
        return seen;
    }
};

TEST_F(Verification, TheFirstFailingRowIsPointedAtAndExplained)
{
    VersellaFrameCode* frame = StartWithoutTips();
    ASSERT_NE(frame, nullptr);
    const struct
    {
        const char* what;
        TableRows rows;
        int row, col;
        std::string message;
    } cases[] = {
        { "a time without text",
          { { "00:01.00", "a" }, { " 00:02.00 ", "  \t" }, Empty },
          1, 1,
          "No text/lyrics for time-stamp [00:02.00].\n. Remove row or enter text." },
        { "a text without time",
          { { "00:01.00", "a" }, Empty, { "  ", " b  " }, Empty },
          2, 0,
          "No time-stamp for the row with lyrics \" b\"\n. Remove row or enter a time-stamp." },
        { "an invalid stamp",
          { { "00:01.00", "a" }, { " 0:60 ", "b" } },
          1, 0,
          std::string("The time-stamp [0:60]") + InvalidStampMessageEnd },
        { "a stamp with a blank inside its brackets",
          { { "00:01.00 x", "a" } },
          0, 0,
          std::string("The time-stamp [00:01.00 x]") + InvalidStampMessageEnd },
        { "the same stamp twice",
          { { "00:01.00", "a" }, { "00:02.00", "b" }, { "0:2", "c" }, Empty },
          2, 0,
          "The time-stamps are not in sorted order.\n" },
        { "a stamp below the one before",
          { { "00:05.00", "a" }, Empty, { "00:04.99", "b" } },
          2, 0,
          "The time-stamps are not in sorted order.\n" },
        { "a negative first stamp",
          { { "00:-1.00", "a" } },
          0, 0,
          std::string("The time-stamp [00:-1.00]") + InvalidStampMessageEnd },
        { "a negative stamp after a valid one",
          { { "00:01.00", "a" }, { "00:-5.00", "b" } },
          1, 0,
          std::string("The time-stamp [00:-5.00]") + InvalidStampMessageEnd },
        { "several problems: only the first counts",
          { { "00:02.00", "a" }, { "00:01.00", "b" }, { "", "c" }, { "x", "" } },
          1, 0,
          "The time-stamps are not in sorted order.\n" },
        { "the checks of one row in their order",
          { { "junk", "" } },
          0, 1,
          "No text/lyrics for time-stamp [junk].\n. Remove row or enter text." },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        SetTable(Grid(), c.rows);
        Grid()->SetGridCursor(0, 1);
        const MessageBoxSeen seen = VerifyFailing();
        EXPECT_EQ(seen.message.utf8_string(), c.message);
        EXPECT_EQ(seen.caption, "Error");
        EXPECT_TRUE(seen.style & wxOK);
        EXPECT_TRUE(seen.style & wxICON_ERROR);
        EXPECT_EQ(seen.parent, frame);
        EXPECT_EQ(Grid()->GetGridCursorRow(), c.row);
        EXPECT_EQ(Grid()->GetGridCursorCol(), c.col);
        // Verification changes nothing.
        EXPECT_EQ(TableOf(Grid()), c.rows);
        EXPECT_FALSE(EditorTestAccess::Modified(*frame));
    }
}

// The failing row is scrolled into view in a long table.
TEST_F(Verification, TheFailingRowIsScrolledIntoView)
{
    ASSERT_NE(StartWithoutTips("[Position]\nframe=600 400\n"), nullptr);
    TableRows rows;
    for (int i = 0; i < 300; ++i)
    {
        wxString time;
        time.Printf("%02d:%02d.00", i / 60, i % 60);
        rows.push_back({ time.utf8_string(), "row" });
    }
    rows[250].first = "bad";
    SetTable(Grid(), rows);
    Grid()->MakeCellVisible(0, 0);
    ASSERT_TRUE(Grid()->IsVisible(0, 0));

    VerifyFailing();
    EXPECT_EQ(Grid()->GetGridCursorRow(), 250);
    EXPECT_TRUE(Grid()->IsVisible(250, 0));
    EXPECT_FALSE(Grid()->IsVisible(0, 0));
}

// The table draws its cursor only while it has the keyboard: a failure
// gives it the keyboard, wherever it was, so that the failing cell is seen
// marked.
TEST_F(Verification, AFailureGivesTheTableTheKeyboard)
{
    VersellaFrameCode* frame = StartWithoutTips();
    ASSERT_NE(frame, nullptr);
    // The keyboard in the position box (there is no window manager: the
    // window under the pointer has it).
    wxTextCtrl* timeBox = EditorTestAccess::TimeBox(*frame);
    timeBox->Enable();
    wxUIActionSimulator().MouseMove(timeBox->GetScreenPosition() + wxPoint(5, 5));
    timeBox->SetFocus();
    ASSERT_TRUE(RunUntil([&] { return wxWindow::FindFocus() == timeBox; }));
    ASSERT_FALSE(Grid()->HasFocus());

    SetTable(Grid(), { { "00:02.00", "a" }, { "00:01.00", "b" }, Empty });
    VerifyFailing();
    EXPECT_EQ(Grid()->GetGridCursorRow(), 1);
    EXPECT_EQ(Grid()->GetGridCursorCol(), 0);
    EXPECT_TRUE(RunUntil([&] { return Grid()->HasFocus(); }));
}

TEST_F(Verification, APassingTableIsPreviewedAsLyricLines)
{
    VersellaFrameCode* frame = StartWithoutTips();
    ASSERT_NE(frame, nullptr);
    using Lines = std::vector<std::string>;
    const struct
    {
        const char* what;
        TableRows rows;
        Lines lines;
    } cases[] = {
        { "one empty row", { Empty }, {} },
        { "only empty rows", { Empty, { " ", "\t" }, Empty }, {} },
        { "syllables joined into lines",
          { { "00:01.00", "Hel" }, { "00:01.50", "_lo" }, { "00:02.00", " world" },
            { "00:03.00", "Next" }, Empty },
          { "Hello world", "Next" } },
        { "empty rows between filled ones",
          { Empty, { "00:01.00", "One" }, Empty, Empty, { "00:02.00", "Two" }, Empty },
          { "One", "Two" } },
        { "a first row that continues a line",
          { { "00:01.00", "  lo" }, { "00:02.00", "-ver" }, { "00:03.00", "Next" } },
          { " lo-ver", "Next" } },
        { "a hyphen continuing a line",
          { { "00:01.00", "Hel" }, { "00:02.00", "-lo" } },
          { "Hel-lo" } },
        { "a hash starting a line with a marker character",
          { { "00:01.00", "Sing" }, { "00:02.00", "#-ing" }, { "00:03.00", "# x" } },
          { "Sing", "-ing", " x" } },
        { "a line start that adds nothing is not listed",
          { { "00:01.00", "#" }, { "00:02.00", "A" }, { "00:03.00", "#" },
            { "00:04.00", "_b" } },
          { "A", "b" } },
        { "a blank at a syllable's end, as other taggers write it",
          { { "00:01.00", "Hel" }, { "00:01.50", "_lo " }, { "00:02.00", "_world" },
            { "00:03.00", "Next" } },
          { "Hello world", "Next" } },
        { "a blank at a syllable's end, and one at the next one's start",
          { { "00:01.00", "Hel" }, { "00:01.50", "_lo  " }, { "00:02.00", "   world" } },
          { "Hello world" } },
        { "white space at the end one blank, stamps trimmed",
          { { " 00:01.00\t", "Word  " }, { "0:1.5", "_more \r\n" } },
          { "Word more " } },
        { "text from beyond ASCII",
          { { "00:01.00", "Gr\xC3\xBC\xC3\x9F" }, { "00:02.00", "_e" } },
          { "Gr\xC3\xBC\xC3\x9F" "e" } },
        { "a line made of a continuation only",
          { { "00:01.00", "_" }, { "00:02.00", "x" } },
          { "x" } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        SetTable(Grid(), c.rows);
        const PreviewSeen seen = VerifyPassing();
        EXPECT_EQ(seen.lines, c.lines);
        EXPECT_EQ(TableOf(Grid()), c.rows);
        EXPECT_FALSE(EditorTestAccess::Modified(*frame));
    }
}

TEST_F(Verification, PreviewDialog)
{
    VersellaFrameCode* frame = StartWithoutTips();
    ASSERT_NE(frame, nullptr);
    SetTable(Grid(), { { "00:01.00", "La" }, Empty });

    const PreviewSeen seen = VerifyPassing();
    EXPECT_EQ(seen.message, "Verification completed successfully. No errors were found.");
    EXPECT_EQ(seen.caption, "Lyrics preview");
    EXPECT_EQ(seen.lines, std::vector<std::string>({ "La" }));
    EXPECT_TRUE(seen.resizable);
    EXPECT_TRUE(seen.hasOk);
    EXPECT_TRUE(seen.hasCancel);
    EXPECT_EQ(seen.parent, frame);
    // The default size of the settings, as far as the dialog's smallest
    // size allows.
    EXPECT_EQ(seen.size, wxSize(wxMax(320, seen.minSize.x), 240));
}

// The preview opens at the size it had last time, and the size it is
// closed with goes into the settings file when the editor closes.
TEST_F(Verification, PreviewSizeIsKeptInTheSettings)
{
    ASSERT_NE(StartWithoutTips("[Position]\npreview=600 300\n"), nullptr);
    SetTable(Grid(), { { "00:01.00", "La" } });

    PreviewSeen seen = VerifyPassing(wxSize(520, 360));
    EXPECT_EQ(seen.size, wxSize(600, 300));
    EXPECT_EQ(g_app->m_previewSize, wxSize(520, 360));

    // Closed with Cancel: its size is kept too.
    PreviewSeen again;
    wxTEST_DIALOG(ChooseMenuItem(Frame(), ID_VERIFY),
                  PreviewAnswer(&again, wxID_CANCEL, wxSize(500, 380)));
    EXPECT_EQ(again.size, wxSize(520, 360));
    EXPECT_EQ(g_app->m_previewSize, wxSize(500, 380));

    CloseEditor();
    EXPECT_EQ(ReadSettings()["Position/preview"], "500 380");
}

// A stored size below the preview's smallest (the dialog's own minimum,
// and never below the default 320 x 240, where GTK can lay out a short
// list) is raised to it, dimension by dimension; GTK then shows the
// dialog without a complaint.
TEST_F(Verification, PreviewSizeBelowItsSmallestIsRaised)
{
    ASSERT_NE(StartWithoutTips(), nullptr);
    const TableRows oneLine = { { "00:01.00", "La" } };
    TableRows manyLines;
    for (int i = 0; i < 12; ++i)
        manyLines.push_back({ "00:0" + std::to_string(i / 10) + "." +
                                  std::to_string(i % 10) + "0",
                              "Line" });
    const struct
    {
        const char* what;
        const TableRows& rows;
        wxSize stored;
    } cases[] = {
        { "a few pixels high", oneLine, wxSize(320, 10) },
        { "a few pixels wide", oneLine, wxSize(10, 600) },
        { "a text without numbers", oneLine, wxSize(0, 0) },
        { "negative", oneLine, wxSize(-5, -7) },
        { "the default size for a long list", manyLines, wxSize(320, 240) },
        { "large enough", oneLine, wxSize(700, 500) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        SetTable(Grid(), c.rows);
        g_app->m_previewSize = c.stored;
        PreviewSeen seen;
        testing::internal::CaptureStderr();
        wxTEST_DIALOG(ChooseMenuItem(Frame(), ID_VERIFY),
                      PreviewAnswer(&seen, wxID_OK, wxDefaultSize, true));
        const std::string warnings = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(seen.shown);
        EXPECT_EQ(warnings.find("CRITICAL"), std::string::npos) << warnings;

        EXPECT_GE(seen.minSize.x, 320);
        EXPECT_GE(seen.minSize.y, 240);
        EXPECT_EQ(seen.size, wxSize(std::max(c.stored.x, seen.minSize.x),
                                    std::max(c.stored.y, seen.minSize.y)));
        EXPECT_EQ(g_app->m_previewSize, seen.size);
    }
}

// A size stored on a larger screen is cut to the work area, dimension by
// dimension, and the cut size is what the settings keep.
TEST_F(Verification, PreviewSizeAboveTheWorkAreaIsCutToIt)
{
    ASSERT_NE(StartWithoutTips(), nullptr);
    SetTable(Grid(), { { "00:01.00", "La" } });
    const wxRect workArea = wxGetClientDisplayRect();
    ASSERT_GT(workArea.width, 700);
    ASSERT_GT(workArea.height, 500);
    const struct
    {
        wxSize stored, shown;
    } cases[] = {
        { wxSize(5000, 4000), workArea.GetSize() },
        { wxSize(99999, 99999), workArea.GetSize() },
        { wxSize(5000, 500), wxSize(workArea.width, 500) },
        { wxSize(700, 4000), wxSize(700, workArea.height) },
        { workArea.GetSize(), workArea.GetSize() },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.stored.x) + " x " + std::to_string(c.stored.y));
        g_app->m_previewSize = c.stored;
        EXPECT_EQ(VerifyPassing().size, c.shown);
        EXPECT_EQ(g_app->m_previewSize, c.shown);
    }
}

// The preview of a stored 5000 x 4000, shown for real: it lies inside the
// work area with its buttons in reach, and the size shown is stored.
TEST_F(Verification, PreviewStoredLargerThanTheScreenOpensWithinIt)
{
    ASSERT_NE(StartWithoutTips("[Position]\npreview=5000 4000\n"), nullptr);
    SetTable(Grid(), { { "00:01.00", "La" }, { "00:02.00", "Lu" } });
    const wxRect workArea = wxGetClientDisplayRect();

    PreviewSeen seen;
    wxTEST_DIALOG(ChooseMenuItem(Frame(), ID_VERIFY),
                  PreviewAnswer(&seen, wxID_OK, wxDefaultSize, true));
    ASSERT_TRUE(seen.shown);
    EXPECT_EQ(seen.lines, std::vector<std::string>({ "La", "Lu" }));
    EXPECT_EQ(seen.size, workArea.GetSize());
    EXPECT_TRUE(workArea.Contains(seen.screenRect))
        << seen.screenRect.x << ", " << seen.screenRect.y << ", "
        << seen.screenRect.width << " x " << seen.screenRect.height;
    ASSERT_EQ(seen.buttonRects.size(), 2u);
    for (const wxRect& button : seen.buttonRects)
    {
        EXPECT_FALSE(button.IsEmpty());
        EXPECT_TRUE(workArea.Contains(button))
            << button.x << ", " << button.y << " below or right of the work area";
    }

    CloseEditor();
    EXPECT_EQ(ReadSettings()["Position/preview"],
              std::to_string(workArea.width) + " " + std::to_string(workArea.height));
}

// A stored width or height of -1 gives the dialog's own best size in that
// dimension.
TEST_F(Verification, PreviewSizeMinusOneTakesTheBestSize)
{
    ASSERT_NE(StartWithoutTips("[Position]\npreview=-1 -1\n"), nullptr);
    SetTable(Grid(), { { "00:01.00", "La" } });
    const wxSize best = VerifyPassing().size;
    EXPECT_GT(best.x, 0);
    EXPECT_GT(best.y, 0);
    EXPECT_EQ(g_app->m_previewSize, best);

    const struct
    {
        wxSize stored, shown;
    } cases[] = {
        { wxSize(-1, 500), wxSize(best.x, 500) },
        { wxSize(700, -1), wxSize(700, best.y) },
    };
    for (const auto& c : cases)
    {
        g_app->m_previewSize = c.stored;
        EXPECT_EQ(VerifyPassing().size, c.shown);
    }
}

// Verification first takes a pending cell edit into the table.
TEST_F(Verification, CommitsThePendingEdit)
{
    VersellaFrameCode* frame = StartWithoutTips();
    ASSERT_NE(frame, nullptr);
    EditorTestAccess::FileName(*frame) = Home() + "/song.mp3";
    SetTable(Grid(), { { "00:01.00", "a" }, { "00:02.00", "b" } });
    StartTypingIntoCell(Grid(), 1, 0, "00:00.50");

    const MessageBoxSeen seen = VerifyFailing();
    EXPECT_EQ(seen.message, "The time-stamps are not in sorted order.\n");
    EXPECT_FALSE(Grid()->IsCellEditControlShown());
    // The committed edit changed the last row: the table grew and was
    // marked modified, as for any cell change.
    EXPECT_EQ(TableOf(Grid()),
              TableRows({ { "00:01.00", "a" }, { "00:00.50", "b" }, Empty }));
    EXPECT_TRUE(EditorTestAccess::Modified(*frame));
}

// The table comes back in place of the lyrics view; no track is needed.
TEST_F(Verification, ShowsTheTableInPlaceOfTheLyricsView)
{
    VersellaFrameCode* frame = StartWithoutTips();
    ASSERT_NE(frame, nullptr);
    SetTable(Grid(), { { "00:01.00", "a" } });
    const wxSize tableSize = Grid()->GetSize();
    Grid()->Hide();
    EditorTestAccess::LyricsView(*frame)->Show();
    frame->Layout();

    const PreviewSeen seen = VerifyPassing();
    EXPECT_EQ(seen.lines, std::vector<std::string>({ "a" }));
    EXPECT_TRUE(Grid()->IsShown());
    EXPECT_FALSE(EditorTestAccess::LyricsView(*frame)->IsShown());
    EXPECT_EQ(Grid()->GetSize(), tableSize);
}

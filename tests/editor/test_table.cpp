/*
 * test_table.cpp - editing the lyrics table: the empty row kept at the
 * end, the pop-up menu and its row commands, offsets added to the stamps,
 * and clearing the whole table.
 */
#include "TableTestSupport.h"

#include "sylt.h"

#include <wx/grid.h>
#include <wx/mediactrl.h>

#include <climits>

namespace
{

const TableRow Empty = { "", "" };

} // namespace

class TableEditing : public EditorTest
{
protected:
    // The editor with a track open, as far as the table is concerned.
    VersellaFrameCode* StartWithTrack()
    {
        VersellaFrameCode* frame = StartWithoutTips();
        if (frame)
            EditorTestAccess::FileName(*frame) = Home() + "/song.mp3";
        return frame;
    }

    wxGrid* Grid() { return EditorTestAccess::Grid(*Frame()); }
    bool Modified() { return EditorTestAccess::Modified(*Frame()); }

    // Chooses a pop-up item on a row; no dialog may appear.
    void PopUp(int row, int choice, PopupSeen* seen = nullptr)
    {
        EditorDialogHook noDialog(__FILE__, __LINE__);
        RightClickAndChoose(Frame(), Grid(), row, choice, seen);
        noDialog.CheckUnmetExpectations();
    }

    // Adds an offset from a row on, typed into the offset dialog.
    void AddOffset(int row, const wxString& entry)
    {
        wxTEST_DIALOG(RightClickAndChoose(Frame(), Grid(), row, ID_ADDOFFSET),
                      TextEntryAnswer(entry));
    }
};

TEST_F(TableEditing, PopUpMenuOffersTheRowCommands)
{
    ASSERT_NE(StartWithTrack(), nullptr);
    SetTable(Grid(), { { "00:01.00", "a" }, { "00:02.00", "b" }, Empty });

    PopupSeen seen;
    PopUp(1, wxID_NONE, &seen);
    ASSERT_TRUE(seen.shown);
    ASSERT_EQ(seen.items.size(), 5u);
    const PopupItemSeen expected[] = {
        { ID_INSERTROW, "Insert row (above this row)",
          "Insert a row above this row", true },
        { ID_DELETEROW, "Delete row", "Delete this row", true },
        { wxID_SEPARATOR, "", "", true },
        { ID_CLEARSTAMPS, "Clear time-stamps to end of table",
          "Delete all time-stamps starting with this row", true },
        { ID_ADDOFFSET, "Add an offset to next time-stamps",
          "Add an offset to all time-stamps starting with this row", true },
    };
    for (size_t i = 0; i < seen.items.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(seen.items[i].id, expected[i].id);
        if (expected[i].id == wxID_SEPARATOR)
            continue;
        EXPECT_EQ(seen.items[i].label, expected[i].label);
        EXPECT_EQ(seen.items[i].help, expected[i].help);
        EXPECT_TRUE(seen.items[i].enabled);
    }
    EXPECT_EQ(EditorTestAccess::PopupRow(*Frame()), 1);

    // Closing the menu without a choice changes nothing.
    EXPECT_EQ(TableOf(Grid()),
              TableRows({ { "00:01.00", "a" }, { "00:02.00", "b" }, Empty }));
    EXPECT_FALSE(Modified());
}

TEST_F(TableEditing, DeleteRowIsOfferedOnEveryRowButTheLast)
{
    ASSERT_NE(StartWithTrack(), nullptr);
    SetTable(Grid(), { { "00:01.00", "a" }, { "00:02.00", "b" }, Empty });
    for (int row = 0; row < 3; ++row)
    {
        SCOPED_TRACE(row);
        PopupSeen seen;
        PopUp(row, wxID_NONE, &seen);
        ASSERT_EQ(seen.items.size(), 5u);
        EXPECT_EQ(seen.items[1].id, ID_DELETEROW);
        EXPECT_EQ(seen.items[1].enabled, row < 2);
        EXPECT_TRUE(seen.items[0].enabled);
        EXPECT_EQ(EditorTestAccess::PopupRow(*Frame()), row);
    }
}

// The table's own cell editor, closed with Enter: a change in the last row
// appends an empty row, a change anywhere else does not, and the change
// goes on to whoever else listens.
TEST_F(TableEditing, ChangingTheLastRowAppendsAnEmptyRow)
{
    ASSERT_NE(StartWithTrack(), nullptr);
    int passedOn = 0;
    Frame()->Bind(wxEVT_GRID_CELL_CHANGED, [&](wxGridEvent&) { ++passedOn; });

    struct Step
    {
        int row, col;
        const char* typed;
        int rowsAfter;
        bool changed;  // the value differs from the cell's
    };
    const Step steps[] = {
        { 0, 1, "Hello", 2, true },       // the only row is the last
        { 0, 0, "00:01.00", 2, true },    // no longer the last
        { 1, 0, "00:02.00", 3, true },    // a time in the last row
        { 2, 1, "", 3, false },           // nothing changed: no event
        { 1, 1, "world", 3, true },
        { 2, 1, "x", 4, true },
        { 3, 0, "00:03.00", 5, true },
        { 3, 0, "", 5, true },            // emptying a cell of row 3
        { 4, 1, "y", 6, true },
        { 5, 1, "z", 7, true },
    };
    int changes = 0;
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.typed);
        EditorTestAccess::SetModified(*Frame(), false);
        TypeIntoCell(Grid(), step.row, step.col, step.typed);
        EXPECT_EQ(Grid()->GetNumberRows(), step.rowsAfter);
        EXPECT_EQ(Grid()->GetCellValue(step.row, step.col), step.typed);
        EXPECT_EQ(Modified(), step.changed);
        changes += step.changed;
        EXPECT_EQ(passedOn, changes);
        // The appended row is empty.
        EXPECT_EQ(TableOf(Grid()).back(), Empty);
    }

    // Emptying the last row's only filled cell still counts as a change of
    // the last row.
    SetTable(Grid(), { { "00:01.00", "a" }, { "", "b" } });
    TypeIntoCell(Grid(), 1, 1, "");
    EXPECT_EQ(TableOf(Grid()),
              TableRows({ { "00:01.00", "a" }, Empty, Empty }));
    EXPECT_FALSE(EditorTestAccess::InsertingRow(*Frame()));
}

// While the program appends a row itself, a cell change appends none.
TEST_F(TableEditing, NoRowIsAppendedWhileTheProgramAppendsOne)
{
    ASSERT_NE(StartWithTrack(), nullptr);
    EditorTestAccess::SetInsertingRow(*Frame(), true);
    TypeIntoCell(Grid(), 0, 1, "Hello");
    EXPECT_EQ(Grid()->GetNumberRows(), 1);
    EXPECT_TRUE(Modified());
    EditorTestAccess::SetInsertingRow(*Frame(), false);
}

TEST_F(TableEditing, WithoutATrackACellChangeOnlyKeepsItsValue)
{
    VersellaFrameCode* frame = StartWithoutTips();
    ASSERT_NE(frame, nullptr);
    int passedOn = 0;
    frame->Bind(wxEVT_GRID_CELL_CHANGED, [&](wxGridEvent&) { ++passedOn; });

    MessageBoxSeen seen;
    wxTEST_DIALOG(TypeIntoCell(Grid(), 0, 1, "Hello"),
                  MessageBoxAnswer(wxID_OK, &seen));
    ASSERT_TRUE(seen.shown);
    EXPECT_EQ(seen.caption, "Cannot complete this operation");
    EXPECT_EQ(TableOf(Grid()), TableRows({ { "", "Hello" } }));
    EXPECT_FALSE(Modified());
    EXPECT_EQ(passedOn, 0);
}

// Without a track the pop-up menu still opens, but each of its commands
// only says that a track is needed.
TEST_F(TableEditing, WithoutATrackThePopUpCommandsChangeNothing)
{
    ASSERT_NE(StartWithoutTips(), nullptr);
    const TableRows rows = { { "00:01.00", "a" }, { "00:02.00", "b" }, Empty };
    SetTable(Grid(), rows);
    for (int command : { ID_INSERTROW, ID_DELETEROW, ID_CLEARSTAMPS, ID_ADDOFFSET })
    {
        SCOPED_TRACE(command);
        MessageBoxSeen seen;
        wxTEST_DIALOG(RightClickAndChoose(Frame(), Grid(), 0, command),
                      MessageBoxAnswer(wxID_OK, &seen));
        ASSERT_TRUE(seen.shown);
        EXPECT_EQ(seen.message,
                  "No track is currently open.\nPlease open an MP3 track first.");
        EXPECT_EQ(TableOf(Grid()), rows);
        EXPECT_FALSE(Modified());
    }
}

TEST_F(TableEditing, InsertRowPutsAnEmptyRowAboveTheClickedOne)
{
    ASSERT_NE(StartWithTrack(), nullptr);
    const TableRows rows = { { "00:01.00", "a" }, { "00:02.00", "b" }, Empty };
    const struct
    {
        int row;
        TableRows after;
    } cases[] = {
        { 0, { Empty, { "00:01.00", "a" }, { "00:02.00", "b" }, Empty } },
        { 1, { { "00:01.00", "a" }, Empty, { "00:02.00", "b" }, Empty } },
        { 2, { { "00:01.00", "a" }, { "00:02.00", "b" }, Empty, Empty } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.row);
        SetTable(Grid(), rows);
        EditorTestAccess::SetModified(*Frame(), false);
        PopUp(c.row, ID_INSERTROW);
        EXPECT_EQ(TableOf(Grid()), c.after);
        EXPECT_TRUE(Modified());
    }
}

TEST_F(TableEditing, DeleteRowRemovesTheClickedRowButNeverTheLast)
{
    ASSERT_NE(StartWithTrack(), nullptr);
    const TableRows rows = {
        { "00:01.00", "a" }, { "00:02.00", "b" }, { "00:03.00", "c" }, Empty
    };
    const struct
    {
        int row;
        TableRows after;
    } cases[] = {
        { 0, { { "00:02.00", "b" }, { "00:03.00", "c" }, Empty } },
        { 1, { { "00:01.00", "a" }, { "00:03.00", "c" }, Empty } },
        // the row above the last, which is often the last one filled
        { 2, { { "00:01.00", "a" }, { "00:02.00", "b" }, Empty } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.row);
        SetTable(Grid(), rows);
        EditorTestAccess::SetModified(*Frame(), false);
        PopUp(c.row, ID_DELETEROW);
        EXPECT_EQ(TableOf(Grid()), c.after);
        EXPECT_TRUE(Modified());
    }

    // The last row is offered disabled; should its command come all the
    // same, it deletes nothing.
    SetTable(Grid(), rows);
    EditorTestAccess::SetModified(*Frame(), false);
    PopUp(3, wxID_NONE);
    ChooseMenuItem(Frame(), ID_DELETEROW);
    EXPECT_EQ(TableOf(Grid()), rows);
    EXPECT_FALSE(Modified());

    // A table of one row keeps it.
    SetTable(Grid(), { { "00:01.00", "a" } });
    PopUp(0, wxID_NONE);
    ChooseMenuItem(Frame(), ID_DELETEROW);
    EXPECT_EQ(TableOf(Grid()), TableRows({ { "00:01.00", "a" } }));
}

TEST_F(TableEditing, ClearTimeStampsEmptiesTimesFromTheRowToTheEnd)
{
    ASSERT_NE(StartWithTrack(), nullptr);
    const TableRows rows = {
        { "00:01.00", "a" }, { "00:02.00", "b" }, { "junk", "c" },
        { "00:04.00", "" }, Empty
    };
    for (int from = 0; from < 5; ++from)
    {
        SCOPED_TRACE(from);
        SetTable(Grid(), rows);
        EditorTestAccess::SetModified(*Frame(), false);
        PopUp(from, ID_CLEARSTAMPS);
        const TableRows after = TableOf(Grid());
        ASSERT_EQ(after.size(), rows.size());
        for (int row = 0; row < 5; ++row)
        {
            EXPECT_EQ(after[row].first, row < from ? rows[row].first : "") << row;
            EXPECT_EQ(after[row].second, rows[row].second) << row;
        }
        EXPECT_TRUE(Modified());
    }
}

TEST_F(TableEditing, OffsetDialogAsksForSeconds)
{
    VersellaFrameCode* frame = StartWithTrack();
    ASSERT_NE(frame, nullptr);
    SetTable(Grid(), { { "00:10.00", "a" }, Empty });

    TextEntrySeen seen;
    wxTEST_DIALOG(RightClickAndChoose(frame, Grid(), 0, ID_ADDOFFSET),
                  TextEntryAnswer("1", wxID_OK, &seen));
    ASSERT_TRUE(seen.shown);
    EXPECT_EQ(seen.message,
              "Enter the time (in seconds) to add to all time-stamps starting with\n"
              "the current row. Use a negative number to remove time.");
    EXPECT_EQ(seen.caption, "Add a time offset");
    EXPECT_EQ(seen.initialValue, "");
    EXPECT_TRUE(seen.hasOk);
    EXPECT_TRUE(seen.hasCancel);
    EXPECT_EQ(seen.parent, frame);
    EXPECT_EQ(Grid()->GetCellValue(0, 0), "00:11.00");
}

// The examples of the offset rules, each on the stamp 00:10.00 of the
// clicked row, with a row above that keeps its stamp and rows below whose
// stamps are not valid as stored.
TEST_F(TableEditing, OffsetsAreAddedFromTheClickedRowOn)
{
    ASSERT_NE(StartWithTrack(), nullptr);
    const struct
    {
        const char* entry;
        const char* clicked;  // the new stamp of the clicked row
        const char* below;    // the row below, 00:20.00 before
    } cases[] = {
        { "1.5", "00:11.50", "00:21.50" },
        { "-20", "00:00.00", "00:00.00" },        // held at 0
        { "1:30", "01:40.00", "01:50.00" },       // m:ss
        { "0:01.235", "00:11.24", "00:21.24" },   // rounded, half up
        { "0.0019", "00:10.00", "00:20.00" },     // 1 ms
        { "- 2", "00:08.00", "00:18.00" },        // a minus, a blank, 2
        { "  -2  ", "00:08.00", "00:18.00" },
        { "-0:02.5", "00:07.50", "00:17.50" },
        { "0", "00:10.00", "00:20.00" },
        { "+3", "00:13.00", "00:23.00" },
        { "1e1", "00:20.00", "00:30.00" },
        { ".5", "00:10.50", "00:20.50" },
        { "-0.004", "00:10.00", "00:20.00" },     // 9,996 ms rounds up
        { "-0.006", "00:09.99", "00:19.99" },
        { "0.004", "00:10.00", "00:20.00" },      // 10,004 ms rounds down
        { "0.005", "00:10.01", "00:20.01" },      // the half rounds up
        { "100:00", "100:10.00", "100:20.00" },   // minutes beyond 99
        { "1:", "01:10.00", "01:20.00" },         // a stamp without seconds
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.entry);
        SetTable(Grid(), { { "00:05.00", "above" },
                           { "00:10.00", "clicked" },
                           { "0:20", "below" },
                           { " 00:30.00", "leading blank" },
                           { "junk", "invalid" },
                           { "", "no stamp" },
                           { "00:-5.00", "negative" },
                           Empty });
        EditorTestAccess::SetModified(*Frame(), false);
        AddOffset(1, c.entry);
        const TableRows after = TableOf(Grid());
        EXPECT_EQ(after[0].first, "00:05.00");
        EXPECT_EQ(after[1].first, c.clicked);
        EXPECT_EQ(after[2].first, c.below);
        EXPECT_EQ(after[3].first, " 00:30.00");
        EXPECT_EQ(after[4].first, "junk");
        EXPECT_EQ(after[5].first, "");
        EXPECT_EQ(after[6].first, "00:-5.00");
        EXPECT_EQ(after[7], Empty);
        EXPECT_EQ(after[1].second, "clicked");
        EXPECT_TRUE(Modified());
    }
}

TEST_F(TableEditing, CancelOrAnEmptyOffsetChangesNothing)
{
    ASSERT_NE(StartWithTrack(), nullptr);
    const TableRows rows = { { "00:10.00", "a" }, { "0:20", "b" }, Empty };
    SetTable(Grid(), rows);

    wxTEST_DIALOG(RightClickAndChoose(Frame(), Grid(), 0, ID_ADDOFFSET),
                  TextEntryAnswer("5", wxID_CANCEL));
    EXPECT_EQ(TableOf(Grid()), rows);
    EXPECT_FALSE(Modified());

    for (const char* entry : { "", "   ", "\t" })
    {
        AddOffset(0, entry);
        EXPECT_EQ(TableOf(Grid()), rows);
        EXPECT_FALSE(Modified());
    }
}

// Entries that are neither seconds nor a stamp, and entries whose
// milliseconds do not fit a signed 32-bit number, are refused.
TEST_F(TableEditing, InvalidOffsetsAreRefused)
{
    VersellaFrameCode* frame = StartWithTrack();
    ASSERT_NE(frame, nullptr);
    const TableRows rows = { { "00:10.00", "a" }, { "0:20", "b" }, Empty };
    SetTable(Grid(), rows);

    const char* const entries[] = {
        "abc", "1,5", "1.5s", "-", "--", ":30", "1:60", "0x10", "inf",
        "-inf", "nan", "infinity", "1e", "1e999", "1e-999", "1.5.2", "2 3",
        "0:-5.00",  // a negative time is no stamp: "-5" or "-0:05" it is
        // too large for 32 bits of milliseconds
        "2147483.648", "2147484", "-2147483.649", "-2147484",
        "4294967.296", "1e10", "-1e10", "99999999999999999999",
        "35791:23.648", "-35791:23.649", "99999999999:00",
    };
    for (const char* entry : entries)
    {
        SCOPED_TRACE(entry);
        MessageBoxSeen seen;
        wxTEST_DIALOG(RightClickAndChoose(frame, Grid(), 0, ID_ADDOFFSET),
                      TextEntryAnswer(entry),
                      MessageBoxAnswer(wxID_OK, &seen));
        ASSERT_TRUE(seen.shown);
        EXPECT_EQ(seen.message, "Invalid time offset (must be in seconds)");
        EXPECT_EQ(seen.caption, "Error");
        EXPECT_TRUE(seen.style & wxICON_ERROR);
        EXPECT_EQ(seen.parent, frame);
        EXPECT_EQ(TableOf(Grid()), rows);
        EXPECT_FALSE(Modified());
    }
}

// The largest offsets that fit, and sums beyond what a stamp can hold:
// each result is held at 0 or at the largest stamp, and stays a valid
// stamp.
TEST_F(TableEditing, OffsetSumsNeverWrapRound)
{
    ASSERT_NE(StartWithTrack(), nullptr);
    const struct
    {
        const char* stamp;
        const char* entry;
        const char* result;
    } cases[] = {
        { "00:10.00", "2147483.647", "35791:23.64" },
        { "00:00.00", "35791:23.647", "35791:23.64" },
        { "35000:00.00", "2147483", "35791:23.64" },
        { "35791:23.647", "0", "35791:23.64" },
        { "35791:23.647", "0.001", "35791:23.64" },
        { "35791:23.647", "-0.01", "35791:23.64" },
        { "35791:23.647", "-0.02", "35791:23.63" },
        { "35791:23.647", "-2147483.647", "00:00.00" },
        { "00:10.00", "-2147483.647", "00:00.00" },
        { "00:10.00", "-35791:23.647", "00:00.00" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.stamp) + " + " + c.entry);
        SetTable(Grid(), { { c.stamp, "a" }, Empty });
        AddOffset(0, c.entry);
        const wxString result = Grid()->GetCellValue(0, 0);
        EXPECT_EQ(result, c.result);
        int32_t ms = -1;
        EXPECT_EQ(sylt_ParseTime(("[" + result.utf8_string() + "]").c_str(), &ms), 1);
    }
}

// Offsets go on from the row of the last right click, also when the table
// was edited since.
TEST_F(TableEditing, OffsetOnTheLastRowChangesOnlyFromThere)
{
    ASSERT_NE(StartWithTrack(), nullptr);
    SetTable(Grid(), { { "00:01.00", "a" }, { "00:02.00", "b" }, { "00:03.00", "" } });
    AddOffset(2, "1");
    EXPECT_EQ(TableOf(Grid()),
              TableRows({ { "00:01.00", "a" }, { "00:02.00", "b" }, { "00:04.00", "" } }));
}

class ClearingTheTable : public TableEditing
{
protected:
    // A track that plays long enough for the test to stop it.
    VersellaFrameCode* StartPlaying()
    {
        VersellaFrameCode* frame = StartWithTrack();
        if (!frame)
            return nullptr;
        const wxString track = EDITOR_TEST_DATA "/tone30s.mp3";
        EditorTestAccess::FileName(*frame) = track;
        wxMediaCtrl* player = EditorTestAccess::Media(*frame);
        EXPECT_TRUE(player->Load(track));
        EXPECT_TRUE(RunUntil([&] {
            player->Play();
            return player->GetState() == wxMEDIASTATE_PLAYING;
        }));
        EditorTestAccess::SetPlaying(*frame, true);
        return frame;
    }

    bool PlayerStops()
    {
        wxMediaCtrl* player = EditorTestAccess::Media(*Frame());
        return RunUntil([&] { return player->GetState() == wxMEDIASTATE_STOPPED; });
    }

    void ClearTable(int answer, MessageBoxSeen* seen = nullptr)
    {
        wxTEST_DIALOG(ChooseMenuItem(Frame(), ID_CLEARTABLE),
                      MessageBoxAnswer(answer, seen));
    }
};

TEST_F(ClearingTheTable, AnsweredYesLeavesOneEmptyRowAndStopsPlayback)
{
    VersellaFrameCode* frame = StartPlaying();
    ASSERT_NE(frame, nullptr);
    SetTable(Grid(), { { "00:01.00", "a" }, { "00:02.00", "b" }, { "", "c" }, Empty });

    MessageBoxSeen seen;
    ClearTable(wxID_YES, &seen);
    ASSERT_TRUE(seen.shown);
    EXPECT_EQ(seen.message, "This operation erases the entire table.\nContinue?");
    EXPECT_EQ(seen.caption, "Unsaved changes");
    EXPECT_TRUE(seen.style & wxYES_NO);
    EXPECT_TRUE(seen.style & wxICON_QUESTION);
    EXPECT_EQ(seen.parent, frame);

    EXPECT_EQ(TableOf(Grid()), TableRows({ Empty }));
    EXPECT_TRUE(Modified());
    EXPECT_FALSE(EditorTestAccess::Playing(*frame));
    EXPECT_TRUE(PlayerStops());
}

TEST_F(ClearingTheTable, AnsweredNoKeepsTheTableButStillStopsPlayback)
{
    VersellaFrameCode* frame = StartPlaying();
    ASSERT_NE(frame, nullptr);
    const TableRows rows = { { "00:01.00", "a" }, { "00:02.00", "b" }, Empty };
    SetTable(Grid(), rows);

    ClearTable(wxID_NO);
    EXPECT_EQ(TableOf(Grid()), rows);
    EXPECT_FALSE(Modified());
    EXPECT_FALSE(EditorTestAccess::Playing(*frame));
    EXPECT_TRUE(PlayerStops());
}

// Clearing needs no track; a pending cell edit is taken into the table
// before the table goes, and the lyrics view gives way to the table.
TEST_F(ClearingTheTable, WorksWithoutATrackAndBringsBackTheTable)
{
    VersellaFrameCode* frame = StartWithoutTips();
    ASSERT_NE(frame, nullptr);
    SetTable(Grid(), { { "00:01.00", "a" }, { "00:02.00", "b" } });
    Grid()->Hide();
    EditorTestAccess::LyricsView(*frame)->Show();
    frame->Layout();

    ClearTable(wxID_YES);
    EXPECT_EQ(TableOf(Grid()), TableRows({ Empty }));
    EXPECT_TRUE(Modified());
    EXPECT_TRUE(Grid()->IsShown());
    EXPECT_FALSE(EditorTestAccess::LyricsView(*frame)->IsShown());
}

TEST_F(ClearingTheTable, APendingCellEditGoesWithTheTable)
{
    ASSERT_NE(StartWithTrack(), nullptr);
    SetTable(Grid(), { { "00:01.00", "a" }, { "00:02.00", "b" }, Empty });
    StartTypingIntoCell(Grid(), 1, 1, "typed");

    ClearTable(wxID_YES);
    EXPECT_FALSE(Grid()->IsCellEditControlShown());
    EXPECT_EQ(TableOf(Grid()), TableRows({ Empty }));
}

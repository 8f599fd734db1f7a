/*
 * test_layout.cpp - the main window's layout: menus, tool bar, table,
 * lyrics view, transport row and status bar, and which handler each event
 * reaches.
 */
#include "EditorFixture.h"

#include <wx/accel.h>
#include <wx/bmpbuttn.h>
#include <wx/grid.h>
#include <wx/menu.h>
#include <wx/settings.h>
#include <wx/slider.h>
#include <wx/statline.h>
#include <wx/statusbr.h>
#include <wx/toolbar.h>

#include <map>
#include <memory>
#include <vector>

namespace
{

struct ExpectedItem
{
    int id;  // wxID_SEPARATOR for a separator
    // Compared whole with GetItemLabel, so the mnemonic ampersand and the shortcut text after the
    // tab must match exactly, as in "&Open\tCtrl+O".
    const char* label;
    const char* help;
    // Compared with GetKind; the Options entries marked wxITEM_CHECK must be check items, not
    // plain ones.
    wxItemKind kind;
};

// One menu-bar entry: its title with mnemonic, and its items in the order the menu holds them.
struct ExpectedMenu
{
    const char* title;
    std::vector<ExpectedItem> items;
};

// Shared separator entry; for it the test checks only IsSeparator, so its empty label and help are
// never compared.
const ExpectedItem SEPARATOR = { wxID_SEPARATOR, "", "", wxITEM_SEPARATOR };

// Builds the table once, on first call, and returns it by reference; menus and items appear in
// menu-bar order, because the test compares them position by position.
const std::vector<ExpectedMenu>& ExpectedMenus()
{
    static const std::vector<ExpectedMenu> menus = {
        { "&File",
          { { 5000, "&Open\tCtrl+O", "Open an MP3 track to edit its SYLT frame", wxITEM_NORMAL },
            { 5003, "&Save\tCtrl+S", "Save the MP3 track (save the new SYLT frame)", wxITEM_NORMAL },
            { 5004, "Save &as...\tCtrl+Shift+S",
              "Save the track (with modified SYLT frame) under a different filename", wxITEM_NORMAL },
            { 5001, "C&lose", "Close the MP3 track", wxITEM_NORMAL },
            SEPARATOR,
            { 1000, "&Import SYLT from LRC", "Read an LRC file and list it in the table", wxITEM_NORMAL },
            { 1001, "&Export SYLT to LRC...",
              "Export the SYLT data (as it currently exists in the track) to an LRC file", wxITEM_NORMAL },
            SEPARATOR,
            { 5006, "Exit\tAlt+F4", "Quit the program", wxITEM_NORMAL } } },
        { "&Edit",
          { { 1002, "Clear complete table", "Erase the complete table", wxITEM_NORMAL },
            { 1003, "&Verify SYLT table", "Check that the SYLT data is correct", wxITEM_NORMAL } } },
        { "&Options",
          { { 1004, "View &Toolbar", "Show or hide the toolbar", wxITEM_CHECK },
            { 1005, "Use &Stopwatch timer",
              "Use a stopwatch to set the time points (instead of using the media positions)", wxITEM_CHECK },
            { 1006, "Highlight duration...", "Set the duration of the text highlighting", wxITEM_NORMAL },
            SEPARATOR,
            { 1007, "&Lyrics view while playing",
              "When playing the track, show the text/lyrics according to its formatting and hide the time stamps",
              wxITEM_CHECK },
            { 1008, "Lyrics view font...", "Select the font to use for the lyrics view", wxITEM_NORMAL } } },
        { "&Help",
          { { 5009, "&User Guide\tF1", "Open the manual", wxITEM_NORMAL },
            { 5019, "&Tips...", "Show the \"tip of the day\" dialog", wxITEM_NORMAL },
            { 5014, "&About", "Display version information, web-site link and copyright", wxITEM_NORMAL } } },
    };
    return menus;
}

// The layout alone, with every handler noting its call and passing the
// event on as the layout's own handlers do.
class RecordingFrame : public VersellaFrame
{
public:
    // Hands a title and a 640 by 480 size to VersellaFrame, whose constructor builds the layout
    // under test.
    RecordingFrame() : VersellaFrame("Recording", wxSize(640, 480)) {}

    // Names of the handlers in the order they ran; each check clears it before sending its event.
    std::vector<std::string> calls;

    // Accessors that expose the protected controls, so the test can aim events straight at them.
    wxGrid* Grid() const { return m_grid; }
    wxTextCtrl* LyricsView() const { return m_lyricsText; }
    wxBitmapButton* PlayButton() const { return m_buttonPlay; }
    wxBitmapButton* PauseButton() const { return m_buttonPause; }
    wxSlider* Slider() const { return m_slider; }

protected:
// Each expansion overrides one handler: it appends the stringized handler name, then calls Skip so
// the event goes on to the next connection or to default handling. Without Skip a second
// connection for the same identifier would never run, and a close request would not close the
// window.
#define RECORD(handler, EventType)                  \
    void handler(EventType& event) override         \
    {                                               \
        calls.push_back(#handler);                  \
        event.Skip();                               \
    }
    RECORD(OnCloseWindow, wxCloseEvent)
    RECORD(OnMenuOpen, wxCommandEvent)
    RECORD(OnSave, wxCommandEvent)
    RECORD(OnSaveAs, wxCommandEvent)
    RECORD(OnCloseTrack, wxCommandEvent)
    RECORD(OnImport, wxCommandEvent)
    RECORD(OnExport, wxCommandEvent)
    RECORD(OnMenuExit, wxCommandEvent)
    RECORD(OnClearTable, wxCommandEvent)
    RECORD(OnVerify, wxCommandEvent)
    RECORD(OnViewToolbar, wxCommandEvent)
    RECORD(OnStopwatch, wxCommandEvent)
    RECORD(OnHighlightDuration, wxCommandEvent)
    RECORD(OnLyricsView, wxCommandEvent)
    RECORD(OnLyricsFont, wxCommandEvent)
    RECORD(OnUserGuide, wxCommandEvent)
    RECORD(OnTips, wxCommandEvent)
    RECORD(OnAbout, wxCommandEvent)
    RECORD(OnOpen, wxCommandEvent)
    RECORD(OnGridCellChange, wxGridEvent)
    RECORD(OnGridCellRightClick, wxGridEvent)
    RECORD(OnLyricsDClick, wxMouseEvent)
    RECORD(OnPlay, wxCommandEvent)
    RECORD(OnPause, wxCommandEvent)
    RECORD(OnSliderChanged, wxScrollEvent)
    RECORD(OnSliderTrack, wxScrollEvent)
#undef RECORD
};

using Calls = std::vector<std::string>;

// A shortcut as GTK holds it: key value and modifier mask.
struct GtkShortcut
{
    // A GDK key value, as gdk_keyval_from_name returns it.
    unsigned key;
    // A bit mask built from GtkShift, GtkControl and GtkAlt.
    unsigned modifiers;
    // Needed so EXPECT_EQ can compare whole vectors of shortcuts.
    bool operator==(const GtkShortcut& other) const
    {
        return key == other.key && modifiers == other.modifiers;
    }
};

// Lets gtest print a shortcut readably in failure messages.
std::ostream& operator<<(std::ostream& out, const GtkShortcut& shortcut)
{
    return out << "key " << shortcut.key << " modifiers " << shortcut.modifiers;
}

// These bits mirror GDK's modifier masks, so a mask read from GTK compares directly; Ctrl+Shift is
// 4 | 1 = 5.
const unsigned GtkShift = 1 << 0;
const unsigned GtkControl = 1 << 2;
const unsigned GtkAlt = 1 << 3;

// Resolves a key name such as "F4" through GTK, looked up by name at run time; ShortcutOf("F4",
// GtkAlt) gives F4's key value with mask 8.
GtkShortcut ShortcutOf(const char* keyName, unsigned modifiers)
{
    using KeyvalFromName = unsigned (*)(const char*);
    return { GtkFunction<KeyvalFromName>("gdk_keyval_from_name")(keyName),
             modifiers };
}

// Every shortcut that GTK's accelerator groups hold for a menu item: what
// the keyboard really reaches, including shortcuts that GTK brings along
// for a stock identifier and that the toolkit's own list does not show.
std::vector<GtkShortcut> GtkShortcutsOf(wxMenuItem* item)
{
    // Mirrors the leading fields of GTK's accelerator key record, so the key and modifiers can be
    // read through the pointer gtk_accel_group_find returns.
    struct AccelKey
    {
        unsigned key;
        unsigned modifiers;
        unsigned flags;
    };
    using FindFunc = int (*)(AccelKey*, void* closure, void* data);
    const auto listClosures = GtkFunction<GtkListNode* (*)(void*)>(
        "gtk_widget_list_accel_closures");
    const auto groupOf = GtkFunction<void* (*)(void*)>(
        "gtk_accel_group_from_accel_closure");
    const auto find = GtkFunction<AccelKey* (*)(void*, FindFunc, void*)>(
        "gtk_accel_group_find");
    const auto freeList = GtkFunction<void (*)(GtkListNode*)>("g_list_free");

    std::vector<GtkShortcut> shortcuts;
    // With no closures the list is null, the loop is skipped, and freeing a null list is harmless
    // in GLib.
    GtkListNode* closures = listClosures(item->GetMenuItem());
    for (GtkListNode* node = closures; node; node = node->next)
    {
        void* group = groupOf(node->data);
        // A closure that belongs to no accelerator group carries no shortcut, so it is skipped.
        if (!group)
            continue;
        // A lambda with no captures converts to a plain function pointer; it picks the entry whose
        // closure is the one passed in as data.
        const FindFunc sameClosure = [](AccelKey*, void* closure, void* data) {
            return closure == data ? 1 : 0;
        };
        // Returns the first matching entry or null; only key and modifiers are kept, and the flags
        // are ignored.
        if (AccelKey* key = find(group, sameClosure, node->data))
            shortcuts.push_back({ key->key, key->modifiers });
    }
    // Frees the list nodes only; the closures themselves are not released here.
    freeList(closures);
    return shortcuts;
}

// Whether the item's label shows a shortcut at its right (anything at all,
// GTK's "-/-" for a shortcut it lost included).
bool ShowsAShortcut(wxMenuItem* item)
{
    const auto child = GtkFunction<void* (*)(void*)>("gtk_bin_get_child");
    const auto preferredWidth = GtkFunction<void (*)(void*, int*, int*)>(
        "gtk_widget_get_preferred_width");
    const auto accelWidth =
        GtkFunction<unsigned (*)(void*)>("gtk_accel_label_get_accel_width");
    void* label = child(item->GetMenuItem());
    int minimum = 0, natural = 0;
    // The size request is made only for its side effect: the accelerator width is read right after
    // it, and the minimum and natural widths go unused.
    preferredWidth(label, &minimum, &natural);
    // Any nonzero width counts, whatever text the label shows at its right.
    return accelWidth(label) > 0;
}

} // namespace

// Fixture with nothing beyond EditorTest; it only names the test group.
class EditorLayout : public EditorTest
{
};

TEST_F(EditorLayout, FrameWindow)
{
    VersellaFrameCode* frame = StartWithoutTips();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->GetName(), "frame");
    EXPECT_EQ(frame->GetParent(), nullptr);
    // Masking keeps the check to these two bits, so other style flags may also be set.
    EXPECT_EQ(frame->GetWindowStyleFlag() & (wxDEFAULT_FRAME_STYLE | wxTAB_TRAVERSAL),
              wxDEFAULT_FRAME_STYLE | wxTAB_TRAVERSAL);
    // The frame paints with the system's 3D face colour rather than a fixed colour.
    EXPECT_EQ(frame->GetBackgroundColour(),
              wxSystemSettings::GetColour(wxSYS_COLOUR_3DFACE));
    // Neither a minimum nor a maximum size is set, so the user may resize freely.
    EXPECT_EQ(frame->GetMinSize(), wxDefaultSize);
    EXPECT_EQ(frame->GetMaxSize(), wxDefaultSize);
}

TEST_F(EditorLayout, MenusAndTheirItems)
{
    VersellaFrameCode* frame = StartWithoutTips();
    ASSERT_NE(frame, nullptr);
    wxMenuBar* bar = frame->GetMenuBar();
    ASSERT_NE(bar, nullptr);

    const std::vector<ExpectedMenu>& menus = ExpectedMenus();
    // ASSERT stops the test on a count mismatch, so menus[m] below stays in range.
    ASSERT_EQ(bar->GetMenuCount(), menus.size());
    for (size_t m = 0; m < menus.size(); ++m)
    {
        EXPECT_EQ(bar->GetMenuLabel(m), menus[m].title);
        const wxMenuItemList& items = bar->GetMenu(m)->GetMenuItems();
        // Equal counts keep items[i++] within the expected list while walking the real items.
        ASSERT_EQ(items.size(), menus[m].items.size()) << menus[m].title;
        size_t i = 0;
        for (const wxMenuItem* item : items)
        {
            const ExpectedItem& expected = menus[m].items[i++];
            // Tags every failure inside this iteration with the expected label.
            SCOPED_TRACE(expected.label);
            if (expected.id == wxID_SEPARATOR)
            {
                EXPECT_TRUE(item->IsSeparator());
                continue;
            }
            EXPECT_EQ(item->GetId(), expected.id);
            EXPECT_EQ(item->GetItemLabel(), expected.label);
            EXPECT_EQ(item->GetHelp(), expected.help);
            EXPECT_EQ(item->GetKind(), expected.kind);
            // Each non-separator item must start out enabled.
            EXPECT_TRUE(item->IsEnabled());
        }
    }
}

// Each item answers exactly the shortcut its label names, both in the
// toolkit's list and in GTK, which does the work; the others answer none
// (Close has a stock identifier, whose stock shortcut Ctrl+W is not its).
TEST_F(EditorLayout, MenuShortcuts)
{
    VersellaFrameCode* frame = StartWithoutTips();
    ASSERT_NE(frame, nullptr);

    // The toolkit's view of a shortcut (flags and key code) beside GTK's own key value and mask.
    struct Shortcut
    {
        int flags;
        int key;
        GtkShortcut gtk;
    };
    // Items missing from this map must have no shortcut at all. Save as, for example, expects
    // wxACCEL_CTRL | wxACCEL_SHIFT with key 'S' in the toolkit, and GTK's key value for "s" with
    // mask 5.
    const std::map<int, Shortcut> shortcuts = {
        { wxID_OPEN, { wxACCEL_CTRL, 'O', ShortcutOf("o", GtkControl) } },
        { wxID_SAVE, { wxACCEL_CTRL, 'S', ShortcutOf("s", GtkControl) } },
        { wxID_SAVEAS, { wxACCEL_CTRL | wxACCEL_SHIFT, 'S',
                         ShortcutOf("s", GtkControl | GtkShift) } },
        { wxID_EXIT, { wxACCEL_ALT, WXK_F4, ShortcutOf("F4", GtkAlt) } },
        { wxID_HELP, { wxACCEL_NORMAL, WXK_F1, ShortcutOf("F1", 0) } },
    };
    size_t itemsWithShortcut = 0;
    wxMenuBar* bar = frame->GetMenuBar();
    for (size_t m = 0; m < bar->GetMenuCount(); ++m)
    {
        for (wxMenuItem* item : bar->GetMenu(m)->GetMenuItems())
        {
            if (item->IsSeparator())
                continue;
            SCOPED_TRACE(item->GetItemLabel());
            // GetAccel returns a new entry or null; the unique_ptr owns it and frees it.
            std::unique_ptr<wxAcceleratorEntry> accel(item->GetAccel());
            const std::vector<GtkShortcut> gtk = GtkShortcutsOf(item);
            const auto expected = shortcuts.find(item->GetId());
            if (expected == shortcuts.end())
            {
                EXPECT_EQ(accel, nullptr);
                // gtest streams the extra text only on failure, which here means gtk is non-empty,
                // so front() is never called on an empty vector.
                EXPECT_TRUE(gtk.empty()) << gtk.front();
                EXPECT_FALSE(ShowsAShortcut(item));
                continue;
            }
            ++itemsWithShortcut;
            EXPECT_TRUE(ShowsAShortcut(item));
            ASSERT_NE(accel, nullptr);
            EXPECT_EQ(accel->GetFlags(), expected->second.flags);
            EXPECT_EQ(accel->GetKeyCode(), expected->second.key);
            // Requiring exactly one GTK shortcut catches a stock shortcut that GTK adds beside the
            // named one.
            EXPECT_EQ(gtk, std::vector<GtkShortcut>({ expected->second.gtk }));
        }
    }
    // Confirms each map entry was met in the menus, so an item that lost its identifier cannot
    // pass unnoticed.
    EXPECT_EQ(itemsWithShortcut, shortcuts.size());
}

TEST_F(EditorLayout, ToolBar)
{
    VersellaFrameCode* frame = StartWithoutTips();
    ASSERT_NE(frame, nullptr);
    wxToolBar* tools = frame->GetToolBar();
    ASSERT_NE(tools, nullptr);
    EXPECT_EQ(tools->GetName(), "toolbar");
    // A flat, horizontal bar with icons only and no text under them.
    EXPECT_TRUE(tools->HasFlag(wxTB_FLAT));
    EXPECT_FALSE(tools->HasFlag(wxTB_VERTICAL));
    EXPECT_FALSE(tools->HasFlag(wxTB_TEXT));
    EXPECT_EQ(tools->GetToolBitmapSize(), wxSize(48, 48));

    const struct
    {
        int id;
        const char* label;
        const char* tip;
    } expected[] = {
        { wxID_OPEN, "Open", "Open an MP3 track" },
        { wxID_SAVE, "Save", "Save the updated SYLT frame in the MP3 track" },
        { ID_IMPORT, "Import", "Import the SYLT frame from an LRC file" },
        { ID_EXPORT, "Export", "Export the SYLT frame to an LRC file" },
    };
    // ASSERT on the count makes indexing expected[i] and GetToolByPos(i) safe in the loop.
    ASSERT_EQ(tools->GetToolsCount(), 4u);
    for (size_t i = 0; i < 4; ++i)
    {
        const wxToolBarToolBase* tool = tools->GetToolByPos(i);
        EXPECT_EQ(tool->GetId(), expected[i].id);
        EXPECT_EQ(tool->GetLabel(), expected[i].label);
        EXPECT_EQ(tool->GetShortHelp(), expected[i].tip);
        // Only short help is set; the tools carry no long help.
        EXPECT_TRUE(tool->GetLongHelp().empty());
        EXPECT_EQ(tool->GetKind(), wxITEM_NORMAL);
        EXPECT_EQ(tool->GetNormalBitmap().GetSize(), wxSize(48, 48));
        // The icon must be transparent somewhere, either through a mask or an alpha channel.
        EXPECT_TRUE(tool->GetNormalBitmap().GetMask() != nullptr ||
                    tool->GetNormalBitmap().HasAlpha());
        EXPECT_TRUE(tool->IsEnabled());
    }
}

TEST_F(EditorLayout, LyricsTable)
{
    VersellaFrameCode* frame = StartWithoutTips();
    ASSERT_NE(frame, nullptr);
    wxGrid* grid = EditorTestAccess::Grid(*frame);
    EXPECT_EQ(grid->GetName(), "grid");
    EXPECT_EQ(grid->GetParent(), frame);

    // The table starts with one empty row and two columns: time, then text.
    EXPECT_EQ(grid->GetNumberRows(), 1);
    EXPECT_EQ(grid->GetNumberCols(), 2);
    EXPECT_TRUE(grid->GetCellValue(0, 0).empty());
    EXPECT_TRUE(grid->GetCellValue(0, 1).empty());
    EXPECT_EQ(grid->GetSelectionMode(), wxGrid::wxGridSelectCells);
    EXPECT_TRUE(grid->IsEditable());
    EXPECT_TRUE(grid->GridLinesEnabled());
    // Columns can be widened but not reordered; rows keep their height.
    EXPECT_FALSE(grid->CanDragGridSize());
    EXPECT_FALSE(grid->CanDragColMove());
    EXPECT_TRUE(grid->CanDragColSize(0));
    EXPECT_TRUE(grid->CanDragColSize(1));
    EXPECT_FALSE(grid->CanDragRowSize(0));

    EXPECT_EQ(grid->GetColSize(0), 80);
    EXPECT_EQ(grid->GetColSize(1), 384);
    EXPECT_EQ(grid->GetColLabelSize(), 25);
    // A row-label width of zero hides the row labels entirely.
    EXPECT_EQ(grid->GetRowLabelSize(), 0);
    EXPECT_EQ(grid->GetColLabelValue(0), "Time");
    EXPECT_EQ(grid->GetColLabelValue(1), "Text / Lyrics");

    int horizontal = 0, vertical = 0;
    grid->GetColLabelAlignment(&horizontal, &vertical);
    EXPECT_EQ(horizontal, wxALIGN_CENTRE);
    EXPECT_EQ(vertical, wxALIGN_CENTRE);
    grid->GetDefaultCellAlignment(&horizontal, &vertical);
    EXPECT_EQ(horizontal, wxALIGN_LEFT);
    EXPECT_EQ(vertical, wxALIGN_TOP);
}

TEST_F(EditorLayout, BodyAndTransportRow)
{
    // Starts the frame with settings text whose Position section holds the values shown.
    VersellaFrameCode* frame = StartWithoutTips("[Position]\nframe=800 600\n");
    ASSERT_NE(frame, nullptr);
    wxGrid* grid = EditorTestAccess::Grid(*frame);
    wxTextCtrl* lyrics = EditorTestAccess::LyricsView(*frame);
    wxTextCtrl* timeBox = EditorTestAccess::TimeBox(*frame);
    wxStaticLine* line = nullptr;
    // The static line has no identifier to look up, so the children are scanned; the last match
    // wins.
    for (wxWindow* child : frame->GetChildren())
        if (wxStaticLine* found = dynamic_cast<wxStaticLine*>(child))
            line = found;
    wxBitmapButton* play = dynamic_cast<wxBitmapButton*>(frame->FindWindow(ID_PLAY));
    wxBitmapButton* pause = dynamic_cast<wxBitmapButton*>(frame->FindWindow(ID_PAUSE));
    wxSlider* slider = dynamic_cast<wxSlider*>(frame->FindWindow(ID_SLIDER));
    ASSERT_TRUE(line && play && pause && slider);
    // Positions mean nothing until the first layout has run, so this waits until the table and
    // slider have real sizes.
    ASSERT_TRUE(RunUntil([&] { return grid->GetSize().y > 0 && slider->GetSize().x > 0; }));

    // The hidden lyrics view takes no room: the line follows the table
    // after the two 5-pixel borders.
    EXPECT_FALSE(lyrics->IsShown());
    EXPECT_TRUE(lyrics->HasFlag(wxTE_MULTILINE));
    EXPECT_TRUE(lyrics->HasFlag(wxTE_READONLY));
    EXPECT_TRUE(lyrics->HasFlag(wxTE_NO_VSCROLL));
    EXPECT_TRUE(lyrics->GetValue().empty());
    // For a table whose bottom row of pixels is at 300, the line must start at 311: the next pixel
    // plus 10.
    EXPECT_EQ(line->GetPosition().y, grid->GetRect().GetBottom() + 1 + 10);
    EXPECT_TRUE(line->IsVertical() == false);
    EXPECT_EQ(line->GetName(), "staticLine");

    // Play, Pause, slider and time box, left to right below the line.
    EXPECT_GT(play->GetPosition().y, line->GetRect().GetBottom());
    EXPECT_LT(play->GetPosition().x, pause->GetPosition().x);
    EXPECT_LT(pause->GetPosition().x, slider->GetPosition().x);
    EXPECT_LT(slider->GetPosition().x, timeBox->GetPosition().x);
    EXPECT_EQ(play->GetBitmapLabel().GetSize(), wxSize(16, 16));
    EXPECT_EQ(pause->GetBitmapLabel().GetSize(), wxSize(16, 16));
    EXPECT_EQ(play->GetName(), "button");

    EXPECT_EQ(slider->GetMin(), 0);
    EXPECT_EQ(slider->GetMax(), 100);
    EXPECT_EQ(slider->GetValue(), 0);
    EXPECT_EQ(slider->GetName(), "slider");
    EXPECT_FALSE(slider->HasFlag(wxSL_VERTICAL));

    // 70 pixels, or wider where the toolkit's padding (8 pixels a side on
    // GTK) would cut a whole time
    EXPECT_GE(timeBox->GetSize().x, 70);
    // For a time text 60 pixels wide, the box must be at least 76 pixels wide.
    EXPECT_GE(timeBox->GetSize().x, timeBox->GetTextExtent("00:00.00").x + 16);
    EXPECT_TRUE(timeBox->HasFlag(wxTE_RIGHT));
    EXPECT_EQ(timeBox->GetName(), "text");
    // 300 characters; reading them back unchanged shows the box sets no maximum length.
    const wxString longText(wxT('9'), 300);
    timeBox->SetValue(longText);
    EXPECT_EQ(timeBox->GetValue(), longText);  // no length limit

    wxStatusBar* status = frame->GetStatusBar();
    ASSERT_NE(status, nullptr);
    // A single status field with a size grip, empty at start.
    EXPECT_EQ(status->GetFieldsCount(), 1);
    EXPECT_EQ(status->GetName(), "status_line");
    EXPECT_TRUE(status->HasFlag(wxST_SIZEGRIP));
    EXPECT_TRUE(status->GetStatusText(0).empty());
}

// Extra height goes to the table, extra width of the transport row to the
// slider.
TEST_F(EditorLayout, EnlargingTheWindowGrowsTableAndSlider)
{
    VersellaFrameCode* frame = StartWithoutTips("[Position]\nframe=700 500\n");
    ASSERT_NE(frame, nullptr);
    wxGrid* grid = EditorTestAccess::Grid(*frame);
    wxTextCtrl* timeBox = EditorTestAccess::TimeBox(*frame);
    wxWindow* slider = frame->FindWindow(ID_SLIDER);
    wxWindow* play = frame->FindWindow(ID_PLAY);
    ASSERT_TRUE(RunUntil([&] { return grid->GetSize().y > 0 && slider->GetSize().x > 0; }));

    // Sizes after the first layout serve as the baseline for the resize.
    const wxSize gridBefore = grid->GetSize(), sliderBefore = slider->GetSize();
    const wxSize playBefore = play->GetSize(), timeBefore = timeBox->GetSize();

    frame->SetSize(wxSize(900, 650));
    // First waits for any change, then for the full height; the resize may be applied in steps, so
    // the second wait is given a longer limit.
    ASSERT_TRUE(RunUntil([&] { return grid->GetSize() != gridBefore; }));
    ASSERT_TRUE(RunUntil([&] { return grid->GetSize().y == gridBefore.y + 150; }, 5000))
        << grid->GetSize().y;

    // 900 - 700 = 200 and 650 - 500 = 150, so all the added width and height go to the table.
    EXPECT_EQ(grid->GetSize(), gridBefore + wxSize(200, 150));
    EXPECT_EQ(slider->GetSize(), sliderBefore + wxSize(200, 0));
    // The buttons and the time box keep their sizes; only the slider stretches in the row.
    EXPECT_EQ(play->GetSize(), playBefore);
    EXPECT_EQ(timeBox->GetSize(), timeBefore);
}

// The layout by itself: every event reaches its handler through the
// connections, newest first, and each handler passes it on. A menu choice
// and a tool click of one identifier meet the same two connections.
TEST_F(EditorLayout, EveryEventReachesItsHandlerInConnectionOrder)
{
    // Allocated with new and never deleted here; the toolkit destroys it after Close at the end.
    RecordingFrame* frame = new RecordingFrame;
    frame->Show();

    // Two names mean two connections for one identifier, called newest first: wxID_OPEN reaches
    // OnOpen, then OnMenuOpen.
    const struct
    {
        int id;
        Calls calls;
    } commands[] = {
        { wxID_OPEN, { "OnOpen", "OnMenuOpen" } },
        { wxID_SAVE, { "OnSave", "OnSave" } },
        { wxID_SAVEAS, { "OnSaveAs" } },
        { wxID_CLOSE, { "OnCloseTrack" } },
        { ID_IMPORT, { "OnImport", "OnImport" } },
        { ID_EXPORT, { "OnExport", "OnExport" } },
        { wxID_EXIT, { "OnMenuExit" } },
        { ID_CLEARTABLE, { "OnClearTable" } },
        { ID_VERIFY, { "OnVerify" } },
        { ID_VIEWTOOLBAR, { "OnViewToolbar" } },
        { ID_STOPWATCH, { "OnStopwatch" } },
        { ID_HIGHLIGHT, { "OnHighlightDuration" } },
        { ID_LYRICSVIEW, { "OnLyricsView" } },
        { ID_LYRICSFONT, { "OnLyricsFont" } },
        { wxID_HELP, { "OnUserGuide" } },
        { ID_TIPS, { "OnTips" } },
        { wxID_ABOUT, { "OnAbout" } },
    };
    for (const auto& command : commands)
    {
        frame->calls.clear();
        // Sends a menu command for the identifier, as choosing the menu item would.
        frame->ProcessCommand(command.id);
        EXPECT_EQ(frame->calls, command.calls) << "menu item " << command.id;
    }

    // Tools share identifiers with menu items, so a tool click is checked against the same
    // expected calls as the menu command.
    const int toolIds[] = { wxID_OPEN, wxID_SAVE, ID_IMPORT, ID_EXPORT };
    for (int id : toolIds)
    {
        frame->calls.clear();
        // Simulates a click on the tool with this identifier; false is passed as the toggle state.
        frame->GetToolBar()->OnLeftClick(id, false);
        for (const auto& command : commands)
        {
            if (command.id == id)
            {
                EXPECT_EQ(frame->calls, command.calls) << "tool " << id;
            }
        }
    }

    wxGrid* grid = frame->Grid();
    // Grid events are built directly with their row and column, then sent through the grid's own
    // handler.
    wxGridEvent changed(grid->GetId(), wxEVT_GRID_CELL_CHANGED, grid, 0, 1);
    wxGridEvent rightClick(grid->GetId(), wxEVT_GRID_CELL_RIGHT_CLICK, grid, 0, 0);
    wxMouseEvent doubleClick(wxEVT_LEFT_DCLICK);
    doubleClick.SetEventObject(frame->LyricsView());
    wxCommandEvent playClick(wxEVT_BUTTON, ID_PLAY);
    playClick.SetEventObject(frame->PlayButton());
    wxCommandEvent pauseClick(wxEVT_BUTTON, ID_PAUSE);
    pauseClick.SetEventObject(frame->PauseButton());
    wxScrollEvent sliderChanged(wxEVT_SCROLL_CHANGED, ID_SLIDER, 40, wxHORIZONTAL);
    sliderChanged.SetEventObject(frame->Slider());
    wxScrollEvent sliderTrack(wxEVT_SCROLL_THUMBTRACK, ID_SLIDER, 41, wxHORIZONTAL);
    sliderTrack.SetEventObject(frame->Slider());

    const struct
    {
        wxWindow* window;
        wxEvent* event;
        const char* handler;
    } controls[] = {
        { grid, &changed, "OnGridCellChange" },
        { grid, &rightClick, "OnGridCellRightClick" },
        { frame->LyricsView(), &doubleClick, "OnLyricsDClick" },
        { frame->PlayButton(), &playClick, "OnPlay" },
        { frame->PauseButton(), &pauseClick, "OnPause" },
        { frame->Slider(), &sliderChanged, "OnSliderChanged" },
        { frame->Slider(), &sliderTrack, "OnSliderTrack" },
    };
    for (const auto& control : controls)
    {
        frame->calls.clear();
        // Sending through the control's own handler exercises the connection made on that control,
        // not one made on the frame.
        control.window->GetEventHandler()->ProcessEvent(*control.event);
        EXPECT_EQ(frame->calls, Calls{ control.handler });
    }

    // Passed on, the close request reaches the toolkit, which closes the
    // window.
    frame->calls.clear();
    // Close succeeds because OnCloseWindow skips the event and default handling closes the window;
    // its removal from wxTopLevelWindows happens later, hence the wait.
    EXPECT_TRUE(frame->Close());
    EXPECT_EQ(frame->calls, Calls{ "OnCloseWindow" });
    EXPECT_TRUE(RunUntil([&] { return wxTopLevelWindows.Find(frame) == nullptr; }));
}

/*
 * VersellaFrame.cpp - building the main window and wiring its events.
 */
#include "VersellaFrame.h"

#include <wx/bmpbuttn.h>
#include <wx/grid.h>
#include <wx/menu.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/statline.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>
#include <wx/toolbar.h>

#ifdef __WXGTK__
#include <dlfcn.h>
#endif

#include <initializer_list>

#include "images/export.xpm"
#include "images/import.xpm"
#include "images/open.xpm"
#include "images/pause.xpm"
#include "images/play.xpm"
#include "images/save.xpm"

namespace
{

// One menu line; wxID_SEPARATOR stands for a separator.
struct MenuEntry
{
    // The only field BuildMenu tests to tell a separator from an item; a separator's label, help
    // and kind are never read.
    int id;
    // A tab splits the label from its accelerator; a label without a tab has every shortcut taken
    // off its item by BuildMenu.
    const char* label;
    const char* help;
    wxItemKind kind;
};

// GTK gives a menu item with a stock identifier the stock item's shortcut
// when its label names none (File > Close would answer Ctrl+W), and the
// toolkit hands it to GTK's accelerator group of the menu, where its own
// list of shortcuts never shows it. This takes every shortcut off such an
// item, so that the menus answer exactly the keys their labels name, and
// lets the item's label know, which would otherwise show "-/-" for the
// shortcut it lost. The calls are looked up in the GTK that the toolkit
// has loaded.
void DropStockShortcuts(wxMenuItem* item)
{
#ifdef __WXGTK__
    // GLib's doubly linked list node, declared here so that no GTK header is needed; the three
    // fields must keep GLib's order, since the list returned by GTK is walked through this layout.
    struct GList
    {
        void* data;
        GList* next;
        GList* prev;
    };
    using ListAccelClosures = GList* (*)(void* widget);
    using GroupFromClosure = void* (*)(void* closure);
    using Disconnect = int (*)(void* group, void* closure);
    using FreeList = void (*)(GList* list);
    using EmitSignal = void (*)(void* instance, const char* signal, ...);
    // Static locals, so each symbol is looked up once, on the first call; RTLD_DEFAULT searches
    // the libraries already loaded into the process, which are the toolkit's GTK and GLib.
    static const auto listClosures = reinterpret_cast<ListAccelClosures>(
        dlsym(RTLD_DEFAULT, "gtk_widget_list_accel_closures"));
    static const auto groupFromClosure = reinterpret_cast<GroupFromClosure>(
        dlsym(RTLD_DEFAULT, "gtk_accel_group_from_accel_closure"));
    static const auto disconnect = reinterpret_cast<Disconnect>(
        dlsym(RTLD_DEFAULT, "gtk_accel_group_disconnect"));
    static const auto freeList =
        reinterpret_cast<FreeList>(dlsym(RTLD_DEFAULT, "g_list_free"));
    static const auto emitSignal = reinterpret_cast<EmitSignal>(
        dlsym(RTLD_DEFAULT, "g_signal_emit_by_name"));
    // If any symbol is missing, or the item has no native widget yet, the item keeps whatever
    // shortcuts GTK gave it.
    if (!listClosures || !groupFromClosure || !disconnect || !freeList ||
        !emitSignal || !item->GetMenuItem())
        return;

    // The list belongs to the caller and is freed below; the closures it points to stay GTK's.
    GList* closures = listClosures(item->GetMenuItem());
    if (closures == nullptr)
        return;
    // Each closure is disconnected from the accelerator group it belongs to; one that belongs to
    // no group is left as it is.
    for (GList* node = closures; node != nullptr; node = node->next)
    {
        if (void* group = groupFromClosure(node->data))
            disconnect(group, node->data);
    }
    // Frees only the list's nodes; the closures were already disconnected above.
    freeList(closures);
    // Tells the item's accelerator label to read its shortcuts again, so it shows none instead of
    // "-/-".
    emitSignal(item->GetMenuItem(), "accel-closures-changed");
#else
    (void)item;
#endif
}

// Builds a menu with the entries in the given order; the caller owns the menu until it is appended
// to the menu bar.
wxMenu* BuildMenu(std::initializer_list<MenuEntry> entries)
{
    wxMenu* menu = new wxMenu(0);
    for (const MenuEntry& entry : entries)
    {
        if (entry.id == wxID_SEPARATOR)
        {
            menu->AppendSeparator();
            continue;
        }
        // The menu takes ownership of the new item.
        wxMenuItem* item = menu->Append(new wxMenuItem(
            menu, entry.id, entry.label, entry.help, entry.kind));
        // For example "&Open\tCtrl+O" keeps Ctrl+O, while "C&lose" under wxID_CLOSE loses the
        // Ctrl+W that GTK's stock item would add.
        if (!wxString(entry.label).Contains("\t"))
            DropStockShortcuts(item);
    }
    return menu;
}

// Shared by every menu; BuildMenu turns it into AppendSeparator and never builds an item from it.
const MenuEntry SEPARATOR = { wxID_SEPARATOR, "", "", wxITEM_SEPARATOR };

} // namespace

// Each part is built before ConnectHandlers runs, because the connections read the tool and
// control pointers that the Create calls fill in.
VersellaFrame::VersellaFrame(const wxString& title, const wxSize& size)
    : wxFrame(nullptr, wxID_ANY, title, wxDefaultPosition, size,
              wxDEFAULT_FRAME_STYLE | wxTAB_TRAVERSAL, "frame")
{
    // Default hints set neither a minimum nor a maximum frame size.
    SetSizeHints(wxDefaultSize, wxDefaultSize);
    SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_3DFACE));

    CreateMenus();
    CreateTools();
    CreateBody();
    // A single field; it is also where the menu items' help texts appear while a menu is open.
    m_statusBar = CreateStatusBar(1, wxST_SIZEGRIP, wxID_ANY, "status_line");
    ConnectHandlers(true);
}

// Removes every connection with the same arguments it was made with, before the base frame
// destroys the controls.
VersellaFrame::~VersellaFrame()
{
    ConnectHandlers(false);
}

void VersellaFrame::CreateMenus()
{
    // A tab in a label separates the accelerator, which the toolkit makes a
    // keyboard shortcut of the frame.
    m_menubar = new wxMenuBar(0);

    // Close, Import and Export name no shortcut in their labels, so only the keys the other labels
    // name reach the File menu.
    m_menuFile = BuildMenu({
        { wxID_OPEN, "&Open\tCtrl+O",
          "Open an MP3 track to edit its SYLT frame", wxITEM_NORMAL },
        { wxID_SAVE, "&Save\tCtrl+S",
          "Save the MP3 track (save the new SYLT frame)", wxITEM_NORMAL },
        { wxID_SAVEAS, "Save &as...\tCtrl+Shift+S",
          "Save the track (with modified SYLT frame) under a different filename",
          wxITEM_NORMAL },
        { wxID_CLOSE, "C&lose", "Close the MP3 track", wxITEM_NORMAL },
        SEPARATOR,
        { ID_IMPORT, "&Import SYLT from LRC",
          "Read an LRC file and list it in the table", wxITEM_NORMAL },
        { ID_EXPORT, "&Export SYLT to LRC...",
          "Export the SYLT data (as it currently exists in the track) to an LRC file",
          wxITEM_NORMAL },
        SEPARATOR,
        { wxID_EXIT, "Exit\tAlt+F4", "Quit the program", wxITEM_NORMAL },
    });
    m_menubar->Append(m_menuFile, "&File");

    m_menuEdit = BuildMenu({
        { ID_CLEARTABLE, "Clear complete table", "Erase the complete table",
          wxITEM_NORMAL },
        { ID_VERIFY, "&Verify SYLT table",
          "Check that the SYLT data is correct", wxITEM_NORMAL },
    });
    m_menubar->Append(m_menuEdit, "&Edit");

    m_menuOptions = BuildMenu({
        { ID_VIEWTOOLBAR, "View &Toolbar", "Show or hide the toolbar",
          wxITEM_CHECK },
        { ID_STOPWATCH, "Use &Stopwatch timer",
          "Use a stopwatch to set the time points (instead of using the media positions)",
          wxITEM_CHECK },
        { ID_HIGHLIGHT, "Highlight duration...",
          "Set the duration of the text highlighting", wxITEM_NORMAL },
        SEPARATOR,
        { ID_LYRICSVIEW, "&Lyrics view while playing",
          "When playing the track, show the text/lyrics according to its formatting and hide the time stamps",
          wxITEM_CHECK },
        { ID_LYRICSFONT, "Lyrics view font...",
          "Select the font to use for the lyrics view", wxITEM_NORMAL },
    });
    m_menubar->Append(m_menuOptions, "&Options");

    // F1 is named in the label, so the stock help item keeps exactly that key; Tips uses an
    // identifier that has no stock label.
    m_menuHelp = BuildMenu({
        { wxID_HELP, "&User Guide\tF1", "Open the manual", wxITEM_NORMAL },
        { ID_TIPS, "&Tips...", "Show the \"tip of the day\" dialog",
          wxITEM_NORMAL },
        { wxID_ABOUT, "&About",
          "Display version information, web-site link and copyright",
          wxITEM_NORMAL },
    });
    m_menubar->Append(m_menuHelp, "&Help");

    SetMenuBar(m_menubar);
}

void VersellaFrame::CreateTools()
{
    // The tool bar is attached to the frame, so it sits above the body that the sizer lays out.
    m_toolBar = CreateToolBar(wxTB_FLAT | wxTB_HORIZONTAL, wxID_ANY,
                              "toolbar");
    m_toolBar->SetToolBitmapSize(wxSize(48, 48));
    // The Open tool shares wxID_OPEN with the menu item but is connected to OnOpen, while the menu
    // item goes to OnMenuOpen.
    m_toolOpen = m_toolBar->AddTool(wxID_OPEN, "Open", wxBitmap(open_xpm),
                                    wxNullBitmap, wxITEM_NORMAL,
                                    "Open an MP3 track", wxEmptyString);
    m_toolSave = m_toolBar->AddTool(wxID_SAVE, "Save", wxBitmap(save_xpm),
                                    wxNullBitmap, wxITEM_NORMAL,
                                    "Save the updated SYLT frame in the MP3 track",
                                    wxEmptyString);
    m_toolImport = m_toolBar->AddTool(ID_IMPORT, "Import",
                                      wxBitmap(import_xpm), wxNullBitmap,
                                      wxITEM_NORMAL,
                                      "Import the SYLT frame from an LRC file",
                                      wxEmptyString);
    m_toolExport = m_toolBar->AddTool(ID_EXPORT, "Export",
                                      wxBitmap(export_xpm), wxNullBitmap,
                                      wxITEM_NORMAL,
                                      "Export the SYLT frame to an LRC file",
                                      wxEmptyString);
    // Tools added before this call are laid out and shown only once it has run.
    m_toolBar->Realize();
}

void VersellaFrame::CreateBody()
{
    // The table and the lyrics view share the stretching space; only the
    // one shown takes room.
    wxBoxSizer* body = new wxBoxSizer(wxVERTICAL);

    // The grid must exist before SetUpGrid, which only configures it.
    m_grid = new wxGrid(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0,
                        "grid");
    SetUpGrid();
    body->Add(m_grid, 1, wxEXPAND | wxALL, 5);

    m_lyricsText = new wxTextCtrl(this, wxID_ANY, wxEmptyString,
                                  wxDefaultPosition, wxDefaultSize,
                                  wxTE_MULTILINE | wxTE_READONLY | wxTE_RICH |
                                      wxTE_NO_VSCROLL,
                                  wxDefaultValidator, "text");
    // Hidden at start, so the table alone takes the stretching space until the lyrics view is
    // shown in its place.
    m_lyricsText->Show(false);
    body->Add(m_lyricsText, 1, wxEXPAND | wxALL, 5);

    m_staticLine = new wxStaticLine(this, wxID_ANY, wxDefaultPosition,
                                    wxDefaultSize, wxLI_HORIZONTAL,
                                    "staticLine");
    body->Add(m_staticLine, 0, wxEXPAND | wxALL, 5);

    wxBoxSizer* transport = new wxBoxSizer(wxHORIZONTAL);

    m_buttonPlay = new wxBitmapButton(this, ID_PLAY, wxBitmap(play_xpm),
                                      wxDefaultPosition, wxDefaultSize,
                                      wxBU_AUTODRAW, wxDefaultValidator,
                                      "button");
    transport->Add(m_buttonPlay, 0, wxALL, 5);

    m_buttonPause = new wxBitmapButton(this, ID_PAUSE, wxBitmap(pause_xpm),
                                       wxDefaultPosition, wxDefaultSize,
                                       wxBU_AUTODRAW, wxDefaultValidator,
                                       "button");
    transport->Add(m_buttonPause, 0, wxALL, 5);

    // Starts at position 0 in a range of 0 to 100.
    m_slider = new wxSlider(this, ID_SLIDER, 0, 0, 100, wxDefaultPosition,
                            wxDefaultSize, wxSL_HORIZONTAL,
                            wxDefaultValidator, "slider");
    transport->Add(m_slider, 1, wxALL, 5);

    m_timeText = new wxTextCtrl(this, wxID_ANY, wxEmptyString,
                                wxDefaultPosition, wxSize(70, -1),
                                wxTE_RIGHT, wxDefaultValidator, "text");
    // A maximum length of 0 sets no limit on the text's length.
    m_timeText->SetMaxLength(0);
    // 70 pixels hold a time on Windows; GTK's entry pads its text with 8
    // pixels and a border on each side, and keeps room for its cursor, so
    // the box grows as far as a whole "00:00.00" needs there.
    const int timeWidth = m_timeText->GetTextExtent("00:00.00").x + 24;
    if (timeWidth > 70)
        m_timeText->SetMinSize(wxSize(timeWidth, -1));
    transport->Add(m_timeText, 0, wxALL, 5);

    // Proportion 0 keeps the transport row at its natural height while the table or lyrics view
    // stretches.
    body->Add(transport, 0, wxEXPAND, 5);

    // The frame takes ownership of the sizer and lays out its children by it.
    SetSizer(body);
    Layout();
}

void VersellaFrame::SetUpGrid()
{
    // One row of two columns, time and text, with single cells selected.
    m_grid->CreateGrid(1, 2, wxGrid::wxGridSelectCells);
    m_grid->EnableEditing(true);
    m_grid->EnableGridLines(true);
    m_grid->EnableDragGridSize(false);
    m_grid->SetMargins(0, 0);

    m_grid->SetColSize(0, 80);
    m_grid->SetColSize(1, 384);
    m_grid->EnableDragColMove(false);
    m_grid->EnableDragColSize(true);
    m_grid->SetColLabelSize(25);
    m_grid->SetColLabelValue(0, "Time");
    m_grid->SetColLabelValue(1, "Text / Lyrics");
    m_grid->SetColLabelAlignment(wxALIGN_CENTRE, wxALIGN_CENTRE);

    m_grid->EnableDragRowSize(false);
    // A row label width of 0 hides the row labels, so the table shows only its two columns.
    m_grid->SetRowLabelSize(0);
    m_grid->SetRowLabelAlignment(wxALIGN_CENTRE, wxALIGN_CENTRE);

    m_grid->SetDefaultCellAlignment(wxALIGN_LEFT, wxALIGN_TOP);
}

void VersellaFrame::ConnectHandlers(bool connect)
{
    // One list serves both directions, so every connection is undone with
    // exactly the arguments it was made with. The toolkit searches the
    // connections newest first: a tool's connection, made after the menu
    // item's of the same identifier, is the one that menu choices reach
    // first too.
    struct Connection
    {
        // The object whose events are connected: the frame itself for menus, tools and closing,
        // else the control.
        wxEvtHandler* source;
        wxEventType type;
        int id;
        // Always called on the frame, which is passed as the sink in both Connect and Disconnect.
        wxObjectEventFunction handler;
    };
    // Built on each call from the current pointers, so the tool identifiers and controls must be
    // the same at disconnection as at connection.
    const Connection connections[] = {
        { this, wxEVT_CLOSE_WINDOW, wxID_ANY,
          wxCloseEventHandler(VersellaFrame::OnCloseWindow) },

        { this, wxEVT_MENU, wxID_OPEN,
          wxCommandEventHandler(VersellaFrame::OnMenuOpen) },
        { this, wxEVT_MENU, wxID_SAVE,
          wxCommandEventHandler(VersellaFrame::OnSave) },
        { this, wxEVT_MENU, wxID_SAVEAS,
          wxCommandEventHandler(VersellaFrame::OnSaveAs) },
        { this, wxEVT_MENU, wxID_CLOSE,
          wxCommandEventHandler(VersellaFrame::OnCloseTrack) },
        { this, wxEVT_MENU, ID_IMPORT,
          wxCommandEventHandler(VersellaFrame::OnImport) },
        { this, wxEVT_MENU, ID_EXPORT,
          wxCommandEventHandler(VersellaFrame::OnExport) },
        { this, wxEVT_MENU, wxID_EXIT,
          wxCommandEventHandler(VersellaFrame::OnMenuExit) },
        { this, wxEVT_MENU, ID_CLEARTABLE,
          wxCommandEventHandler(VersellaFrame::OnClearTable) },
        { this, wxEVT_MENU, ID_VERIFY,
          wxCommandEventHandler(VersellaFrame::OnVerify) },
        { this, wxEVT_MENU, ID_VIEWTOOLBAR,
          wxCommandEventHandler(VersellaFrame::OnViewToolbar) },
        { this, wxEVT_MENU, ID_STOPWATCH,
          wxCommandEventHandler(VersellaFrame::OnStopwatch) },
        { this, wxEVT_MENU, ID_HIGHLIGHT,
          wxCommandEventHandler(VersellaFrame::OnHighlightDuration) },
        { this, wxEVT_MENU, ID_LYRICSVIEW,
          wxCommandEventHandler(VersellaFrame::OnLyricsView) },
        { this, wxEVT_MENU, ID_LYRICSFONT,
          wxCommandEventHandler(VersellaFrame::OnLyricsFont) },
        { this, wxEVT_MENU, wxID_HELP,
          wxCommandEventHandler(VersellaFrame::OnUserGuide) },
        { this, wxEVT_MENU, ID_TIPS,
          wxCommandEventHandler(VersellaFrame::OnTips) },
        { this, wxEVT_MENU, wxID_ABOUT,
          wxCommandEventHandler(VersellaFrame::OnAbout) },

        { this, wxEVT_TOOL, m_toolOpen->GetId(),
          wxCommandEventHandler(VersellaFrame::OnOpen) },
        { this, wxEVT_TOOL, m_toolSave->GetId(),
          wxCommandEventHandler(VersellaFrame::OnSave) },
        { this, wxEVT_TOOL, m_toolImport->GetId(),
          wxCommandEventHandler(VersellaFrame::OnImport) },
        { this, wxEVT_TOOL, m_toolExport->GetId(),
          wxCommandEventHandler(VersellaFrame::OnExport) },

        // Control events, handled by the frame as their sink; the lyrics
        // view's mouse clicks would not travel up to the frame by
        // themselves.
        { m_grid, wxEVT_GRID_CELL_CHANGED, wxID_ANY,
          wxGridEventHandler(VersellaFrame::OnGridCellChange) },
        { m_grid, wxEVT_GRID_CELL_RIGHT_CLICK, wxID_ANY,
          wxGridEventHandler(VersellaFrame::OnGridCellRightClick) },
        { m_lyricsText, wxEVT_LEFT_DCLICK, wxID_ANY,
          wxMouseEventHandler(VersellaFrame::OnLyricsDClick) },
        { m_buttonPlay, wxEVT_BUTTON, wxID_ANY,
          wxCommandEventHandler(VersellaFrame::OnPlay) },
        { m_buttonPause, wxEVT_BUTTON, wxID_ANY,
          wxCommandEventHandler(VersellaFrame::OnPause) },
        { m_slider, wxEVT_SCROLL_CHANGED, wxID_ANY,
          wxScrollEventHandler(VersellaFrame::OnSliderChanged) },
        { m_slider, wxEVT_SCROLL_THUMBTRACK, wxID_ANY,
          wxScrollEventHandler(VersellaFrame::OnSliderTrack) },
    };

    // Connecting and disconnecting walk the same table in the same order.
    for (const Connection& c : connections)
    {
        // Passing the frame as the sink makes the handler run on the frame even for events raised
        // by a control.
        if (connect)
            c.source->Connect(c.id, c.type, c.handler, nullptr, this);
        else
            c.source->Disconnect(c.id, c.type, c.handler, nullptr, this);
    }
}

// The frame by itself is inert: every handler passes its event on.
void VersellaFrame::OnCloseWindow(wxCloseEvent& event) { event.Skip(); }
// Reached by File > Open only; the tool bar's Open goes to OnOpen.
void VersellaFrame::OnMenuOpen(wxCommandEvent& event) { event.Skip(); }
void VersellaFrame::OnSave(wxCommandEvent& event) { event.Skip(); }
void VersellaFrame::OnSaveAs(wxCommandEvent& event) { event.Skip(); }
void VersellaFrame::OnCloseTrack(wxCommandEvent& event) { event.Skip(); }
// Shared by the menu item and the tool of ID_IMPORT.
void VersellaFrame::OnImport(wxCommandEvent& event) { event.Skip(); }
void VersellaFrame::OnExport(wxCommandEvent& event) { event.Skip(); }
void VersellaFrame::OnMenuExit(wxCommandEvent& event) { event.Skip(); }
void VersellaFrame::OnClearTable(wxCommandEvent& event) { event.Skip(); }
void VersellaFrame::OnVerify(wxCommandEvent& event) { event.Skip(); }
void VersellaFrame::OnViewToolbar(wxCommandEvent& event) { event.Skip(); }
void VersellaFrame::OnStopwatch(wxCommandEvent& event) { event.Skip(); }
void VersellaFrame::OnHighlightDuration(wxCommandEvent& event) { event.Skip(); }
void VersellaFrame::OnLyricsView(wxCommandEvent& event) { event.Skip(); }
void VersellaFrame::OnLyricsFont(wxCommandEvent& event) { event.Skip(); }
void VersellaFrame::OnUserGuide(wxCommandEvent& event) { event.Skip(); }
void VersellaFrame::OnTips(wxCommandEvent& event) { event.Skip(); }
void VersellaFrame::OnAbout(wxCommandEvent& event) { event.Skip(); }
// Reached by the Open tool; a derived frame may handle it apart from the menu's Open.
void VersellaFrame::OnOpen(wxCommandEvent& event) { event.Skip(); }
// Skip lets the grid's own processing of the change go on.
void VersellaFrame::OnGridCellChange(wxGridEvent& event) { event.Skip(); }
void VersellaFrame::OnGridCellRightClick(wxGridEvent& event) { event.Skip(); }
// Connected on the lyrics view itself, since its double clicks would not reach the frame
// otherwise.
void VersellaFrame::OnLyricsDClick(wxMouseEvent& event) { event.Skip(); }
void VersellaFrame::OnPlay(wxCommandEvent& event) { event.Skip(); }
void VersellaFrame::OnPause(wxCommandEvent& event) { event.Skip(); }
// Sent when the slider is let go at a new position.
void VersellaFrame::OnSliderChanged(wxScrollEvent& event) { event.Skip(); }
// Sent repeatedly while the slider's thumb is dragged, before the final change event.
void VersellaFrame::OnSliderTrack(wxScrollEvent& event) { event.Skip(); }

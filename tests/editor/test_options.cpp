/*
 * test_options.cpp - the Options and Help menus: the three check items,
 * the highlight duration, the lyrics font, the user guide, the tips and
 * the about box; the size of the main window at a first start; and the
 * manual that the build typesets.
 */
#include "EditorFixture.h"

#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/fontdlg.h>
#include <wx/grid.h>
#include <wx/menu.h>
#include <wx/mimetype.h>
#include <wx/stattext.h>
#include <wx/textdlg.h>
#include <wx/toolbar.h>

#include <climits>
#include <dlfcn.h>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{

// Every window below parent, depth first.
void CollectChildren(wxWindow* parent, std::vector<wxWindow*>& found)
{
    for (wxWindow* child : parent->GetChildren())
    {
        found.push_back(child);
        CollectChildren(child, found);
    }
}

template <class T>
std::vector<T*> ChildrenOfKind(wxWindow* parent)
{
    std::vector<wxWindow*> all;
    CollectChildren(parent, all);
    std::vector<T*> matching;
    for (wxWindow* window : all)
    {
        if (T* t = dynamic_cast<T*>(window))
            matching.push_back(t);
    }
    return matching;
}

// The texts of a dialog's labels, one a line.
wxString LabelTexts(wxWindow* dialog)
{
    wxString texts;
    for (wxStaticText* label : ChildrenOfKind<wxStaticText>(dialog))
        texts << label->GetLabelText() << "\n";
    return texts;
}

// What the text entry dialog offered.
struct TextEntrySeen
{
    bool shown = false;
    wxString value;
    wxString caption;
    wxString labels;
};

// Answers the text entry dialog: types the text and clicks OK, or cancels.
class TextEntryAnswer
    : public wxExpectModalBase<wxTextEntryDialog, TextEntryAnswer>
{
public:
    // A null text cancels.
    TextEntryAnswer(const char* text, TextEntrySeen* seen)
        : m_text(text), m_seen(seen)
    {
    }

protected:
    int OnInvoked(wxTextEntryDialog* dialog) const override
    {
        m_seen->shown = true;
        m_seen->value = dialog->GetValue();
        m_seen->caption = dialog->GetTitle();
        m_seen->labels = LabelTexts(dialog);
        if (!m_text)
            return wxID_CANCEL;
        dialog->SetValue(wxString::FromUTF8(m_text));
        return wxID_OK;
    }

private:
    const char* m_text;
    TextEntrySeen* m_seen;
};

// What the font dialog offered.
struct FontDialogSeen
{
    bool shown = false;
    wxFont initialFont;
    wxString caption;
    wxWindow* parent = nullptr;
};

// Answers the font dialog: cancels, or chooses the given font.
class FontDialogAnswer : public wxExpectModalBase<wxFontDialog, FontDialogAnswer>
{
public:
    FontDialogAnswer(const wxFont& choice, FontDialogSeen* seen)
        : m_choice(choice), m_seen(seen)
    {
    }

protected:
    int OnInvoked(wxFontDialog* dialog) const override
    {
        m_seen->shown = true;
        m_seen->initialFont = dialog->GetFontData().GetInitialFont();
        m_seen->caption = dialog->GetTitle();
        m_seen->parent = dialog->GetParent();
        if (!m_choice.IsOk())
            return wxID_CANCEL;
        dialog->GetFontData().SetChosenFont(m_choice);
        return wxID_OK;
    }

private:
    wxFont m_choice;
    FontDialogSeen* m_seen;
};

// GTK's about window is no window of the toolkit's, so the test reads it
// through GTK itself.

// What GTK's about window shows.
struct AboutWindow
{
    void* window = nullptr;
    std::string title;
    std::string name;
    std::string version;
    std::string comments;
    std::string copyright;
    std::string website;
    std::string websiteLabel;
    wxSize logoSize;
    void* transientFor = nullptr;
};

std::string TextOrEmpty(const char* text)
{
    return text ? text : "";
}

// The about window that is open, if any.
AboutWindow FindAboutWindow()
{
    using ListToplevels = GtkListNode* (*)();
    using FreeList = void (*)(GtkListNode*);
    using TypeGetter = unsigned long (*)();
    using IsA = int (*)(void*, unsigned long);
    using TextGetter = const char* (*)(void*);
    using PointerGetter = void* (*)(void*);
    using Dimension = int (*)(void*);

    const auto aboutType =
        GtkFunction<TypeGetter>("gtk_about_dialog_get_type")();
    const auto isA = GtkFunction<IsA>("g_type_check_instance_is_a");
    const auto text = [](const char* getter, void* window) {
        return TextOrEmpty(GtkFunction<TextGetter>(getter)(window));
    };

    AboutWindow about;
    GtkListNode* windows = GtkFunction<ListToplevels>("gtk_window_list_toplevels")();
    for (GtkListNode* node = windows; node; node = node->next)
    {
        if (!isA(node->data, aboutType))
            continue;
        void* window = node->data;
        about.window = window;
        about.title = text("gtk_window_get_title", window);
        about.name = text("gtk_about_dialog_get_program_name", window);
        about.version = text("gtk_about_dialog_get_version", window);
        about.comments = text("gtk_about_dialog_get_comments", window);
        about.copyright = text("gtk_about_dialog_get_copyright", window);
        about.website = text("gtk_about_dialog_get_website", window);
        about.websiteLabel = text("gtk_about_dialog_get_website_label", window);
        if (void* logo = GtkFunction<PointerGetter>("gtk_about_dialog_get_logo")(window))
        {
            about.logoSize =
                wxSize(GtkFunction<Dimension>("gdk_pixbuf_get_width")(logo),
                       GtkFunction<Dimension>("gdk_pixbuf_get_height")(logo));
        }
        about.transientFor =
            GtkFunction<PointerGetter>("gtk_window_get_transient_for")(window);
    }
    GtkFunction<FreeList>("g_list_free")(windows);
    return about;
}

// Closes the about window as its Close button does.
void CloseAboutWindow(void* window)
{
    using Respond = void (*)(void*, int);
    const int GTK_RESPONSE_CLOSE = -7;
    GtkFunction<Respond>("gtk_dialog_response")(window, GTK_RESPONSE_CLOSE);
}

std::string ReadFile(const wxString& path)
{
    std::ifstream in(path.utf8_string(), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteFile(const wxString& path, const std::string& content)
{
    std::ofstream out(path.utf8_string(), std::ios::binary);
    out << content;
    ASSERT_TRUE(out.good()) << path.utf8_string();
}

void MakeFolder(const wxString& path)
{
    ASSERT_TRUE(wxFileName::Mkdir(path, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL));
}

// The output of a shell command, or nothing when it fails.
std::string CommandOutput(const std::string& command)
{
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return output;
    char buffer[4096];
    size_t count;
    while ((count = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, count);
    if (pclose(pipe) != 0)
        output.clear();
    return output;
}

std::string ShellQuoted(const wxString& text)
{
    std::string quoted = "'";
    for (char c : text.utf8_string())
    {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

} // namespace

class EditorOptions : public EditorTest
{
protected:
    // Sends the menu command as the menu does, check mark toggle included.
    void Choose(int id) { EXPECT_TRUE(Frame()->ProcessCommand(id)); }

    bool IsChecked(int id) { return Frame()->GetMenuBar()->IsChecked(id); }

    // The programs known to the desktop are looked up in the folders that
    // the XDG variables name; the test points them at its own folders, so
    // that only the applications it installs there exist. The MIME types
    // manager reads them anew after ClearData.
    void UseOnlyOwnApplications()
    {
        MakeFolder(Home() + "/.local/share/applications");
        MakeFolder(Home() + "/system-share");
        ASSERT_EQ(setenv("XDG_DATA_HOME",
                         (Home() + "/.local/share").utf8_string().c_str(), 1), 0);
        ASSERT_EQ(setenv("XDG_DATA_DIRS",
                         (Home() + "/system-share").utf8_string().c_str(), 1), 0);
        wxTheMimeTypesManager->ClearData();
    }

    // Installs a PDF viewer for the desktop: a program on the PATH that
    // writes the file it is asked to open into viewerLog. (The toolkit
    // reads the command of an application entry in lower case, so the
    // entry names the program alone, in lower case, and lets the PATH find
    // it in the test's folder.)
    void InstallPdfViewer(const wxString& viewerLog)
    {
        const wxString bin = Home() + "/bin";
        MakeFolder(bin);
        const wxString viewer = bin + "/versella-test-pdf-viewer";
        WriteFile(viewer,
                  "#!/bin/sh\n"
                  "printf '%s\\n' \"$1\" > " + ShellQuoted(viewerLog + ".part") +
                      " && mv " + ShellQuoted(viewerLog + ".part") + " " +
                      ShellQuoted(viewerLog) + "\n");
        ASSERT_TRUE(wxFileName(viewer).SetPermissions(wxS_IRUSR | wxS_IWUSR | wxS_IXUSR));
        const char* path = std::getenv("PATH");
        ASSERT_EQ(setenv("PATH", (bin.utf8_string() + ":" + (path ? path : "/usr/bin:/bin")).c_str(), 1), 0);
        WriteFile(Home() + "/.local/share/applications/test-pdf-viewer.desktop",
                  "[Desktop Entry]\n"
                  "Type=Application\n"
                  "Name=Test PDF viewer\n"
                  "Exec=versella-test-pdf-viewer %f\n"
                  "MimeType=application/pdf;\n");
        wxTheMimeTypesManager->ClearData();
    }
};

// ---------------------------------------------------------- check items

// Each check item flips its setting, and its mark follows, also when the
// event does not come from the menu (which toggles the mark by itself).
TEST_F(EditorOptions, CheckItemsToggleTheirSettingAndMark)
{
    VersellaFrameCode* frame = StartWithoutTips();
    ASSERT_NE(frame, nullptr);

    const struct
    {
        int id;
        bool* setting;
        const char* key;
    } items[] = {
        { ID_VIEWTOOLBAR, &g_app->m_showToolbar, "Settings/toolbar" },
        { ID_STOPWATCH, &g_app->m_stopwatch, "Settings/synctimer" },
        { ID_LYRICSVIEW, &g_app->m_lyricsView, "Settings/textwindow" },
    };
    for (const auto& item : items)
    {
        SCOPED_TRACE(item.key);
        const bool initial = *item.setting;
        ASSERT_EQ(IsChecked(item.id), initial);

        wxCommandEvent command(wxEVT_MENU, item.id);
        command.SetEventObject(frame);
        frame->ProcessWindowEvent(command);
        EXPECT_EQ(*item.setting, !initial);
        EXPECT_EQ(IsChecked(item.id), !initial);

        Choose(item.id);
        EXPECT_EQ(*item.setting, initial);
        EXPECT_EQ(IsChecked(item.id), initial);

        Choose(item.id);
        EXPECT_EQ(*item.setting, !initial);
        EXPECT_EQ(IsChecked(item.id), !initial);
    }

    // The changed settings are stored when the window closes.
    CloseEditor();
    std::map<std::string, std::string> keys = ReadSettings();
    EXPECT_EQ(keys["Settings/toolbar"], "0");
    EXPECT_EQ(keys["Settings/synctimer"], "1");
    EXPECT_EQ(keys["Settings/textwindow"], "1");
}

TEST_F(EditorOptions, HidingTheToolBarGivesItsRoomToTheTable)
{
    VersellaFrameCode* frame = StartWithoutTips();
    ASSERT_NE(frame, nullptr);
    wxToolBar* toolBar = frame->GetToolBar();
    wxGrid* grid = EditorTestAccess::Grid(*frame);
    ASSERT_TRUE(toolBar->IsShown());
    const int toolBarHeight = toolBar->GetSize().y;
    ASSERT_GT(toolBarHeight, 48);  // the tools are 48 pixels high
    const wxRect withToolBar = grid->GetScreenRect();

    Choose(ID_VIEWTOOLBAR);
    EXPECT_FALSE(toolBar->IsShown());
    EXPECT_FALSE(IsChecked(ID_VIEWTOOLBAR));
    // The table moves up into the tool bar's place and grows by its height.
    EXPECT_TRUE(RunUntil([&] {
        return grid->GetScreenRect().GetHeight() >= withToolBar.GetHeight() + 48;
    })) << grid->GetScreenRect().GetHeight() << " against "
        << withToolBar.GetHeight();
    EXPECT_LE(grid->GetScreenRect().GetTop(), withToolBar.GetTop() - 48);
    EXPECT_EQ(grid->GetScreenRect().GetBottom(), withToolBar.GetBottom());

    Choose(ID_VIEWTOOLBAR);
    EXPECT_TRUE(toolBar->IsShown());
    EXPECT_TRUE(IsChecked(ID_VIEWTOOLBAR));
    EXPECT_TRUE(RunUntil([&] { return grid->GetScreenRect() == withToolBar; }))
        << "the table did not give the room back";
}

TEST_F(EditorOptions, SwitchingTheLyricsViewOffBringsTheTableBack)
{
    VersellaFrameCode* frame = StartWithoutTips("textwindow=1\n");
    ASSERT_NE(frame, nullptr);
    wxGrid* grid = EditorTestAccess::Grid(*frame);
    wxTextCtrl* view = EditorTestAccess::LyricsView(*frame);
    ASSERT_TRUE(g_app->m_lyricsView);

    // The lyrics view in the table's place, as Play leaves it.
    grid->Hide();
    view->Show();
    frame->Layout();

    Choose(ID_LYRICSVIEW);
    EXPECT_FALSE(g_app->m_lyricsView);
    EXPECT_TRUE(grid->IsShown());
    EXPECT_FALSE(view->IsShown());
    EXPECT_GT(grid->GetSize().y, 100);

    // Switched on, nothing changes until the next Play.
    Choose(ID_LYRICSVIEW);
    EXPECT_TRUE(g_app->m_lyricsView);
    EXPECT_TRUE(grid->IsShown());
    EXPECT_FALSE(view->IsShown());
}

// ---------------------------------------------------- highlight duration

TEST_F(EditorOptions, HighlightDurationEntries)
{
    ASSERT_NE(StartWithoutTips(), nullptr);

    const struct
    {
        const char* entry;  // null: Cancel
        int expected;       // from the default 8 (0.8 s)
    } cases[] = {
        { "1.5", 15 },
        { "0.25", 2 },  // truncated
        { "0", 0 },
        { "-1", -10 },
        { " 1.5", 15 },  // white space before the number is allowed
        { "2e1", 200 },
        { "abc", 8 },
        { "1,5", 8 },   // the decimal separator is the point
        { "1.5 ", 8 },  // nothing may follow the number
        { "", 8 },
        { nullptr, 8 },
        // tenths that fit a 32-bit int, and those that do not
        { "214748364.7", INT_MAX },
        { "-214748364.8", INT_MIN },
        { "214748364.8", 8 },
        { "-214748364.9", 8 },
        { "1e300", 8 },
        { "inf", 8 },
        { "nan", 8 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.entry ? c.entry : "(Cancel)");
        g_app->m_highlight = 8;
        TextEntrySeen seen;
        wxTEST_DIALOG(Choose(ID_HIGHLIGHT), TextEntryAnswer(c.entry, &seen));
        ASSERT_TRUE(seen.shown);
        EXPECT_EQ(seen.value, "0.8");
        EXPECT_EQ(seen.caption, "Highlight duration");
        EXPECT_TRUE(seen.labels.Contains("Duration in seconds")) << seen.labels;
        EXPECT_EQ(g_app->m_highlight, c.expected);
    }

    // The stored value is what the next close writes.
    g_app->m_highlight = 8;
    TextEntrySeen seen;
    wxTEST_DIALOG(Choose(ID_HIGHLIGHT), TextEntryAnswer("1.5", &seen));
    CloseEditor();
    EXPECT_EQ(ReadSettings()["Settings/highlight"], "15");
}

TEST_F(EditorOptions, HighlightDurationOffersTheCurrentValueInSeconds)
{
    ASSERT_NE(StartWithoutTips(), nullptr);
    const struct
    {
        int tenths;
        const char* shown;
    } cases[] = {
        { 15, "1.5" }, { 0, "0.0" }, { -10, "-1.0" }, { 2, "0.2" },
        { INT_MAX, "214748364.7" }, { INT_MIN, "-214748364.8" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.shown);
        g_app->m_highlight = c.tenths;
        TextEntrySeen seen;
        // OK on the offered text keeps the value.
        wxTEST_DIALOG(Choose(ID_HIGHLIGHT), TextEntryAnswer(c.shown, &seen));
        EXPECT_EQ(seen.value, c.shown);
        EXPECT_EQ(g_app->m_highlight, c.tenths);
    }
}

// ---------------------------------------------------------- lyrics font

TEST_F(EditorOptions, LyricsFontDialog)
{
    VersellaFrameCode* frame = StartWithoutTips();
    ASSERT_NE(frame, nullptr);
    const wxFont before = g_app->m_lyricsFont;
    ASSERT_TRUE(before.IsOk());

    // Cancel keeps the font.
    FontDialogSeen seen;
    wxTEST_DIALOG(Choose(ID_LYRICSFONT), FontDialogAnswer(wxNullFont, &seen));
    ASSERT_TRUE(seen.shown);
    EXPECT_EQ(seen.caption, "Lyrics font");
    EXPECT_EQ(seen.parent, frame);
    EXPECT_EQ(seen.initialFont, before);
    EXPECT_EQ(g_app->m_lyricsFont, before);

    // A chosen font becomes the setting, and is stored at the close.
    const wxFont serif(wxFontInfo(18).Family(wxFONTFAMILY_ROMAN).Italic());
    wxTEST_DIALOG(Choose(ID_LYRICSFONT), FontDialogAnswer(serif, &seen));
    EXPECT_EQ(g_app->m_lyricsFont, serif);
    CloseEditor();
    EXPECT_EQ(ReadSettings()["Settings/lyricsfont"],
              serif.GetNativeFontInfoDesc().utf8_string());
}

TEST_F(EditorOptions, LyricsFontDialogWithoutAStoredFont)
{
    ASSERT_NE(StartWithoutTips("lyricsfont=abc\n"), nullptr);
    ASSERT_FALSE(g_app->m_lyricsFont.IsOk());

    FontDialogSeen seen;
    wxTEST_DIALOG(Choose(ID_LYRICSFONT), FontDialogAnswer(wxNullFont, &seen));
    ASSERT_TRUE(seen.shown);
    EXPECT_FALSE(g_app->m_lyricsFont.IsOk());
}

// ------------------------------------------------------------------ tips

TEST_F(EditorOptions, TipsWithTipsSwitchedOffStartAtTheFirstAndSwitchThemOn)
{
    std::vector<wxString> tips;
    std::ifstream in(VERSELLA_SOURCE_DOC "/versella.tips");
    for (std::string line; std::getline(in, line);)
        tips.push_back(wxString::FromUTF8(line));
    ASSERT_GE(tips.size(), 4u);

    VersellaFrameCode* frame = StartWithoutTips();
    ASSERT_NE(frame, nullptr);
    ASSERT_EQ(g_app->m_tipIndex, -1);

    TipDialogSeen seen;
    wxTEST_DIALOG(Choose(ID_TIPS), TipDialogAnswer(true, &seen));
    ASSERT_TRUE(seen.shown);
    EXPECT_EQ(seen.tip, tips[0]);
    EXPECT_TRUE(seen.boxChecked);
    EXPECT_EQ(seen.parent, frame);
    EXPECT_EQ(g_app->m_tipIndex, 1);

    // With tips on, the dialog goes on where they stopped; clearing the
    // box switches them off.
    g_app->m_tipIndex = 3;
    seen = TipDialogSeen();
    wxTEST_DIALOG(Choose(ID_TIPS), TipDialogAnswer(false, &seen));
    EXPECT_EQ(seen.tip, tips[3]);
    EXPECT_TRUE(seen.boxChecked);
    EXPECT_EQ(g_app->m_tipIndex, -1);
    CloseEditor();
    EXPECT_EQ(ReadSettings()["Settings/tip"], "-1");
}

// ------------------------------------------------------------- about box

TEST_F(EditorOptions, AboutBoxShowsTheProgramAndLinksToTheManual)
{
    VersellaFrameCode* frame = StartWithoutTips();
    ASSERT_NE(frame, nullptr);

    {
        EditorDialogHook noToolkitDialog(__FILE__, __LINE__);
        Choose(wxID_ABOUT);
        noToolkitDialog.CheckUnmetExpectations();
    }
    AboutWindow about;
    ASSERT_TRUE(RunUntil([&] {
        about = FindAboutWindow();
        return about.window != nullptr;
    })) << "no about window";

    EXPECT_EQ(about.title, "About Versella");
    EXPECT_EQ(about.name, "Versella");
    EXPECT_EQ(about.version, "1.1.5108");
    EXPECT_EQ(about.comments,
              "A utility to create or change SYLT frames in an ID3 tag of an MP3 track.");
    EXPECT_EQ(about.copyright, "Copyright \xC2\xA9 2026 the Versella developers");
    EXPECT_EQ(about.logoSize, wxSize(48, 48));
    EXPECT_EQ(about.transientFor, static_cast<void*>(frame->GetHandle()));

    // The link is the installed manual's location, shown as it is.
    const wxString manual = g_app->m_docDir + "/versella.pdf";
    EXPECT_EQ(about.website, ("file://" + manual).utf8_string());
    EXPECT_EQ(about.websiteLabel, about.website);
    EXPECT_TRUE(wxFileExists(
        wxFileName::URLToFileName(wxString::FromUTF8(about.website)).GetFullPath()));

    CloseAboutWindow(about.window);
    EXPECT_TRUE(RunUntil([] { return FindAboutWindow().window == nullptr; }));
}

TEST_F(EditorOptions, AboutLinkIsAFileUrlOfTheDocumentationFolder)
{
    ASSERT_NE(StartWithoutTips(), nullptr);
    g_app->m_docDir = "/opt/my music/Versella #2/doc";

    const wxAboutDialogInfo info = EditorTestAccess::AboutInfo();
    EXPECT_EQ(info.GetName(), "Versella");
    EXPECT_EQ(info.GetVersion(), "1.1.5108");
    ASSERT_TRUE(info.HasWebSite());
    const wxString url = info.GetWebSiteURL();
    EXPECT_TRUE(url.StartsWith("file:///")) << url;
    EXPECT_FALSE(url.Contains(" ")) << url;
    EXPECT_EQ(wxFileName::URLToFileName(url).GetFullPath(),
              "/opt/my music/Versella #2/doc/versella.pdf");
    EXPECT_EQ(info.GetWebSiteDescription(), url);
    EXPECT_TRUE(info.HasIcon());
    EXPECT_EQ(info.GetIcon().GetSize(), wxSize(48, 48));
}

// ------------------------------------------------------------ user guide

TEST_F(EditorOptions, UserGuideOpensTheManualWithTheProgramForPdfFiles)
{
    UseOnlyOwnApplications();
    const wxString viewerLog = Home() + "/opened.txt";
    InstallPdfViewer(viewerLog);

    VersellaFrameCode* frame = StartWithoutTips();
    ASSERT_NE(frame, nullptr);

    // Help > User Guide shows no box, and the viewer is given the manual.
    const auto openedByViewer = [&](const wxString& manual) {
        if (wxFileExists(viewerLog))
            wxRemoveFile(viewerLog);
        {
            EditorDialogHook noDialog(__FILE__, __LINE__);
            Choose(wxID_HELP);
            noDialog.CheckUnmetExpectations();
        }
        EXPECT_TRUE(RunUntil([&] { return wxFileExists(viewerLog); }))
            << "the viewer was not started";
        EXPECT_EQ(ReadFile(viewerLog), manual.utf8_string() + "\n");
    };

    // The manual that the build made, in the build's doc folder.
    const wxString manual = g_app->m_docDir + "/versella.pdf";
    ASSERT_TRUE(wxFileExists(manual));
    EXPECT_EQ(EditorTestAccess::ManualPath(), manual);
    openedByViewer(manual);

    // A documentation folder whose name a shell would take apart: the
    // viewer still gets the whole path as one argument.
    g_app->m_docDir = Home() + "/my docs; $HOME & 'more'";
    MakeFolder(g_app->m_docDir);
    WriteFile(g_app->m_docDir + "/versella.pdf", "%PDF-1.4\n");
    openedByViewer(g_app->m_docDir + "/versella.pdf");
}

TEST_F(EditorOptions, UserGuideWithoutAProgramForPdfFilesSaysWhereTheManualIs)
{
    UseOnlyOwnApplications();
    VersellaFrameCode* frame = StartWithoutTips();
    ASSERT_NE(frame, nullptr);
    const wxString manual = g_app->m_docDir + "/versella.pdf";
    ASSERT_TRUE(wxFileExists(manual));

    MessageBoxSeen seen;
    wxTEST_DIALOG(Choose(wxID_HELP), MessageBoxAnswer(wxID_OK, &seen));
    ASSERT_TRUE(seen.shown);
    EXPECT_EQ(seen.message,
              "No program for PDF files is known on this system.\n"
              "The user guide is the file \"" + manual + "\".");
    EXPECT_EQ(seen.caption, "Notice");
    EXPECT_TRUE(seen.style & wxOK);
    EXPECT_TRUE(seen.style & wxICON_INFORMATION);
    EXPECT_EQ(seen.parent, frame);
}

TEST_F(EditorOptions, UserGuideWithoutTheManualSaysItIsNotInstalled)
{
    UseOnlyOwnApplications();
    const wxString viewerLog = Home() + "/opened.txt";
    InstallPdfViewer(viewerLog);
    VersellaFrameCode* frame = StartWithoutTips();
    ASSERT_NE(frame, nullptr);

    // A program folder without a doc folder is its own documentation
    // folder; this one holds no manual.
    g_app->m_docDir = Home() + "/bin";
    MakeFolder(g_app->m_docDir);

    MessageBoxSeen seen;
    wxTEST_DIALOG(Choose(wxID_HELP), MessageBoxAnswer(wxID_OK, &seen));
    ASSERT_TRUE(seen.shown);
    EXPECT_EQ(seen.message, "The user guide is not installed.\n"
                            "It should be the file \"" +
                                g_app->m_docDir + "/versella.pdf\".");
    EXPECT_EQ(seen.caption, "Notice");
    EXPECT_TRUE(seen.style & wxICON_INFORMATION);
    EXPECT_EQ(seen.parent, frame);
    EXPECT_FALSE(wxFileExists(viewerLog));
}

// ---------------------------------------------------- first start's size

TEST(EditorFrameSize, FrameSizeToOpen)
{
    const wxRect screen(0, 0, 1280, 1024);
    const struct
    {
        wxSize stored;
        wxRect workArea;
        wxSize expected;
    } cases[] = {
        // nothing stored: a comfortable size, within the work area
        { wxSize(-1, -1), screen, wxSize(720, 540) },
        { wxSize(-1, -1), wxRect(0, 0, 640, 480), wxSize(640, 480) },
        { wxSize(-1, -1), wxRect(0, 30, 700, 1000), wxSize(700, 540) },
        { wxSize(-1, -1), wxRect(), wxSize(720, 540) },
        // one dimension stored
        { wxSize(800, -1), screen, wxSize(800, 540) },
        { wxSize(-1, 600), screen, wxSize(720, 600) },
        // a stored size is used as it is, as far as the work area goes
        { wxSize(1024, 768), screen, wxSize(1024, 768) },
        { wxSize(320, 240), screen, wxSize(320, 240) },
        { wxSize(1280, 1024), screen, wxSize(1280, 1024) },
        { wxSize(1024, 768), wxRect(0, 0, 640, 480), wxSize(640, 480) },
        { wxSize(5000, 4000), screen, wxSize(1280, 1024) },
        { wxSize(99999, 99999), wxRect(0, 30, 700, 1000), wxSize(700, 1000) },
        { wxSize(5000, 600), screen, wxSize(1280, 600) },
        { wxSize(800, 4000), screen, wxSize(800, 1024) },
        { wxSize(5000, -1), screen, wxSize(1280, 540) },
        { wxSize(5000, 4000), wxRect(), wxSize(5000, 4000) },
        // a size in which the layout does not fit counts as none at all
        { wxSize(800, 0), screen, wxSize(720, 540) },
        { wxSize(0, 0), wxRect(0, 0, 640, 480), wxSize(640, 480) },
        { wxSize(-5, -7), screen, wxSize(720, 540) },
        { wxSize(319, 600), screen, wxSize(720, 540) },
        { wxSize(800, 239), screen, wxSize(720, 540) },
        { wxSize(-1, 100), screen, wxSize(720, 540) },
        { wxSize(100, -1), screen, wxSize(720, 540) },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(FrameSizeToOpen(c.stored, c.workArea), c.expected)
            << c.stored.x << " " << c.stored.y << " in " << c.workArea.width
            << " x " << c.workArea.height;
    }
}

TEST_F(EditorOptions, FirstStartShowsTheWholeWindow)
{
    VersellaFrameCode* frame = StartWithoutTips();
    ASSERT_NE(frame, nullptr);
    // Xvfb's screen is 1280 x 1024, so the whole comfortable size fits.
    EXPECT_EQ(frame->GetSize(), wxSize(720, 540));

    // The table and the transport row lie inside the window, the table
    // with room for rows and both of its columns.
    wxGrid* grid = EditorTestAccess::Grid(*frame);
    wxTextCtrl* timeBox = EditorTestAccess::TimeBox(*frame);
    const wxSize client = frame->GetClientSize();
    ASSERT_TRUE(RunUntil([&] {
        return timeBox->GetRect().GetBottom() < client.y &&
               timeBox->GetRect().GetRight() < client.x;
    })) << "transport row cut: " << timeBox->GetRect().GetBottom() << " in "
        << client.y;
    EXPECT_GT(grid->GetSize().y, 200);
    EXPECT_GE(grid->GetSize().x, grid->GetColSize(0) + grid->GetColSize(1));

    // What is stored is the outer size.
    const wxSize outer = frame->GetSize();
    CloseEditor();
    EXPECT_EQ(ReadSettings()["Position/frame"],
              std::to_string(outer.x) + " " + std::to_string(outer.y));
}

// ---------------------------------------------------------------- manual

TEST(EditorManual, TheBuildTypesetsTheUserGuide)
{
    const std::string manual = VERSELLA_BUILD_DOC "/versella.pdf";
    const std::string info = CommandOutput("pdfinfo '" + manual + "'");
    ASSERT_FALSE(info.empty()) << "pdfinfo cannot read " << manual;

    const size_t pages = info.find("Pages:");
    ASSERT_NE(pages, std::string::npos) << info;
    EXPECT_GE(std::atoi(info.c_str() + pages + 6), 3) << info;
    EXPECT_NE(info.find("Versella User Guide"), std::string::npos) << info;

    // Every subject a new user needs has its section.
    const std::string text = CommandOutput("pdftotext '" + manual + "' -");
    for (const char* section : { "Opening a track", "Typing the lyrics",
                                 "Setting the times with the Space bar",
                                 "The lyrics view and the highlight",
                                 "Editing rows, offsets and checking the table",
                                 "Saving", "Importing and exporting LRC files",
                                 "The command-line programs", "lrcdump",
                                 "lrcmerge", "Options and help" })
    {
        EXPECT_NE(text.find(section), std::string::npos) << section;
    }
}

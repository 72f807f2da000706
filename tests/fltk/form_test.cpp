// The Linux window built in this process, without showing it: where its widgets sit against the
// shared tables, where the labels land, the four field operations, the arrows, the menu, pastes,
// the boxes' texts and what counts as an unsaved edit.
#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Hold_Browser.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Menu_Bar.H>
#include <FL/Fl_Menu_Item.H>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fields/record_walks.h"
#include "fltk/file_drop.h"
#include "fltk/fltk_editor.h"
#include "fltk/history_dialog.h"
#include "form/form_layout.h"
#include "form/number_stepping.h"
#include "history/history_entries.h"
#include "tests/fixtures/editor_fixture.h"
#include "tests/fixtures/lock_holder.h"
#include "tests/fixtures/save_fixture.h"
#include "text/code_page.h"
#include "text/shown_text.h"

namespace {

// The windows made here note their saves in a history of the test's own, never the user's, and
// keep the saves opened last in preferences under a home of the test's own.
std::string historyFile;

class ScratchHistory : public ::testing::Environment {
  public:
    void SetUp() override {
        state_ = std::make_unique<TempDirectory>();
        setenv("XDG_STATE_HOME", state_->path.c_str(), 1);
        setenv("HOME", state_->path.c_str(), 1);
        unsetenv(historySwitchVariable);
        historyFile = state_->path + "/orvandel/history";
    }
    void TearDown() override { state_.reset(); }

  private:
    std::unique_ptr<TempDirectory> state_;
};
const auto* scratchHistory = ::testing::AddGlobalTestEnvironment(new ScratchHistory);

struct Rect {
    int x, y, width, height;
    bool overlaps(const Rect& other) const {
        return x < other.x + other.width && other.x < x + width && y < other.y + other.height &&
               other.y < y + height;
    }
    bool inside(const Rect& outer) const {
        return x >= outer.x && y >= outer.y && x + width <= outer.x + outer.width &&
               y + height <= outer.y + outer.height;
    }
};

std::ostream& operator<<(std::ostream& out, const Rect& r) {
    return out << "(" << r.x << ", " << r.y << ", " << r.width << " x " << r.height << ")";
}

Rect rectOf(const Fl_Widget* widget) {
    return Rect{widget->x(), widget->y(), widget->w(), widget->h()};
}

// Each test's window starts with no saves opened last.
struct NoRecentSaves {
    NoRecentSaves() {
        std::remove((std::string(std::getenv("HOME")) + "/.fltk/orvandel/orvandel.prefs").c_str());
    }
};

struct LinuxWindow : ::testing::Test {
    NoRecentSaves noRecentSaves;
    EditorWindow window;
    FormArea& area = window.formArea();
    EditSession& session = window.session();  // the window's save; the tests use it too
    FltkField& field(int id) { return area.field(static_cast<FieldId>(id)); }
};

TEST_F(LinuxWindow, IsFixedAtTheSharedSizeWithTheFormBelowTheMenu) {
    EXPECT_EQ(window.w(), windowWidth);
    EXPECT_EQ(window.h(), windowHeight);
    EXPECT_STREQ(window.label(), "Orvandel - Saved Game Editor");
    EXPECT_EQ(window.resizable(), nullptr);
    EXPECT_EQ(area.resizable(), nullptr);
    EXPECT_EQ(rectOf(&window.menuBar()).height, menuBarHeight);
    EXPECT_EQ(area.x(), 0);
    EXPECT_EQ(area.y(), menuBarHeight);
    EXPECT_EQ(area.y() + area.h(), windowHeight);
}

TEST_F(LinuxWindow, PlacesEveryControlAtItsTablePlaceInTableOrder) {
    ASSERT_EQ(area.children(), FieldCount + 1);  // the controls, then the refusal hint
    for (int id = 0; id < FieldCount; ++id) {
        SCOPED_TRACE("field " + std::to_string(id));
        const FormControl& control = formControls[id];
        const RecordField& recorded = recordField(id);
        const FltkField& f = field(id);
        EXPECT_EQ(area.child(id), f.control) << "creation order";
        EXPECT_EQ(f.control->x() - area.x(), control.x);
        EXPECT_EQ(f.control->y() - area.y(), control.y);
        EXPECT_EQ(f.control->w(), control.width);
        int height = recorded.kind == FieldKind::Choice ? choiceClosedHeight : editFieldHeight;
        EXPECT_EQ(f.control->h(), height);
        EXPECT_EQ(f.kind, recorded.kind);
        if (recorded.kind == FieldKind::Choice) {
            ASSERT_NE(f.choice, nullptr);
            EXPECT_EQ(f.input, nullptr);
        } else {
            ASSERT_NE(f.input, nullptr);
            EXPECT_EQ(f.choice, nullptr);
            EXPECT_TRUE(f.input->inside(f.control));
        }
    }
    EXPECT_EQ(field(NameField).input->maximum_size(), static_cast<int>(layout::nameSize));

    Rect hint = rectOf(area.child(FieldCount));
    EXPECT_TRUE(hint.inside(rectOf(&area))) << hint;
    for (int id = 0; id < FieldCount; ++id)
        EXPECT_FALSE(hint.overlaps(rectOf(field(id).control))) << "field " << id;
}

TEST_F(LinuxWindow, NumberFieldsKeepTheirTextLeftOfTwoArrowsAtTheRightEdge) {
    for (int id = 0; id < FieldCount; ++id) {
        if (recordField(id).kind != FieldKind::Number) continue;
        SCOPED_TRACE("field " + std::to_string(id));
        auto* group = field(id).control->as_group();
        ASSERT_NE(group, nullptr);
        ASSERT_EQ(group->children(), 3);
        Rect whole = rectOf(group);
        Rect text = rectOf(group->child(0));
        Rect up = rectOf(group->child(1));
        Rect down = rectOf(group->child(2));
        EXPECT_EQ(text.x, whole.x);
        EXPECT_EQ(text.x + text.width, up.x);
        EXPECT_EQ(up.x + up.width, whole.x + whole.width);
        EXPECT_EQ(down.x, up.x);
        EXPECT_EQ(up.y, whole.y);
        EXPECT_EQ(down.y, up.y + up.height);
        EXPECT_EQ(down.y + down.height, whole.y + whole.height);
        EXPECT_TRUE(group->child(0)->visible_focus());
        EXPECT_FALSE(group->child(1)->visible_focus()) << "an arrow never takes the focus";
        EXPECT_FALSE(group->child(2)->visible_focus());
    }
}

// Every label and heading that the form paints, in window pixels with the form's font.
struct LabelRecorder {
    int originX, originY;
    std::vector<std::pair<std::string, Rect>> labels;
    static void record(void* context, int x, int y, const char* text, int length) {
        auto* self = static_cast<LabelRecorder*>(context);
        LabelBox box = formLabelBox(self->originX, self->originY, x, y, text, length);
        self->labels.push_back({std::string(text, static_cast<std::size_t>(length)),
                                Rect{box.x, box.y, box.width, box.height}});
    }
};

TEST_F(LinuxWindow, EveryLabelFitsBesideTheControlsWithoutOverlap) {
    // The font's measures come from the display, which the window opened to centre itself.
    LabelRecorder recorder{area.x(), area.y(), {}};
    drawFormLabels(TextPainter{LabelRecorder::record, &recorder});
    ASSERT_EQ(recorder.labels.size(), 25u);

    Rect form = rectOf(&area);
    for (std::size_t i = 0; i < recorder.labels.size(); ++i) {
        const auto& [text, box] = recorder.labels[i];
        SCOPED_TRACE(text);
        EXPECT_GT(box.width, 0);
        EXPECT_TRUE(box.inside(form)) << box;
        for (int id = 0; id < FieldCount; ++id)
            EXPECT_FALSE(box.overlaps(rectOf(field(id).control)))
                << box << " covers field " << id << " " << rectOf(field(id).control);
        for (std::size_t j = i + 1; j < recorder.labels.size(); ++j)
            EXPECT_FALSE(box.overlaps(recorder.labels[j].second))
                << box << " covers " << recorder.labels[j].first;
    }
    // The labels land at the shared positions, offset by the form's origin only.
    EXPECT_EQ(recorder.labels[0].first, "Character's Name:");
    EXPECT_EQ(recorder.labels[0].second.x, vitalsGroup.x);
    EXPECT_EQ(recorder.labels[0].second.y, menuBarHeight + vitalsGroup.y);
}

TEST_F(LinuxWindow, FieldsStartEmptyAndAnswerTheFourOperations) {
    for (int id = 0; id < FieldCount; ++id) {
        SCOPED_TRACE("field " + std::to_string(id));
        if (recordField(id).kind == FieldKind::Choice)
            EXPECT_EQ(selectedFieldEntry(&field(id)), -1);
        else
            EXPECT_EQ(getFieldText(&field(id), nullptr, 0), 0u);
    }

    FltkField* name = &field(NameField);
    setFieldText(name, "Aldric");
    EXPECT_EQ(getFieldText(name, nullptr, 0), 6u);
    char text[4];
    getFieldText(name, text, sizeof text);  // cut to the buffer, always terminated
    EXPECT_STREQ(text, "Ald");
    char whole[16];
    getFieldText(name, whole, sizeof whole);
    EXPECT_STREQ(whole, "Aldric");

    FltkField* level = &field(ExpLevelField);
    struct Case {
        int index, expected;
    };
    for (Case c : {Case{0, 0}, Case{11, 11}, Case{12, -1}, Case{5, 5}, Case{-1, -1}}) {
        selectFieldEntry(level, c.index);
        EXPECT_EQ(selectedFieldEntry(level), c.expected) << "index " << c.index;
    }
}

TEST_F(LinuxWindow, ListsHoldTheSharedEntriesInOrder) {
    for (int id = 0; id < FieldCount; ++id) {
        const RecordField& recorded = recordField(id);
        if (recorded.kind != FieldKind::Choice) continue;
        SCOPED_TRACE("field " + std::to_string(id));
        Fl_Choice* choice = field(id).choice;
        ASSERT_EQ(choice->size(), recorded.entryCount + 1);
        StringList entry = recorded.entries;
        for (int i = 0; i < recorded.entryCount; ++i, entry = nextString(entry))
            EXPECT_STREQ(choice->menu()[i].label(), entry) << "entry " << i;
    }
}

// A click on an arrow is the line code and then the end-of-scroll code, each on the field's
// whole width.
TEST_F(LinuxWindow, ArrowClicksStepWithinTheFieldsWidth) {
    struct Case {
        FieldId id;
        const char* shown;
        int arrow;  // 1 up, 2 down: the child of the field's group
        const char* expected;
    };
    const Case cases[] = {
        {AcPointsField, "99", 1, "99"},
        {AcPointsField, "99", 2, "98"},
        {HitPointsField, "1", 2, "1"},
        {HitPointsField, "9999", 1, "9999"},
        {StrengthField, "100", 2, "99"},
        {StrengthField, "150", 1, "150"},
        {PowerField, "007", 1, "8"},
        {TalentField, "", 2, ""},
        {TalentField, "", 1, "1"},
        {ExpPointsField, "9999998", 1, "9999999"},
        {ExpPointsField, "9999999", 1, "9999999"},
        {AcPointsField, "1234", 1, "123"},
        // The arrow's step is undone and the unsigned text of -5 written; the end-of-scroll
        // code that follows keeps its first three digits.
        {AcPointsField, "-5", 1, "429"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.shown) + (c.arrow == 1 ? " up" : " down"));
        FltkField* f = &field(c.id);
        setFieldText(f, c.shown);
        f->control->as_group()->child(c.arrow)->do_callback();
        char text[32];
        getFieldText(f, text, sizeof text);
        EXPECT_STREQ(text, c.expected);
    }
}

// Keys as FLTK hands them to the focused field.
void typeKeys(Fl_Input* input, const char* keys) {
    for (const char* key = keys; *key; ++key) {
        char text[2] = {*key, '\0'};
        Fl::e_keysym = static_cast<unsigned char>(*key);
        Fl::e_text = text;
        Fl::e_length = 1;
        Fl::e_state = 0;
        input->handle(FL_KEYBOARD);
    }
}

// Typing takes digits only, and only as many as the field shows: the digits of the largest
// value its arrows reach.
TEST_F(LinuxWindow, TypingKeepsDigitsThatFitTheField) {
    struct Case {
        FieldId id;
        const char* shown;
        bool selectAll;
        const char* keys;
        const char* expected;
    };
    const Case cases[] = {
        {StrengthField, "", false, "4a-2", "42"},
        {AcPointsField, "", false, "12345", "12"},
        {HitPointsField, "", false, "123456", "1234"},
        {ExpPointsField, "", false, "123456789", "1234567"},
        {AcPointsField, "99", true, "5", "5"},  // the selection makes room
        {AcPointsField, "99", false, "5", "99"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.shown) + " + " + c.keys);
        FltkField* f = &field(c.id);
        setFieldText(f, c.shown);
        if (c.selectAll) f->input->position(0, f->input->size());
        typeKeys(f->input, c.keys);
        char text[32];
        getFieldText(f, text, sizeof text);
        EXPECT_STREQ(text, c.expected);
    }
    // The name takes any character, up to 30.
    FltkField* name = &field(NameField);
    setFieldText(name, "");
    typeKeys(name->input, "Abc-1 xyzAbc-1 xyzAbc-1 xyzAbc-1 xyz");
    char text[64];
    getFieldText(name, text, sizeof text);
    EXPECT_STREQ(text, "Abc-1 xyzAbc-1 xyzAbc-1 xyzAbc");
}

// One event as FLTK hands it to the focused field: a key's text, or a pasted text.
int sendText(Fl_Input* input, int event, const std::string& text) {
    Fl::e_keysym = text.size() == 1 ? static_cast<unsigned char>(text[0]) : 0;
    Fl::e_text = const_cast<char*>(text.c_str());
    Fl::e_length = static_cast<int>(text.size());
    Fl::e_state = 0;
    return input->handle(event);
}

// Gives the window a code page for one test and puts the default back afterwards.
struct InCodePage {
    InCodePage(EditorWindow& window, unsigned codePage) : window(window) {
        const CodePage* chosen = findCodePage(codePage);
        EXPECT_NE(chosen, nullptr);
        if (chosen) window.useCodePage(*chosen);
    }
    ~InCodePage() { window.useCodePage(*findCodePage(fallbackCodePage)); }
    EditorWindow& window;
};

// Load then save through the widgets gives back every byte of the name, in every code page
// that can be chosen.
TEST_F(LinuxWindow, EveryNameByteSurvivesLoadAndSaveInEveryCodePage) {
    for (unsigned codePage : choosableCodePages) {
        SCOPED_TRACE("code page " + std::to_string(codePage));
        InCodePage chosen(window, codePage);
        // The 255 bytes 0x01-0xFF, 30 to a name, each name filling the field without a NUL.
        for (unsigned first = 1; first < 256; first += layout::nameSize) {
            CharacterRecord record{};
            for (std::size_t i = 0; i < layout::nameSize; ++i)
                record.bytes[i] = static_cast<unsigned char>(first + i <= 255 ? first + i : 'x');
            showRecord(record, area.form());
            CharacterRecord saved = record;
            std::memset(saved.bytes, 0, layout::nameSize);
            collectRecord(area.form(), saved);
            EXPECT_EQ(std::memcmp(saved.bytes, record.bytes, layout::nameSize), 0)
                << "bytes from " << first;
        }
    }
}

TEST_F(LinuxWindow, TheNameFieldShowsAndTakesOnlyCharactersOfTheCodePage) {
    FltkField* name = &field(NameField);
    char text[64];
    {
        InCodePage chosen(window, 1252);
        setFieldText(name, "Zo\xEB \x80\x81");  // 0x81 is undefined in 1252: U+0081
        EXPECT_STREQ(name->input->value(), "Zo\u00EB \u20AC\u0081");

        setFieldText(name, "");
        EXPECT_EQ(sendText(name->input, FL_KEYBOARD, "\u00E9"), 1);
        sendText(name->input, FL_KEYBOARD, "\u20AC");
        getFieldText(name, text, sizeof text);
        EXPECT_STREQ(text, "\xE9\x80");
        EXPECT_STREQ(area.refusalHint(), "");

        // A character outside the code page is not taken, typed or pasted, and the hint says so.
        for (int event : {FL_KEYBOARD, FL_PASTE}) {
            sendText(name->input, event, event == FL_PASTE ? "a\u03A9b" : "\u03A9");
            getFieldText(name, text, sizeof text);
            EXPECT_STREQ(text, "\xE9\x80") << event;
            EXPECT_NE(std::strstr(area.refusalHint(), "\"\u03A9\" (U+03A9)"), nullptr)
                << area.refusalHint();
            EXPECT_NE(std::strstr(area.refusalHint(), "code page 1252"), nullptr);
        }
        // The next text taken puts the hint away.
        sendText(name->input, FL_KEYBOARD, "x");
        EXPECT_STREQ(area.refusalHint(), "");

        // 30 characters fit however many bytes they take in UTF-8.
        setFieldText(name, "");
        std::string manyAccents;
        for (int i = 0; i < 31; ++i) manyAccents += "\u00E9";
        sendText(name->input, FL_PASTE, manyAccents);
        EXPECT_EQ(getFieldText(name, nullptr, 0), 30u);
    }
    {
        InCodePage chosen(window, 1251);
        setFieldText(name, "\xC8\xE2\xE0\xED");
        EXPECT_STREQ(name->input->value(), "\u0418\u0432\u0430\u043D");  // Иван
        sendText(name->input, FL_PASTE, "\u00E9");
        EXPECT_NE(std::strstr(area.refusalHint(), "code page 1251"), nullptr);
        getFieldText(name, text, sizeof text);
        EXPECT_STREQ(text, "\xC8\xE2\xE0\xED");
    }
}

// The File menu's items that show, with their commands: the saves opened last are hidden while
// the list is empty.
struct ShownItem {
    std::string text;
    long id;
    bool dividerBelow;
    int shortcut;
    bool operator==(const ShownItem& other) const {
        return text == other.text && id == other.id && dividerBelow == other.dividerBelow &&
               shortcut == other.shortcut;
    }
};

std::ostream& operator<<(std::ostream& out, const ShownItem& item) {
    return out << item.text << " (" << item.id << (item.dividerBelow ? ", divider" : "") << ")";
}

std::vector<ShownItem> shownFileItems(EditorWindow& window) {
    const Fl_Menu_Item* items = window.menuBar().menu();
    std::vector<ShownItem> shown;
    for (const Fl_Menu_Item* item = items + 1; item->label(); ++item)
        if (item->visible())
            shown.push_back(ShownItem{item->label(), item->argument(),
                                      (item->flags & FL_MENU_DIVIDER) != 0, item->shortcut()});
    return shown;
}

TEST_F(LinuxWindow, FileMenuFollowsTheSharedItems) {
    const Fl_Menu_Item* items = window.menuBar().menu();
    ASSERT_NE(items, nullptr);
    EXPECT_STREQ(items[0].label(), "&File");
    EXPECT_TRUE(items[0].submenu());
    // History... has no shortcut: Ctrl+H is a field's backspace in FLTK.
    const std::vector<ShownItem> expected = {{"&Open...", IDM_OPEN, true, FL_CTRL + 'o'},
                                             {"&Save", IDM_SAVE, false, FL_CTRL + 's'},
                                             {"&History...", IDM_HISTORY, true, 0},
                                             {"&Exit", IDM_EXIT, false, FL_CTRL + 'q'}};
    EXPECT_EQ(shownFileItems(window), expected);
    int count = 0;
    while (items[1 + count].label()) ++count;
    EXPECT_EQ(count, 4 + recentSaveCount) << "the popup ends after Exit";
}

TEST_F(LinuxWindow, KeepsTheKeyboardFocusItselfWhenActivated) {
    static_cast<Fl_Widget&>(window).handle(FL_FOCUS);
    EXPECT_EQ(Fl::focus(), &window);
}

// A paste is held to what typing takes: digits that fit for a number, no control character in
// the name, whose paste is cut at its first line break. A refusal leaves the field as it was
// and says why, as a refused typed letter does.
TEST_F(LinuxWindow, PastesAreHeldToWhatTypingTakes) {
    struct Case {
        FieldId id;
        const char* shown;
        std::string pasted;
        const char* expected;  // the field's text afterwards
        const char* hint;      // a part of the hint; "" when the paste is taken
    };
    const std::string manyDigits(10000, '7');
    const Case cases[] = {
        {StrengthField, "", "42", "42", ""},
        {StrengthField, "17", "12abc", "17", "digits only"},
        {StrengthField, "17", "-5", "17", "digits only"},
        {StrengthField, "17", "4\n", "17", "digits only"},
        {StrengthField, "", manyDigits, "", "no more digits"},
        {AcPointsField, "", "123", "", "no more digits"},  // two digits fit, as typed
        {ExpPointsField, "", "1234567", "1234567", ""},
        {NameField, "", "Bob\nSmith", "Bob", ""},
        {NameField, "", "Bob\r\nSmith", "Bob", ""},
        {NameField, "Al", "\nBob", "Al", ""},
        {NameField, "Al", "Bo\tb", "Al", "control character (\\x09)"},
        {NameField, "Al", "\x1b[31mX", "Al", "control character (\\x1b)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.shown) + " + paste of " + c.pasted.substr(0, 20));
        FltkField* f = &field(c.id);
        setFieldText(f, c.shown);
        f->input->position(f->input->size());
        area.showRefusalHint("");
        EXPECT_EQ(sendText(f->input, FL_PASTE, c.pasted), 1);
        EXPECT_STREQ(f->input->value(), c.expected);
        if (c.hint[0] == '\0')
            EXPECT_STREQ(area.refusalHint(), "");
        else
            EXPECT_NE(std::strstr(area.refusalHint(), c.hint), nullptr) << area.refusalHint();
    }

    // A typed letter and a pasted one are refused alike.
    FltkField* strength = &field(StrengthField);
    setFieldText(strength, "17");
    sendText(strength->input, FL_PASTE, "x");
    std::string pastedHint = area.refusalHint();
    area.showRefusalHint("");
    typeKeys(strength->input, "x");
    EXPECT_EQ(area.refusalHint(), pastedHint);
    EXPECT_STREQ(strength->input->value(), "17");

    // So is a control character in a text typed at once, as an input method gives it.
    FltkField* name = &field(NameField);
    setFieldText(name, "Al");
    name->input->position(name->input->size());
    sendText(name->input, FL_KEYBOARD, "b\tc");
    EXPECT_STREQ(name->input->value(), "Al");
    EXPECT_NE(std::strstr(area.refusalHint(), "control character"), nullptr);
}

// A text dropped on a field reaches it as FLTK gives it: the drag's events, then the dropped text
// as a paste (a file dropped never gets there: the window takes it).
TEST_F(LinuxWindow, DropsIntoTheNameAreHeldToItsRules) {
    struct Case {
        const char* shown;
        std::string dropped;
        const char* expected;  // the field's text afterwards
        const char* hint;      // a part of the hint; "" when the drop is taken
    };
    const Case cases[] = {
        // As a typed text: cut where the name's 30 characters end.
        {"", "Thornvale of the Seven Hills of Aldric", "Thornvale of the Seven Hills o", ""},
        {"Al", "do\xce\xa9", "Al", "U+03A9"},  // "doΩ": Ω is not in code page 1252
        {"Al", "do\tb", "Al", "control character"},
        {"Al", "do", "Aldo", ""},
    };
    FltkField* name = &field(NameField);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dropped);
        setFieldText(name, c.shown);
        name->input->position(name->input->size());
        area.showRefusalHint("");
        // Dropped at the text's end.
        Fl::e_x = name->input->x() + name->input->w() - 2;
        Fl::e_y = name->input->y() + name->input->h() / 2;
        for (int event : {FL_DND_ENTER, FL_DND_DRAG, FL_DND_RELEASE})
            EXPECT_EQ(name->input->handle(event), 1);
        sendText(name->input, FL_PASTE, c.dropped);
        EXPECT_STREQ(name->input->value(), c.expected);
        if (c.hint[0] == '\0')
            EXPECT_STREQ(area.refusalHint(), "");
        else
            EXPECT_NE(std::strstr(area.refusalHint(), c.hint), nullptr) << area.refusalHint();
    }
    // What the field shows is what a save writes.
    char text[64];
    getFieldText(name, text, sizeof text);
    EXPECT_STREQ(text, "Aldo");
}

// A modal box, answered from inside FLTK's loop: `answer` gets the box once it is shown and does
// to it what a user would. Looked for again until it shows.
template <typename Answer>
void answerBox(void* data) {
    for (Fl_Window* shown = Fl::first_window(); shown; shown = Fl::next_window(shown))
        if (shown->modal()) {
            (*static_cast<Answer*>(data))(shown);
            return;
        }
    Fl::repeat_timeout(0.01, answerBox<Answer>, data);
}

template <typename Answer>
void whenBoxShows(Answer& answer) {
    Fl::add_timeout(0.0, answerBox<Answer>, &answer);
}

// Every label of `box`'s widgets, joined.
std::string boxText(Fl_Window* box) {
    std::string text;
    for (int i = 0; i < box->children(); ++i)
        if (box->child(i)->label()) text += std::string(box->child(i)->label()) + "|";
    return text;
}

// The failure box shows the file's name escaped as the terminal line does: no line break, ESC
// or byte that is not UTF-8 reaches it raw.
TEST_F(LinuxWindow, AFailureBoxNamesTheFileEscapedAsTheTerminalDoes) {
    const std::string path = "/nonexistent/a\nb\x1b[31mc\xff\x07.sav";
    std::string shown;
    auto readAndClose = [&](Fl_Window* box) {
        shown = boxText(box);
        box->hide();
    };
    whenBoxShows(readAndClose);
    window.openChosenFile(path.c_str());
    EXPECT_NE(shown.find("a\\x0ab\\x1b[31mc\\xff\\x07.sav"), std::string::npos) << shown;
    for (char c : shown) EXPECT_FALSE(c > 0 && c < 0x20) << "a raw control character";
    window.hide();
}

// SPSS's data files are *.sav too, and long enough to hold a record: Open refuses one, saying
// why, and keeps the save it had.
TEST_F(LinuxWindow, OpenRefusesAnSpssDataFile) {
    TempDirectory directory;
    const std::string hero = directory.put("hero.sav", makeSave(demoRecord(), 12000));
    Bytes spss = makeSave(demoRecord(), 20000);
    const std::string header = "$FL2@(#) SPSS DATA FILE";
    std::copy(header.begin(), header.end(), spss.begin());
    const std::string survey = directory.put("survey.sav", spss);
    window.openChosenFile(hero.c_str());
    const std::string kept = session.path;
    std::string shown;
    auto readAndClose = [&](Fl_Window* box) {
        shown = boxText(box);
        box->hide();
    };
    whenBoxShows(readAndClose);
    window.openChosenFile(survey.c_str());
    char full[PATH_MAX];
    ASSERT_NE(realpath(survey.c_str(), full), nullptr);
    EXPECT_NE(shown.find("Cannot open " + std::string(full) +
                         ": it is an SPSS data file, not a saved game."),
              std::string::npos)
        << shown;
    EXPECT_EQ(session.path, kept);
    EXPECT_EQ(readBytes(survey), spss);
    window.hide();
}

// The question names the loaded file's last part, escaped, and each way out gives its answer.
TEST_F(LinuxWindow, TheUnsavedEditsQuestionNamesTheFileAndGivesEachAnswer) {
    TempDirectory directory;
    std::string path = directory.put("he\x1bro.sav", makeSave(demoRecord(), 12000));
    EditorMessage message{};
    ASSERT_EQ(openAndTell(session, path.c_str(), area.form(), &message), EditorOutcome::Loaded);

    struct Case {
        const char* button;  // the label of the button pressed; nullptr: the box is closed
        UnsavedEditsAnswer expected;
    };
    const Case cases[] = {{saveAnswerLabel, UnsavedEditsAnswer::Save},
                          {discardAnswerLabel, UnsavedEditsAnswer::Discard},
                          {cancelAnswerLabel, UnsavedEditsAnswer::Cancel},
                          {nullptr, UnsavedEditsAnswer::Cancel}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button ? c.button : "closed");
        std::string title, shown;
        auto readAndAnswer = [&](Fl_Window* box) {
            title = box->label() ? box->label() : "";
            shown = boxText(box);
            for (int i = 0; i < box->children(); ++i)
                if (c.button && box->child(i)->label() &&
                    std::strcmp(box->child(i)->label(), c.button) == 0)
                    box->child(i)->do_callback();
            if (!c.button) box->do_callback();
        };
        whenBoxShows(readAndAnswer);
        EXPECT_EQ(askAboutUnsavedEdits(session, window), c.expected);
        EXPECT_EQ(title, unsavedEditsCaption);
        EXPECT_NE(shown.find("Save changes to he\\x1bro.sav?"), std::string::npos) << shown;
    }
}

// Unsaved edits are what the form would save beyond what it held after the last load or save.
TEST_F(LinuxWindow, UnsavedEditsAreWhatTheFormWouldSaveBeyondTheLastLoadOrSave) {
    // The attributes' two copies differ, which Save would mend: that alone is no edit.
    CharacterRecord record = demoRecord();
    record.bytes[layout::attributesFirstCopyOffset] = 200;
    TempDirectory directory;
    const Bytes save = makeSave(record, 12000);
    std::string path = directory.put("hero.sav", save);
    const CharacterForm& form = area.form();
    UneditedCharacter unedited{};

    setFieldText(&field(StrengthField), "3");
    EXPECT_FALSE(formHasUnsavedEdits(session, form, unedited)) << "no file loaded";

    EditorMessage message{};
    ASSERT_EQ(openAndTell(session, path.c_str(), form, &message), EditorOutcome::Loaded);
    noteFormUnedited(session, form, unedited);
    EXPECT_FALSE(formHasUnsavedEdits(session, form, unedited));

    char loaded[32];
    for (FieldId id : {NameField, StrengthField, ExpPointsField}) {
        SCOPED_TRACE("field " + std::to_string(id));
        getFieldText(&field(id), loaded, sizeof loaded);
        setFieldText(&field(id), "9");
        EXPECT_TRUE(formHasUnsavedEdits(session, form, unedited));
        setFieldText(&field(id), loaded);  // put back: no edit
        EXPECT_FALSE(formHasUnsavedEdits(session, form, unedited));
    }
    int rank = selectedFieldEntry(&field(HackingField));
    selectFieldEntry(&field(HackingField), rank + 1);
    EXPECT_TRUE(formHasUnsavedEdits(session, form, unedited));

    // A save that fails (another program locks the file meanwhile) keeps the edits unsaved; one
    // that succeeds saves them.
    {
        LockHolder game(path, F_WRLCK);
        ASSERT_TRUE(game.locked);
        RetryTimer once = startRetrying(filesOf(session), 0);
        ASSERT_EQ(saveAndTell(session, form, &message, &once), EditorOutcome::SaveFailed);
    }
    EXPECT_TRUE(formHasUnsavedEdits(session, form, unedited));
    ASSERT_EQ(saveAndTell(session, form, &message), EditorOutcome::Saved);
    noteFormUnedited(session, form, unedited);
    EXPECT_FALSE(formHasUnsavedEdits(session, form, unedited));
}

// What History... showed: the title of the box or dialog, its lines (a box's labels joined, as
// boxText gives them), and whether the list and Put in Form could be used.
struct HistoryShown {
    std::string title;
    std::vector<std::string> lines;
    bool listActive = false, takeActive = false;
};

// Runs File > History... and reads what it shows; in the dialog, selects line `select` (none: 0)
// and presses the button labelled `button`.
HistoryShown runHistory(EditorWindow& window, int select, const char* button) {
    HistoryShown shown;
    auto readAndAnswer = [&](Fl_Window* box) {
        shown.title = box->label() ? box->label() : "";
        auto* dialog = dynamic_cast<HistoryDialog*>(box);
        if (!dialog) {
            shown.lines.push_back(boxText(box));
            box->hide();
            return;
        }
        Fl_Hold_Browser& list = dialog->list();
        for (int line = 1; line <= list.size(); ++line) shown.lines.push_back(list.text(line));
        shown.listActive = list.active();
        shown.takeActive = dialog->takeButton().active();
        if (select > 0) list.value(select);
        for (int i = 0; i < box->children(); ++i)
            if (button && box->child(i)->label() &&
                std::strcmp(box->child(i)->label(), button) == 0)
                box->child(i)->do_callback();
    };
    whenBoxShows(readAndAnswer);
    window.onHistory();
    return shown;
}

// Save as the menu runs it, its box closed.
void saveInWindow(EditorWindow& window) {
    auto close = [](Fl_Window* box) { box->hide(); };
    whenBoxShows(close);
    ASSERT_EQ(window.onSave(), EditorOutcome::Saved);
}

// The history's entries of the save at `path`, oldest first.
std::vector<HistoryEntry> savesOf(const std::string& path) {
    struct Reading {
        std::string save;
        std::vector<HistoryEntry> entries;
    } reading;
    char full[PATH_MAX];
    reading.save = realpath(path.c_str(), full) ? full : path;
    readHistory(
        platformFileAccess, historyFile.c_str(),
        [](void* context, const HistoryLine& line) {
            auto& reading = *static_cast<Reading*>(context);
            if (reading.save == line.save) reading.entries.push_back(line.entry);
            return true;
        },
        &reading);
    return reading.entries;
}

std::string summaryOf(int number, const HistoryEntry& entry, EntryState state) {
    char text[8192];
    BoundedText summary = startText(text, sizeof text);
    const NameShown names{findCodePage(fallbackCodePage), codePageToUtf8};
    appendEntrySummary(summary, number, entry, state, &names, historyArrow);
    return text;
}

// History... lists the open save's entries newest first, each line the core's summary of it
// against what followed (the newest against the save as it is now), names in UTF-8; the entry
// chosen goes into the form as unsaved edits, and Cancel changes nothing.
TEST_F(LinuxWindow, HistoryListsTheSavesNewestFirstAndPutsTheChosenOneInTheForm) {
    TempDirectory directory;
    const CharacterRecord original = RecordBuilder(3).name("Zo\xEB").record;
    const Bytes save = makeSave(original, 12000);
    const std::string path = directory.put("hero.sav", save);
    const std::string other = directory.put("other.sav", save);
    window.openChosenFile(other.c_str());  // a save of another file, which the list leaves out
    setFieldText(&field(StrengthField), "42");
    saveInWindow(window);
    window.openChosenFile(path.c_str());
    setFieldText(&field(StrengthField), "42");
    saveInWindow(window);
    setFieldText(&field(NameField), "Zo\xEB Bob");
    saveInWindow(window);

    const std::vector<HistoryEntry> entries = savesOf(path);
    ASSERT_EQ(entries.size(), 2u);
    ASSERT_EQ(savesOf(other).size(), 1u);
    const std::vector<std::string> expected = {summaryOf(0, entries[1], EntryState::Holds),
                                               summaryOf(1, entries[0], EntryState::Followed)};
    HistoryShown shown = runHistory(window, 0, historyCancelButton);
    EXPECT_EQ(shown.title, historyDialogTitle);
    EXPECT_EQ(shown.lines, expected);
    ASSERT_EQ(shown.lines.size(), 2u);
    EXPECT_NE(shown.lines[0].find("Name Zo\u00EB \u2192 Zo\u00EB Bob"), std::string::npos)
        << shown.lines[0];
    EXPECT_TRUE(shown.listActive && shown.takeActive);
    EXPECT_FALSE(window.hasUnsavedEdits());

    // The older entry: its record before is the character as it was loaded.
    runHistory(window, 2, historyTakeButton);
    EXPECT_EQ(std::memcmp(session.record.bytes, original.bytes, sizeof original.bytes), 0);
    char name[64];
    getFieldText(&field(NameField), name, sizeof name);
    EXPECT_STREQ(name, "Zo\xEB");
    EXPECT_TRUE(window.hasUnsavedEdits());

    // The game writes the save meanwhile: the newest entry no longer holds.
    Bytes newer = readBytes(path);
    newer[recordOffsetIn(newer) + layout::expPointsOffset] ^= 0x55;
    writeBytes(path, newer);
    shown = runHistory(window, 0, historyCancelButton);
    ASSERT_EQ(shown.lines.size(), 2u);
    EXPECT_EQ(shown.lines[0], summaryOf(0, entries[1], EntryState::ReplacedSince));
}

// With no save open History... says that one is needed; a save without entries shows a list that
// says so, and nothing to put in the form.
TEST_F(LinuxWindow, HistoryWithoutASaveOrItsEntriesSaysSo) {
    HistoryShown shown = runHistory(window, 0, nullptr);
    EXPECT_EQ(shown.title, historyDialogTitle);
    ASSERT_EQ(shown.lines.size(), 1u);
    EXPECT_NE(shown.lines[0].find(historyNoFileText), std::string::npos) << shown.lines[0];

    TempDirectory directory;
    window.openChosenFile(directory.put("new.sav", makeSave(demoRecord(), 12000)).c_str());
    shown = runHistory(window, 1, historyCancelButton);
    EXPECT_EQ(shown.title, historyDialogTitle);
    EXPECT_EQ(shown.lines, std::vector<std::string>{historyEmptyText});
    EXPECT_FALSE(shown.listActive);
    EXPECT_FALSE(shown.takeActive);
    EXPECT_FALSE(window.hasUnsavedEdits());

    // A history that cannot be read is said so, in the words every program uses, not shown empty.
    const std::string state = std::getenv("XDG_STATE_HOME");
    const std::string history = state + "/orvandel/history", aside = history + ".aside";
    mkdir((state + "/orvandel").c_str(), 0700);
    bool moved = std::rename(history.c_str(), aside.c_str()) == 0;
    ASSERT_EQ(mkdir(history.c_str(), 0700), 0);
    shown = runHistory(window, 0, nullptr);
    rmdir(history.c_str());
    if (moved) std::rename(aside.c_str(), history.c_str());
    EXPECT_EQ(shown.title, historyDialogTitle);
    ASSERT_EQ(shown.lines.size(), 1u);
    EXPECT_NE(
        shown.lines[0].find("Cannot read the history of saves " + history + ": it is a directory."),
        std::string::npos)
        << shown.lines[0];
}

// The saves opened last are listed before Exit, newest first, each once, numbered as their
// mnemonics, and kept for the next window; one that no longer exists leaves the list when chosen,
// with the reason; one that exists opens.
TEST_F(LinuxWindow, ListsTheSavesOpenedLastBeforeExit) {
    TempDirectory directory;
    const Bytes save = makeSave(demoRecord(), 12000);
    std::vector<std::string> paths;
    for (const char* name : {"a.sav", "b & @c.sav", "c.sav", "d.sav", "e.sav"}) {
        char full[PATH_MAX];
        ASSERT_NE(realpath(directory.put(name, save).c_str(), full), nullptr);
        paths.push_back(full);
    }
    window.openChosenFile(paths[0].c_str());
    window.openChosenFile(paths[1].c_str());
    window.openChosenFile(paths[0].c_str());
    const std::string shownB = "&2 " + directory.path + "/b && @@c.sav";
    std::vector<ShownItem> expected = {
        {"&Open...", IDM_OPEN, true, FL_CTRL + 'o'}, {"&Save", IDM_SAVE, false, FL_CTRL + 's'},
        {"&History...", IDM_HISTORY, true, 0},       {"&1 " + paths[0], IDM_RECENT_FIRST, false, 0},
        {shownB, IDM_RECENT_FIRST + 1, true, 0},     {"&Exit", IDM_EXIT, false, FL_CTRL + 'q'}};
    EXPECT_EQ(shownFileItems(window), expected);
    {
        EditorWindow next;
        EXPECT_EQ(shownFileItems(next), expected) << "kept in the preferences";
    }

    // Four at most; the oldest goes.
    for (int i = 2; i < 5; ++i) window.openChosenFile(paths[i].c_str());
    const RecentSaves& recent = window.recentSaves();
    ASSERT_EQ(recentSavesListed(recent), recentSaveCount);
    EXPECT_EQ(std::vector<std::string>(recent.paths, recent.paths + recentSaveCount),
              (std::vector<std::string>{paths[4], paths[3], paths[2], paths[0]}));

    // d.sav is gone: choosing it says so and drops it; choosing a.sav opens it.
    std::remove(paths[3].c_str());
    std::string shown;
    auto readAndClose = [&](Fl_Window* box) {
        shown = boxText(box);
        box->hide();
    };
    whenBoxShows(readAndClose);
    window.onRecent(1);
    EXPECT_NE(shown.find("Cannot open " + paths[3] + ": the file does not exist."),
              std::string::npos)
        << shown;
    EXPECT_EQ(std::vector<std::string>(recent.paths, recent.paths + recentSaveCount),
              (std::vector<std::string>{paths[4], paths[2], paths[0], ""}));
    EXPECT_EQ(shownFileItems(window).size(), 4u + 3u);
    window.onRecent(2);
    EXPECT_STREQ(session.path, paths[0].c_str());
    EXPECT_EQ(recent.paths[0], paths[0]);
}

// The title names the open save, with a star while the form holds an edit not yet saved; it
// follows the form whenever FLTK has handled what happened.
TEST_F(LinuxWindow, TheTitleNamesTheSaveAndMarksUnsavedEdits) {
    EXPECT_STREQ(window.label(), "Orvandel - Saved Game Editor");
    TempDirectory directory;
    window.openChosenFile(directory.put("demo.sav", makeSave(demoRecord(), 12000)).c_str());
    EXPECT_STREQ(window.label(), "demo.sav - Orvandel - Saved Game Editor");
    setFieldText(&field(StrengthField), "3");
    Fl::wait(0.0);
    EXPECT_STREQ(window.label(), "demo.sav* - Orvandel - Saved Game Editor");
    saveInWindow(window);
    Fl::wait(0.0);
    EXPECT_STREQ(window.label(), "demo.sav - Orvandel - Saved Game Editor");
    window.hide();
}

// Tab goes round the fields: from the last to the first, and Shift+Tab back.
TEST_F(LinuxWindow, TabWrapsFromTheLastFieldToTheFirst) {
    window.show();
    Fl_Widget* first = field(NameField).input;
    Fl_Widget* last = field(FieldCount - 1).control;
    struct Case {
        Fl_Widget* from;
        int state;
        Fl_Widget* to;
    };
    for (const Case& c : {Case{last, 0, first}, Case{first, FL_SHIFT, last}}) {
        Fl::focus(c.from);
        Fl::e_keysym = FL_Tab;
        Fl::e_state = c.state;
        Fl::e_text = const_cast<char*>("\t");
        Fl::e_length = 1;
        Fl::handle(FL_KEYBOARD, &window);
        EXPECT_EQ(Fl::focus(), c.to) << (c.state ? "Shift+Tab" : "Tab");
    }
    Fl::e_state = 0;
    Fl::e_keysym = 0;
    window.hide();
}

// What a drop's text is: a file manager's list of URIs, or a text for a field.
TEST(FileDrop, ReadsTheFirstUriOfAListAndDecodesAFilesPath) {
    struct Case {
        std::string dropped;
        DropKind kind;
        std::string path;  // File
        std::string uri;   // File and NotAFile
    };
    const Case cases[] = {
        {"file:///home/p/hero.sav\r\n", DropKind::File, "/home/p/hero.sav",
         "file:///home/p/hero.sav"},
        {"# dragged\r\nfile:///a/My%20Save%c3%a9.sav\r\nfile:///b.sav\r\n", DropKind::File,
         "/a/My Save\xc3\xa9.sav", "file:///a/My%20Save%c3%a9.sav"},
        {"FILE://localhost/x%2fy.sav", DropKind::File, "/x/y.sav", "FILE://localhost/x%2fy.sav"},
        {"file://here/x.sav\n", DropKind::File, "/x.sav", "file://here/x.sav"},
        {"file:/x.sav", DropKind::File, "/x.sav", "file:/x.sav"},
        {"file://elsewhere/x.sav", DropKind::NotAFile, "", "file://elsewhere/x.sav"},
        {"https://example.com/hero.sav\r\n", DropKind::NotAFile, "",
         "https://example.com/hero.sav"},
        {"file:///a%00b.sav", DropKind::NotAFile, "", "file:///a%00b.sav"},
        {"file:///a%zz.sav", DropKind::NotAFile, "", "file:///a%zz.sav"},
        {"file:///a.sav%2", DropKind::NotAFile, "", "file:///a.sav%2"},
        {"file:///a.sav?x=1", DropKind::NotAFile, "", "file:///a.sav?x=1"},
        {"Aldric", DropKind::Text, "", ""},
        {"Note: a name", DropKind::Text, "", ""},
        {"file:///a.sav\r\nand more", DropKind::Text, "", ""},
        {"", DropKind::Text, "", ""},
        {"# only a comment\r\n", DropKind::Text, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dropped);
        DroppedItem item = readDrop(c.dropped.data(), c.dropped.size(), "here");
        EXPECT_EQ(item.kind, c.kind);
        EXPECT_EQ(item.path, c.path);
        EXPECT_EQ(item.uri, c.uri);
    }
}

// Drag and drop onto the window as FLTK hands it over: the drag's events through the window, then
// the text as a paste to the widget that took the drop. Dropped on the name field, a file opens,
// asking about unsaved edits first, and the name never takes its address; a web address is
// refused with a box; a text goes into the field under it.
TEST_F(LinuxWindow, AFileDroppedOnAFieldOpensAndTextGoesIntoTheField) {
    TempDirectory directory;
    const std::string first = directory.put("first.sav", makeSave(demoRecord(), 12000));
    CharacterRecord other = demoRecord();
    other.bytes[layout::attributesOffset] = 5;
    const std::string second = directory.put("my second.sav", makeSave(other, 12000));
    char secondFull[PATH_MAX];
    ASSERT_NE(realpath(second.c_str(), secondFull), nullptr);
    window.openChosenFile(first.c_str());
    window.show();
    Fl_Input* name = field(NameField).input;
    auto drop = [&](const std::string& text) {
        Fl::e_keysym = 0;  // no key: a field that takes the focus by Tab selects all it holds
        Fl::e_x = name->x() + 5;
        Fl::e_y = name->y() + name->h() / 2;
        Fl::e_x_root = window.x() + Fl::e_x;
        Fl::e_y_root = window.y() + Fl::e_y;
        for (int event : {FL_DND_ENTER, FL_DND_DRAG}) EXPECT_EQ(Fl::handle(event, &window), 1);
        ASSERT_EQ(Fl::belowmouse(), &window) << "the window takes the drop";
        EXPECT_EQ(Fl::handle(FL_DND_RELEASE, &window), 1);
        Fl::e_text = const_cast<char*>(text.c_str());
        Fl::e_length = static_cast<int>(text.size());
        Fl::belowmouse()->handle(FL_PASTE);
    };
    const std::string uri =
        "file://" + std::string(secondFull).replace(std::string(secondFull).rfind(' '), 1, "%20");
    setFieldText(&field(StrengthField), "42");  // an edit: Cancel keeps it and opens nothing
    bool asked = false;
    auto cancel = [&](Fl_Window* box) {
        asked = std::string(box->label()) == unsavedEditsCaption;
        box->do_callback();
    };
    whenBoxShows(cancel);
    drop(uri + "\r\n");
    while (!asked) Fl::wait(0.05);
    char firstFull[PATH_MAX];
    ASSERT_NE(realpath(first.c_str(), firstFull), nullptr);
    EXPECT_STREQ(session.path, firstFull);
    EXPECT_STREQ(name->value(), "Aldric Thornvale");

    auto discard = [&](Fl_Window* box) {
        for (int i = 0; i < box->children(); ++i)
            if (box->child(i)->label() &&
                std::strcmp(box->child(i)->label(), discardAnswerLabel) == 0)
                box->child(i)->do_callback();
    };
    whenBoxShows(discard);
    drop(uri + "\r\n");
    for (int i = 0; i < 200 && std::strcmp(session.path, secondFull) != 0; ++i) Fl::wait(0.05);
    EXPECT_STREQ(session.path, secondFull);
    EXPECT_STREQ(name->value(), "Aldric Thornvale");
    char text[8];
    getFieldText(&field(StrengthField), text, sizeof text);
    EXPECT_STREQ(text, "5");
    EXPECT_STREQ(window.label(), "my second.sav - Orvandel - Saved Game Editor");

    std::string shown;
    auto readAndClose = [&](Fl_Window* box) {
        shown = boxText(box);
        box->hide();
    };
    whenBoxShows(readAndClose);
    drop("https://example.com/hero.sav\r\n");
    for (int i = 0; i < 200 && shown.empty(); ++i) Fl::wait(0.05);
    EXPECT_NE(shown.find("Cannot open https://example.com/hero.sav: only a file on this computer "
                         "can be opened."),
              std::string::npos)
        << shown;
    EXPECT_STREQ(session.path, secondFull);

    drop("Bo");
    EXPECT_STREQ(name->value(), "BoAldric Thornvale") << "dropped where the pointer was";
    window.hide();
}

}  // namespace

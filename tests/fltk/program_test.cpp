// Drives the real orvandel program on a virtual display as a person would: real pointer and key
// events through xdotool, the open dialog and the message boxes found by their titles, and the
// saved game's bytes checked afterwards with the core. Every wait polls with a bound.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "fltk/fltk_editor.h"
#include "fltk/history_dialog.h"
#include "form/form_layout.h"
#include "history/history_entries.h"
#include "history/save_history.h"
#include "tests/fixtures/save_fixture.h"

// Last: Xlib's macros (None, Status) would clash with the names above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

extern char** environ;

namespace {

using namespace layout;
using Clock = std::chrono::steady_clock;

// The program's Open shows GTK's dialog where GTK is present; these tests drive FLTK's own, which
// FLTK's user option FNFCUsesGTK chooses. The programs started here get a home of their own
// whose FLTK preferences turn that option off (xdotool keeps the test's own home).
std::string programHome;

class FltkOwnChooser : public ::testing::Environment {
  public:
    void SetUp() override {
        const char* temp = std::getenv("TMPDIR");
        std::string pattern = std::string(temp ? temp : "/tmp") + "/orvandel-home-XXXXXX";
        if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a home");
        home_ = pattern;
        std::string folder = home_ + "/.fltk/fltk.org";
        if (std::system(("mkdir -p '" + folder + "'").c_str()) != 0)
            throw std::runtime_error("cannot make " + folder);
        FILE* prefs = std::fopen((folder + "/fltk.prefs").c_str(), "w");
        if (!prefs) throw std::runtime_error("cannot write FLTK's preferences");
        std::fputs(
            "; FLTK preferences file format 1.0\n; vendor: fltk.org\n; application: fltk\n"
            "\n[./options]\nFNFCUsesGTK:0\n",
            prefs);
        std::fclose(prefs);
        programHome = home_;
    }
    void TearDown() override { std::system(("rm -rf '" + home_ + "'").c_str()); }

  private:
    std::string home_;
};
const auto* fltkOwnChooser = ::testing::AddGlobalTestEnvironment(new FltkOwnChooser);

constexpr auto patience = std::chrono::seconds(20);
constexpr auto pollInterval = std::chrono::milliseconds(20);

std::string run(const std::string& command) {
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) throw std::runtime_error("cannot run " + command);
    std::string output;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
    pclose(pipe);
    return output;
}

void xdotool(const std::string& arguments) {
    if (std::system(("xdotool " + arguments).c_str()) != 0)
        throw std::runtime_error("xdotool " + arguments + " failed");
}

std::string shellQuoted(const std::string& text) {
    std::string result = "'";
    for (char c : text) result += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return result + "'";
}

std::set<std::string> visibleWindows(const std::string& namePattern) {
    std::set<std::string> ids;
    std::string output =
        run("xdotool search --onlyvisible --name " + shellQuoted(namePattern) + " 2>/dev/null");
    std::size_t start = 0;
    for (std::size_t end; (end = output.find('\n', start)) != std::string::npos; start = end + 1)
        if (end > start) ids.insert(output.substr(start, end - start));
    return ids;
}

template <typename Condition>
bool within(Condition condition) {
    for (auto deadline = Clock::now() + patience; Clock::now() < deadline;) {
        if (condition()) return true;
        std::this_thread::sleep_for(pollInterval);
    }
    return condition();
}

// Gives each keysym a keycode of its own on the display, unless it has one, so that xdotool
// types it as it is without changing the keyboard mapping meanwhile: a program that looks a
// key up after such a change has been undone would see another character.
void bindKeysyms(std::initializer_list<KeySym> keysyms) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) throw std::runtime_error("cannot open the display");
    int first = 0, last = 0, perKeycode = 0;
    XDisplayKeycodes(display, &first, &last);
    KeySym* map =
        XGetKeyboardMapping(display, static_cast<KeyCode>(first), last - first + 1, &perKeycode);
    auto bound = [&](KeySym keysym) {
        for (int i = 0; i < (last - first + 1) * perKeycode; ++i)
            if (map[i] == keysym) return true;
        return false;
    };
    int spare = last;
    for (KeySym keysym : keysyms) {
        if (bound(keysym)) continue;
        auto unused = [&](int code) {
            for (int k = 0; k < perKeycode; ++k)
                if (map[(code - first) * perKeycode + k] != NoSymbol) return false;
            return true;
        };
        while (spare >= first && !unused(spare)) --spare;
        if (spare < first) throw std::runtime_error("no spare keycode");
        XChangeKeyboardMapping(display, spare, 1, &keysym, 1);
        map[(spare - first) * perKeycode] = keysym;
        --spare;
    }
    XSync(display, False);
    XFree(map);
    XCloseDisplay(display);
}

// The one visible window titled exactly `title`.
std::string waitForWindow(const std::string& title) {
    std::set<std::string> found;
    if (!within([&] { return !(found = visibleWindows("^" + title + "$")).empty(); }))
        throw std::runtime_error("no window titled \"" + title + "\" appeared");
    return *found.begin();
}

void waitUntilGone(const std::string& title) {
    if (!within([&] { return visibleWindows("^" + title + "$").empty(); }))
        throw std::runtime_error("the window titled \"" + title + "\" stayed");
}

struct Point {
    int x, y;
};

struct Geometry {
    int x, y, width, height;
};

Geometry windowGeometry(const std::string& window) {
    std::string shell = run("xdotool getwindowgeometry --shell " + window);
    auto value = [&](const std::string& key) {
        std::size_t at = shell.find("\n" + key + "=");
        if (at == std::string::npos) throw std::runtime_error("no " + key + " in " + shell);
        return std::atoi(shell.c_str() + at + key.size() + 2);
    };
    return Geometry{value("X"), value("Y"), value("WIDTH"), value("HEIGHT")};
}

Point windowOrigin(const std::string& window) {
    Geometry geometry = windowGeometry(window);
    return Point{geometry.x, geometry.y};
}

void pointAt(Point point) {
    xdotool("mousemove " + std::to_string(point.x) + " " + std::to_string(point.y));
}

void clickAt(Point point) {
    pointAt(point);
    xdotool("click 1");
}

// The pointer rests in a window while keys are typed: without a window manager the keyboard
// follows the pointer.
void pointInto(const std::string& window) {
    Point origin = windowOrigin(window);
    pointAt(Point{origin.x + 5, origin.y + 5});
}

// Presses the box's button with the keyboard and waits until the box has gone.
void dismissBox(const std::string& title) {
    pointInto(waitForWindow(title));
    xdotool("key Return");
    waitUntilGone(title);
}

// Asks the window to close as a window manager does for the frame's closing button.
void askToClose(const std::string& window) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) throw std::runtime_error("cannot open the display");
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = std::stoul(window);
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, event.xclient.window, False, NoEventMask, &event);
    XCloseDisplay(display);
}

// Puts `text` in the clipboard or the selection ("clipboard", "primary") with xclip, which
// serves it from the background, and waits until it is there.
void setSelection(const std::string& selection, const std::string& text) {
    FILE* xclip = popen(("xclip -selection " + selection).c_str(), "w");
    if (!xclip) throw std::runtime_error("cannot run xclip");
    std::fwrite(text.data(), 1, text.size(), xclip);
    pclose(xclip);
    if (!within([&] { return run("xclip -o -selection " + selection + " 2>/dev/null") == text; }))
        throw std::runtime_error("xclip did not take the text");
}

// orvandel on the virtual display, its errors kept in a file.
class Program {
  public:
    // Starts in `directory`, where the open dialog starts before any file was chosen, with
    // `variables` ("NAME=value") in its environment. Its home is the tests' own unless HOME is
    // among them; its saves are noted in a history in its home unless XDG_STATE_HOME is among
    // them, and ORVANDEL_HISTORY is unset unless it is.
    explicit Program(const std::vector<std::string>& arguments, const std::string& directory = "/",
                     const std::vector<std::string>& variables = {})
        : errors_(Bytes{}, ".log") {
        std::vector<std::string> argv{ORVANDEL_PROGRAM};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        std::vector<char*> pointers;
        for (std::string& argument : argv) pointers.push_back(argument.data());
        pointers.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 2, errors_.path.c_str(), O_WRONLY | O_TRUNC, 0);
        posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
        std::vector<std::string> given = variables;
        bool ownHome = false;
        for (const std::string& variable : variables) ownHome |= variable.rfind("HOME=", 0) == 0;
        if (!ownHome) given.push_back("HOME=" + programHome);
        auto named = [](const char* variable, const char* name) {
            std::size_t length = std::strlen(name);
            return std::strncmp(variable, name, length) == 0 && variable[length] == '=';
        };
        for (char** variable = environ; *variable; ++variable)
            if (!named(*variable, "HOME") && !named(*variable, "XDG_STATE_HOME") &&
                !named(*variable, historySwitchVariable))
                given.push_back(*variable);
        std::vector<char*> environment;
        for (std::string& variable : given) environment.push_back(variable.data());
        environment.push_back(nullptr);
        int failed = posix_spawn(&pid_, argv[0].c_str(), &actions, nullptr, pointers.data(),
                                 environment.data());
        posix_spawn_file_actions_destroy(&actions);
        if (failed) throw std::runtime_error("cannot start " + argv[0]);
        // The title names a save once one is open.
        window_ = waitForWindow(".*" + std::string(windowTitle));
        origin_ = windowOrigin(window_);
    }
    ~Program() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    const std::string& window() const { return window_; }

    // A point of a field, relative to its top-left corner.
    Point field(FieldId id, int dx, int dy) const {
        const FormControl& control = formControls[id];
        return Point{origin_.x + control.x + dx, origin_.y + menuBarHeight + control.y + dy};
    }
    Point upArrow(FieldId id) const { return field(id, formControls[id].width - 5, 4); }
    Point downArrow(FieldId id) const {
        return field(id, formControls[id].width - 5, editFieldHeight - 4);
    }

    // A File menu command through its mnemonics, as Alt+F and the item's letter.
    void menu(char letter) {
        pointInto(window_);
        xdotool("key alt+f");
        xdotool(std::string("key ") + letter);
    }

    // Replaces a text field's content by typing, as a user who selects it all first.
    void type(FieldId id, const std::string& text) {
        clickAt(field(id, 5, editFieldHeight / 2));
        xdotool("key Home shift+End");
        xdotool("type --delay 15 " + shellQuoted(text));
    }

    // Opens a list and moves down `steps` entries with the keyboard, then picks.
    void pickDown(FieldId id, int steps) {
        clickAt(field(id, 10, editFieldHeight / 2));
        for (int i = 0; i < steps; ++i) xdotool("key Down");
        xdotool("key Return");
    }

    // Chooses `name` in the open dialog: the dialog shows the last file chosen, whose name
    // (`shownName`) is taken back, or the directory that the program started in.
    // With unsaved edits, `answer` is the key that answers Open's question first.
    void open(const std::string& name, const std::string& shownName = "",
              const std::string& answer = "") {
        menu('o');
        if (!answer.empty()) answerQuestion(answer);
        pointInto(waitForWindow(openDialogTitle));
        xdotool("key End");
        if (!shownName.empty())
            xdotool("key --repeat " + std::to_string(shownName.size()) + " BackSpace");
        xdotool("type --delay 15 " + shellQuoted(name));
        xdotool("key Return");
        waitUntilGone(openDialogTitle);
    }

    // Returns once the program has handled every event sent before: the File menu opens as a
    // window of its own, and Escape closes it again.
    void settle() {
        std::size_t before = visibleWindows("").size();
        pointInto(window_);
        xdotool("key alt+f");
        if (!within([&] { return visibleWindows("").size() > before; }))
            throw std::runtime_error("the File menu did not open");
        xdotool("key Escape");
        if (!within([&] { return visibleWindows("").size() == before; }))
            throw std::runtime_error("the File menu did not close");
    }

    // Answers the question about unsaved edits with a key: Return saves, d discards, Escape
    // cancels.
    void answerQuestion(const std::string& key) {
        pointInto(waitForWindow(unsavedEditsCaption));
        xdotool("key " + key);
        waitUntilGone(unsavedEditsCaption);
    }

    // Whether the red hint under the form is showing: a red pixel on its line.
    bool showsHint() const {
        std::string crop = std::to_string(windowWidth - 2 * refusalHintX) + "x" +
                           std::to_string(editFieldHeight) + "+" + std::to_string(refusalHintX) +
                           "+" + std::to_string(menuBarHeight + refusalHintY);
        std::string pixels =
            run("import -window " + window_ + " -crop " + crop + " -depth 8 txt:- 2>/dev/null");
        for (std::size_t at = 0; (at = pixels.find('#', at)) != std::string::npos; ++at) {
            unsigned long rgb = std::strtoul(pixels.substr(at + 1, 6).c_str(), nullptr, 16);
            if ((rgb >> 16) >= 0xC0 && ((rgb >> 8) & 0xFF) < 0x60 && (rgb & 0xFF) < 0x60)
                return true;
        }
        return false;
    }

    // Opens the dialog and leaves it with Escape.
    void cancelOpen(const std::string& answer = "") {
        menu('o');
        if (!answer.empty()) answerQuestion(answer);
        pointInto(waitForWindow(openDialogTitle));
        xdotool("key Escape");
        waitUntilGone(openDialogTitle);
    }

    // The exit status once the program has ended by itself; -1 when it is still running.
    int waitForExit() {
        int status = 0;
        if (!within([&] { return waitpid(pid_, &status, WNOHANG) == pid_; })) return -1;
        pid_ = 0;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    std::string errors() const {
        Bytes bytes = errors_.bytes();
        return std::string(bytes.begin(), bytes.end());
    }

  private:
    TempFile errors_;
    pid_t pid_ = 0;
    std::string window_;
    Point origin_{};
};

void setNumber(Bytes& save, std::size_t offset, std::size_t width, std::uint32_t value) {
    for (std::size_t i = 0; i < width; ++i, value >>= 8)
        save[recordOffsetIn(save) + offset + i] = static_cast<unsigned char>(value);
}

// `save` with attribute `index` (0 Strength ... 5 Power) set to `value`, as Save writes it:
// in the attribute and in its first copy.
Bytes withAttribute(const Bytes& save, std::size_t index, unsigned char value) {
    Bytes changed = save;
    changed[recordOffsetIn(save) + attributesOffset + index] = value;
    changed[recordOffsetIn(save) + attributesFirstCopyOffset + index] = value;
    return changed;
}

TEST(LinuxProgram, StartsCentredAtAFixedSizeAndEndsThroughExit) {
    Program program({});
    // The display is 800 x 600.
    Geometry geometry = windowGeometry(program.window());
    EXPECT_EQ(geometry.x, centreOrigin(windowWidth, 800));
    EXPECT_EQ(geometry.y, centreOrigin(windowHeight, 600));
    EXPECT_EQ(geometry.width, windowWidth);
    EXPECT_EQ(geometry.height, windowHeight);
    // The window manager is told that the window can be neither smaller nor larger.
    std::string hints = run("xprop -id " + program.window() + " WM_NORMAL_HINTS");
    std::string size = std::to_string(windowWidth) + " by " + std::to_string(windowHeight);
    EXPECT_NE(hints.find("minimum size: " + size), std::string::npos) << hints;
    EXPECT_NE(hints.find("maximum size: " + size), std::string::npos) << hints;

    // Escape is not a way out: the window still answers the menu afterwards.
    pointInto(program.window());
    xdotool("key Escape");
    program.menu('s');
    dismissBox(defaultMessageCaption);

    program.menu('e');
    EXPECT_EQ(program.waitForExit(), 0);
}

// The README's picture: the window with the demo character, as the demo save holds it.
TEST(LinuxProgram, ShowsTheDemoCharacter) {
    TempDirectory directory;  // of its own, so that the dialog's name completion finds one file
    std::string path = directory.put("demo.sav", makeSave(demoRecord(), demoSaveLength, 2026));
    Program program({path});
    program.settle();
    std::remove(ORVANDEL_SCREENSHOT);
    ASSERT_EQ(std::system(("import -window " + program.window() + " -strip " +
                           shellQuoted(ORVANDEL_SCREENSHOT))
                              .c_str()),
              0);
    // A PNG's header holds its width and height, big-endian, at bytes 16 and 20.
    Bytes png = readBytes(ORVANDEL_SCREENSHOT);
    ASSERT_GT(png.size(), 24u);
    auto bigEndian = [&](std::size_t at) {
        return png[at] << 24 | png[at + 1] << 16 | png[at + 2] << 8 | png[at + 3];
    };
    EXPECT_EQ(bigEndian(16), windowWidth);
    EXPECT_EQ(bigEndian(20), windowHeight);
}

TEST(LinuxProgram, SaveBeforeAnyOpenAsksForAFileAndWritesNothing) {
    Program program({});
    program.type(HitPointsField, "12");
    program.menu('s');
    // The box without a caption of its own: the exclamation box of "No file to save".
    std::string box = waitForWindow(defaultMessageCaption);
    EXPECT_FALSE(box.empty());
    EXPECT_TRUE(visibleWindows("^" + std::string(fileSavedCaption) + "$").empty());
    dismissBox(defaultMessageCaption);
    EXPECT_EQ(program.errors(), "");
    program.menu('e');
    EXPECT_EQ(program.waitForExit(), 0);
}

TEST(LinuxProgram, EditsThroughTheDialogTypingArrowsAndListsReachOnlyTheirBytes) {
    // The first attribute copy differs from the second, and the Wizardry rank is 0 (no entry).
    CharacterRecord record = demoRecord();
    record.bytes[wizardryOffset] = 0;
    for (std::size_t i = 0; i < attributeCount; ++i)
        record.bytes[attributesFirstCopyOffset + i] = static_cast<unsigned char>(200 + i);
    const Bytes save = makeSave(record, 24000);
    TempDirectory directory;
    std::string path = directory.put("hero.sav", save);

    Program program({}, directory.path);
    program.open("hero.sav");
    program.type(NameField, "Abcdefghijklmnopqrstuvwxyz0123456789");  // 36 typed, 30 kept
    program.type(HitPointsField, "1x5");                              // digits only
    clickAt(program.upArrow(AcPointsField));                          // 23 -> 24
    clickAt(program.downArrow(StrengthField));                        // 17 -> 16
    clickAt(program.downArrow(HitPointsMaxField));                    // 112 -> 111
    program.pickDown(HackingField, 7);                                // Novice -> Master
    program.pickDown(WizardryField, 1);                               // none -> Initiate
    program.menu('s');
    dismissBox(fileSavedCaption);

    Bytes expected = save;
    std::size_t at = recordOffsetIn(save);
    const std::string name = "Abcdefghijklmnopqrstuvwxyz0123";
    for (std::size_t i = 0; i < nameSize; ++i) expected[at + i] = name[i];
    setNumber(expected, hitPointsOffset, 2, 15);
    setNumber(expected, hitPointsMaxOffset, 2, 111);
    setNumber(expected, acPointsOffset, 2, 24);
    expected[at + attributesOffset] = 16;
    expected[at + hackingOffset] = 10;
    expected[at + wizardryOffset] = 1;
    for (std::size_t i = 0; i < attributeCount; ++i)
        expected[at + attributesFirstCopyOffset + i] = expected[at + attributesOffset + i];
    Bytes saved = readBytes(path);
    ASSERT_EQ(saved.size(), save.size());
    for (std::size_t i = 0; i < saved.size(); ++i)
        EXPECT_EQ(saved[i], expected[i])
            << "byte " << i << ", record offset " << static_cast<long>(i) - static_cast<long>(at);

    program.menu('e');
    EXPECT_EQ(program.waitForExit(), 0);
}

// The name field takes characters of the code page as its bytes, and refuses any other.
TEST(LinuxProgram, TypedNamesAreStoredInTheCodePage) {
    struct Case {
        std::vector<std::string> arguments;  // besides the save
        std::string loadedName;              // in the code page
        std::string typed;                   // UTF-8, typed at the end of the loaded name
        std::string savedName;               // in the code page
    };
    const Case cases[] = {
        // Windows-1252 by default: "Zoë Müller", then "é" and "€" (E9, 80); "Ω" between them
        // is not taken.
        {{}, "Zo\xEB M\xFCller", "\u00E9\u03A9\u20AC", "Zo\xEB M\xFCller\xE9\x80"},
        // Windows-1251: "Иван" shown and kept, "й" stored as E9; "é" is not taken.
        {{"--codepage", "1251"}, "\xC8\xE2\xE0\xED", "\u00E9\u0439", "\xC8\xE2\xE0\xED\xE9"},
    };
    bindKeysyms({XK_eacute, XK_EuroSign, XK_Greek_OMEGA, XK_Cyrillic_shorti});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.savedName);
        const Bytes save = makeSave(RecordBuilder(3).name(c.loadedName).record, 12000);
        TempDirectory directory;
        std::string path = directory.put("named.sav", save);
        std::vector<std::string> arguments = c.arguments;
        arguments.push_back(path);
        Program program(arguments);
        clickAt(program.field(NameField, 5, editFieldHeight / 2));
        xdotool("key End");
        xdotool("type --delay 30 " + shellQuoted(c.typed));
        program.menu('s');
        dismissBox(fileSavedCaption);

        Bytes expected = save;
        std::size_t at = recordOffsetIn(save);
        for (std::size_t i = 0; i < c.savedName.size(); ++i)
            expected[at + i] = static_cast<unsigned char>(c.savedName[i]);
        expected[at + c.savedName.size()] = 0;
        for (std::size_t i = 0; i < attributeCount; ++i)
            expected[at + attributesFirstCopyOffset + i] = expected[at + attributesOffset + i];
        Bytes saved = readBytes(path);
        EXPECT_EQ(Bytes(saved.begin() + at, saved.begin() + at + nameSize),
                  Bytes(expected.begin() + at, expected.begin() + at + nameSize));
        EXPECT_EQ(saved, expected);
        program.menu('e');
        EXPECT_EQ(program.waitForExit(), 0);
    }
}

TEST(LinuxProgram, ACancelledOrFailedOpenChangesNothingAndSaveStillWritesTheLoadedFile) {
    const Bytes save = makeSave(demoRecord(), 20000);
    const Bytes shortFile(5000, 0x5A);
    TempDirectory directory;
    std::string loaded = directory.put("loaded.sav", save);
    std::string tooShort = directory.put("short.sav", shortFile);

    Program program({loaded});
    program.type(StrengthField, "42");  // an edit not yet saved, kept by Discard until a load
    program.cancelOpen("d");
    program.open("short.sav", "loaded.sav", "d");
    dismissBox(openFailedCaption);
    EXPECT_NE(program.errors().find("shorter than 10806 bytes"), std::string::npos)
        << program.errors();

    program.menu('s');
    dismissBox(fileSavedCaption);
    Bytes expected = withAttribute(save, 0, 42);
    EXPECT_EQ(readBytes(loaded), expected);
    EXPECT_EQ(readBytes(tooShort), shortFile);
}

TEST(LinuxProgram, RefusesToSaveOverAFileChangedSinceItWasOpened) {
    const Bytes save = makeSave(demoRecord(), 20000);
    TempDirectory directory;
    std::string path = directory.put("game.sav", save);

    Program program({path});
    program.type(PowerField, "30");
    // The game writes a newer character meanwhile.
    Bytes newer = save;
    setNumber(newer, expPointsOffset, 4, 99999);
    writeBytes(path, newer);

    program.menu('s');
    dismissBox(saveFailedCaption);
    EXPECT_TRUE(visibleWindows("^" + std::string(fileSavedCaption) + "$").empty());
    EXPECT_NE(program.errors().find("has changed on disk"), std::string::npos) << program.errors();
    EXPECT_EQ(readBytes(path), newer);

    // The edit is still unsaved: Exit asks, a Save that fails again keeps the window, and
    // Discard ends without writing.
    program.menu('e');
    program.answerQuestion("Return");
    dismissBox(saveFailedCaption);
    program.settle();
    program.menu('e');
    program.answerQuestion("d");
    EXPECT_EQ(program.waitForExit(), 0);
    EXPECT_EQ(readBytes(path), newer);
}

// Exit, the frame's closing button and Ctrl+Q each ask before unsaved edits are thrown away:
// Cancel keeps the window and the edits, Discard ends leaving the file as it was.
TEST(LinuxProgram, AsksBeforeThrowingEditsAwayAndCancelKeepsThem) {
    const Bytes save = makeSave(demoRecord(), demoSaveLength, 2026);
    TempDirectory directory;
    std::string path = directory.put("demo.sav", save);
    Program program({path});
    program.type(StrengthField, "42");

    program.menu('e');
    std::string question = waitForWindow(unsavedEditsCaption);
    std::remove(ORVANDEL_QUESTION_SCREENSHOT);
    ASSERT_EQ(
        std::system(
            ("import -window root -strip " + shellQuoted(ORVANDEL_QUESTION_SCREENSHOT)).c_str()),
        0);
    program.answerQuestion("Escape");
    askToClose(program.window());
    program.answerQuestion("Escape");
    program.settle();  // the window still answers

    pointInto(program.window());
    xdotool("key ctrl+q");
    program.answerQuestion("d");
    EXPECT_EQ(program.waitForExit(), 0);
    EXPECT_EQ(readBytes(path), save);
}

TEST(LinuxProgram, SaveInTheQuestionSavesThenEnds) {
    const Bytes save = makeSave(demoRecord(), demoSaveLength, 2026);
    TempDirectory directory;
    std::string path = directory.put("demo.sav", save);
    Program program({path});
    program.type(StrengthField, "42");
    askToClose(program.window());
    program.answerQuestion("Return");
    dismissBox(fileSavedCaption);
    EXPECT_EQ(program.waitForExit(), 0);
    Bytes expected = withAttribute(save, 0, 42);
    EXPECT_EQ(readBytes(path), expected);
}

// Open asks as Exit does before the form is replaced: Cancel shows no dialog and keeps the edit,
// Discard goes on to the dialog, Save writes the edit first.
TEST(LinuxProgram, OpenAsksBeforeReplacingEdits) {
    const Bytes save = makeSave(demoRecord(), demoSaveLength, 2026);
    Bytes other = save;
    setNumber(other, expPointsOffset, 4, 777);
    TempDirectory directory;
    std::string path = directory.put("demo.sav", save);
    std::string otherPath = directory.put("other.sav", other);
    Program program({path});

    program.type(StrengthField, "42");
    program.menu('o');
    program.answerQuestion("Escape");
    program.settle();
    EXPECT_TRUE(visibleWindows("^" + std::string(openDialogTitle) + "$").empty());

    program.menu('o');
    program.answerQuestion("d");
    pointInto(waitForWindow(openDialogTitle));
    xdotool("key Escape");
    waitUntilGone(openDialogTitle);
    EXPECT_EQ(readBytes(path), save);

    program.menu('o');
    program.answerQuestion("Return");
    dismissBox(fileSavedCaption);
    Bytes expected = withAttribute(save, 0, 42);
    EXPECT_EQ(readBytes(path), expected);
    pointInto(waitForWindow(openDialogTitle));
    xdotool("key End");
    xdotool("key --repeat 8 BackSpace");  // "demo.sav", the file chosen last
    xdotool("type --delay 15 other.sav");
    xdotool("key Return");
    waitUntilGone(openDialogTitle);

    // The other file is the one loaded now: a save goes into it.
    program.type(PowerField, "30");
    program.menu('s');
    dismissBox(fileSavedCaption);
    program.menu('e');
    EXPECT_EQ(program.waitForExit(), 0);
    Bytes otherExpected = withAttribute(other, 5, 30);
    EXPECT_EQ(readBytes(otherPath), otherExpected);
    EXPECT_EQ(readBytes(path), expected);
}

// Ctrl+S saves and Ctrl+O opens the dialog, even with the keyboard in a field; once saved, the
// edits are no longer unsaved and Exit ends at once.
TEST(LinuxProgram, ShortcutsSaveAndOpen) {
    const Bytes save = makeSave(demoRecord(), demoSaveLength, 2026);
    TempDirectory directory;
    std::string path = directory.put("demo.sav", save);
    Program program({path});
    program.type(PowerField, "30");
    xdotool("key ctrl+s");
    dismissBox(fileSavedCaption);
    Bytes expected = withAttribute(save, 5, 30);
    EXPECT_EQ(readBytes(path), expected);

    pointInto(program.window());
    xdotool("key ctrl+o");
    pointInto(waitForWindow(openDialogTitle));
    xdotool("key Escape");
    waitUntilGone(openDialogTitle);

    program.menu('e');
    EXPECT_EQ(program.waitForExit(), 0);
}

// Pastes with Ctrl+V (the clipboard) and the middle button (the selection) are held to what
// typing takes; a refused one leaves the field as it was and shows the hint.
TEST(LinuxProgram, PastesAreHeldToWhatTypingTakes) {
    struct Case {
        FieldId id;
        std::string pasted;
        bool middleClick;        // the selection into an emptied field; else Ctrl+V over all
        std::string savedField;  // the field's bytes afterwards
        bool refused;
    };
    const std::string strength(1, static_cast<char>(demoRecord().bytes[attributesOffset]));
    const Case cases[] = {
        {StrengthField, "42", false, "\x2a", false},
        {StrengthField, "12abc", false, strength, true},
        {StrengthField, "-5", false, strength, true},
        {StrengthField, std::string(10000, '9'), false, strength, true},
        {StrengthField, "33", true, "\x21", false},
        {StrengthField, "7x", true, std::string(1, '\0'), true},
        {NameField, "Bob\nSmith", false, std::string("Bob\0", 4), false},
        {NameField, "Bo\tb", false, std::string("Aldric Thornvale\0", 17), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pasted.substr(0, 20) + (c.middleClick ? " (selection)" : ""));
        const Bytes save = makeSave(demoRecord(), demoSaveLength, 2026);
        TempDirectory directory;
        std::string path = directory.put("demo.sav", save);
        Program program({path});
        Point inField = program.field(c.id, 5, editFieldHeight / 2);
        clickAt(inField);
        if (c.middleClick) {
            xdotool("key Home shift+End BackSpace");
            setSelection("primary", c.pasted);
            pointAt(inField);
            xdotool("click 2");
        } else {
            setSelection("clipboard", c.pasted);
            xdotool("key Home shift+End ctrl+v");
        }
        if (c.refused) {
            EXPECT_TRUE(within([&] { return program.showsHint(); })) << "no hint";
        }
        program.settle();
        EXPECT_EQ(program.showsHint(), c.refused);
        xdotool("key ctrl+s");
        dismissBox(fileSavedCaption);
        Bytes saved = readBytes(path);
        std::size_t at = recordOffsetIn(save) + (c.id == NameField ? nameOffset : attributesOffset);
        EXPECT_EQ(std::string(saved.begin() + at, saved.begin() + at + c.savedField.size()),
                  c.savedField);
    }
}

// The window carries the package's icon for the desktop to show.
TEST(LinuxProgram, CarriesTheIcon) {
    Program program({});
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, left = 0;
    unsigned char* data = nullptr;
    XGetWindowProperty(display, std::stoul(program.window()),
                       XInternAtom(display, "_NET_WM_ICON", False), 0, 1 << 20, False, XA_CARDINAL,
                       &type, &format, &count, &left, &data);
    ASSERT_NE(data, nullptr);
    // Sizes one after another: width, height, then width * height ARGB pixels.
    const auto* values = reinterpret_cast<const unsigned long*>(data);
    std::vector<unsigned long> widths;
    bool opaquePixel = false;
    for (unsigned long i = 0; i + 2 <= count;) {
        unsigned long width = values[i], height = values[i + 1];
        ASSERT_EQ(width, height);
        ASSERT_LE(i + 2 + width * height, count);
        for (unsigned long p = 0; p < width * height; ++p)
            opaquePixel = opaquePixel || ((values[i + 2 + p] >> 24) & 0xFF) == 0xFF;
        widths.push_back(width);
        i += 2 + width * height;
    }
    XFree(data);
    XCloseDisplay(display);
    EXPECT_EQ(widths, (std::vector<unsigned long>{16, 32, 48, 64}));
    EXPECT_TRUE(opaquePixel);
}

// Every argument is checked before --help or --version is answered; `--` ends the options.
TEST(LinuxProgram, RefusesUnknownArgumentsBeforeAnsweringAny) {
    const std::string usage = "usage: orvandel [--codepage N] [--] [SAVED-GAME]\n";
    struct Case {
        std::vector<std::string> arguments;
        int exitCode;
        std::string output;  // the start of standard output
        std::string errors;  // all of standard error
    };
    const Case cases[] = {
        {{"--bogus"}, 2, "", "orvandel: unknown option '--bogus'\n" + usage},
        {{"--version", "--bogus"}, 2, "", "orvandel: unknown option '--bogus'\n" + usage},
        {{"--help", "-x"}, 2, "", "orvandel: unknown option '-x'\n" + usage},
        {{"--bo\x1bgus"}, 2, "", "orvandel: unknown option '--bo\\x1bgus'\n" + usage},
        // A long option is quoted as every message quotes what a person gave: 40 characters.
        {{"--" + std::string(20, 'x') + std::string(30, 'y')},
         2,
         "",
         "orvandel: unknown option '--" + std::string(20, 'x') + std::string(18, 'y') + "...'\n" +
             usage},
        {{"--codepage"}, 2, "", "orvandel: option '--codepage' needs a value\n" + usage},
        {{"a.sav", "b.sav"}, 2, "", "orvandel: more than one saved game given\n" + usage},
        {{"--version"}, 0, "orvandel ", ""},
        {{"--codepage=1251", "-h"}, 0, usage, ""},
    };
    TempFile errors(Bytes{}, ".log");
    for (const Case& c : cases) {
        std::string command = ORVANDEL_PROGRAM;
        for (const std::string& argument : c.arguments) command += " " + shellQuoted(argument);
        SCOPED_TRACE(command);
        std::string output = run(command + " 2>" + errors.path + "; echo \"exit $?\"");
        std::string exit = "exit " + std::to_string(c.exitCode) + "\n";
        ASSERT_GE(output.size(), exit.size());
        EXPECT_EQ(output.substr(output.size() - exit.size()), exit);
        EXPECT_EQ(output.substr(0, c.output.size()), c.output);
        Bytes written = errors.bytes();
        EXPECT_EQ(std::string(written.begin(), written.end()), c.errors);
    }

    // After `--`, a name that looks like an option is the saved game: Save writes it.
    const Bytes save = makeSave(demoRecord(), demoSaveLength, 2026);
    TempDirectory directory;
    directory.put("--help", save);
    Program program({"--", "--help"}, directory.path);
    program.type(StrengthField, "42");
    xdotool("key ctrl+s");
    dismissBox(fileSavedCaption);
    EXPECT_EQ(readBytes(directory.path + "/--help")[recordOffsetIn(save) + attributesOffset], 42);
}

// The lines of the history kept under `state` (an XDG_STATE_HOME), oldest first.
std::vector<HistoryLine> historyIn(const std::string& state) {
    std::vector<HistoryLine> lines;
    readHistory(
        platformFileAccess, (state + "/orvandel/history").c_str(),
        [](void* context, const HistoryLine& line) {
            static_cast<std::vector<HistoryLine>*>(context)->push_back(line);
            return true;
        },
        &lines);
    return lines;
}

CharacterRecord recordOf(const Bytes& save) {
    CharacterRecord record;
    std::memcpy(record.bytes, save.data() + recordOffsetIn(save), sizeof record.bytes);
    return record;
}

std::string hexOf(const CharacterRecord& record) {
    std::string hex;
    char pair[3];
    for (unsigned char byte : record.bytes) {
        std::snprintf(pair, sizeof pair, "%02x", byte);
        hex += pair;
    }
    return hex;
}

// Opens File > History... and gives its dialog once the menu has closed and the list is drawn:
// white where no line is.
std::string openHistory(Program& program) {
    const std::size_t before = visibleWindows("").size();
    program.menu('h');
    const std::string dialog = waitForWindow(historyDialogTitle);
    const std::string crop = "1x1+" + std::to_string(historyListX + 30) + "+" +
                             std::to_string(historyListY + historyListHeight - 30);
    if (!within([&] {
            return visibleWindows("").size() == before + 1 &&
                   run("import -window " + dialog + " -crop " + crop +
                       " -depth 8 txt:- 2>/dev/null")
                           .find("#FFFFFF") != std::string::npos;
        }))
        throw std::runtime_error("the history's list was not drawn");
    return dialog;
}

// Each save notes one line, program `window`, before it writes; History... lists the save's
// entries, and the one double-clicked goes into the form as unsaved edits, which Save writes back
// through the history. Its picture, over the window, is build/.../history.png.
TEST(LinuxProgram, SavesNoteTheHistoryAndHistoryPutsAnOldCharacterBack) {
    const Bytes save = makeSave(demoRecord(), demoSaveLength, 2026);
    TempDirectory directory, state;
    const std::string path = directory.put("demo.sav", save);
    char full[PATH_MAX];
    ASSERT_NE(realpath(path.c_str(), full), nullptr);
    Program program({path}, "/", {"XDG_STATE_HOME=" + state.path});

    program.type(StrengthField, "42");
    program.type(NameField, "Bob");
    program.menu('s');
    dismissBox(fileSavedCaption);
    const Bytes edited = readBytes(path);
    std::vector<HistoryLine> lines = historyIn(state.path);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].entry.program, HistoryProgram::Window);
    EXPECT_STREQ(lines[0].save, full);
    EXPECT_EQ(lines[0].entry.length, save.size());
    EXPECT_EQ(hexOf(lines[0].entry.before), hexOf(recordOf(save)));
    EXPECT_EQ(hexOf(lines[0].entry.after), hexOf(recordOf(edited)));

    // Its one line, double-clicked.
    Point origin = windowOrigin(openHistory(program));
    pointAt(Point{origin.x + historyListX + 40, origin.y + historyListY + 8});
    xdotool("click --repeat 2 --delay 50 1");
    waitUntilGone(historyDialogTitle);
    program.menu('e');
    program.answerQuestion("Escape");  // the character taken back is an unsaved edit

    program.menu('s');
    dismissBox(fileSavedCaption);
    EXPECT_EQ(readBytes(path), save);
    lines = historyIn(state.path);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(hexOf(lines[1].entry.before), hexOf(recordOf(edited)));
    EXPECT_EQ(hexOf(lines[1].entry.after), hexOf(recordOf(save)));

    // Both saves listed, newest first; Escape leaves the dialog and takes nothing.
    const std::string dialog = openHistory(program);
    std::remove(ORVANDEL_HISTORY_SCREENSHOT);
    ASSERT_EQ(
        std::system(
            ("import -window root -strip " + shellQuoted(ORVANDEL_HISTORY_SCREENSHOT)).c_str()),
        0);
    pointInto(dialog);
    xdotool("key Escape");
    waitUntilGone(historyDialogTitle);
    program.menu('e');
    EXPECT_EQ(program.waitForExit(), 0) << "no unsaved edit";
    EXPECT_EQ(readBytes(path), save);
}

// A history that cannot be written refuses the save with the reason, and the save is left as it
// was; with the history turned off, a save notes nothing.
TEST(LinuxProgram, ASaveIsRefusedWhenTheHistoryCannotBeWrittenAndNotNotedWhenItIsOff) {
    const Bytes save = makeSave(demoRecord(), demoSaveLength, 2026);
    {
        TempDirectory directory, state;
        const std::string path = directory.put("demo.sav", save);
        const std::string history = state.path + "/orvandel/history";
        ASSERT_EQ(std::system(("mkdir -p " + shellQuoted(history)).c_str()), 0);
        Program program({path}, "/", {"XDG_STATE_HOME=" + state.path});
        program.type(StrengthField, "42");
        program.menu('s');
        dismissBox(saveFailedCaption);
        char full[PATH_MAX];
        ASSERT_NE(realpath(path.c_str(), full), nullptr);
        const std::string refusal = "orvandel: Cannot save " + std::string(full) +
                                    ": the history of saves could not be written to " + history +
                                    " (";
        EXPECT_EQ(program.errors().substr(0, refusal.size()), refusal) << program.errors();
        EXPECT_NE(program.errors().find("), so nothing was written to the save.\n"),
                  std::string::npos)
            << program.errors();
        EXPECT_EQ(readBytes(path), save);
    }
    {
        TempDirectory directory, state;
        const std::string path = directory.put("demo.sav", save);
        Program program(
            {path}, "/",
            {"XDG_STATE_HOME=" + state.path, std::string(historySwitchVariable) + "=off"});
        program.type(StrengthField, "42");
        program.menu('s');
        dismissBox(fileSavedCaption);
        EXPECT_EQ(readBytes(path), withAttribute(save, 0, 42));
        EXPECT_EQ(state.contents(), (std::map<std::string, Bytes>{}));
    }
}

// The window's title as the window manager reads it (WM_NAME).
std::string windowName(const std::string& window) {
    std::string property = run("xprop -id " + window + " WM_NAME");
    std::size_t first = property.find('"'), last = property.rfind('"');
    if (first == std::string::npos || last == first) return property;
    return property.substr(first + 1, last - first - 1);
}

// Waits until the window's title is `title`; gives the last one seen.
std::string waitForName(const std::string& window, const std::string& title) {
    std::string name;
    within([&] { return (name = windowName(window)) == title; });
    return name;
}

// The title names the open save and marks edits not yet saved with a star.
TEST(LinuxProgram, TheTitleNamesTheSaveAndMarksUnsavedEdits) {
    {
        Program program({});
        EXPECT_EQ(windowName(program.window()), windowTitle);
    }
    TempDirectory directory;
    const std::string path = directory.put("demo.sav", makeSave(demoRecord(), demoSaveLength));
    Program program({path});
    const std::string saved = "demo.sav - " + std::string(windowTitle);
    EXPECT_EQ(waitForName(program.window(), saved), saved);
    program.type(StrengthField, "42");
    const std::string edited = "demo.sav* - " + std::string(windowTitle);
    EXPECT_EQ(waitForName(program.window(), edited), edited);
    xdotool("key ctrl+s");
    dismissBox(fileSavedCaption);
    EXPECT_EQ(waitForName(program.window(), saved), saved);
    program.menu('e');
    EXPECT_EQ(program.waitForExit(), 0);
}

// Drops `uriList` as a text/uri-list at `point` of the screen onto `window`, as a file manager
// does through the XDND protocol: the drag's source is a window of the test's own that owns the
// drop's selection and hands the list over when asked. Gives whether the window took the drop and
// said it had finished with it.
bool dropUris(const std::string& window, Point point, const std::string& uriList) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) throw std::runtime_error("cannot open the display");
    auto atom = [&](const char* name) { return XInternAtom(display, name, False); };
    const Window target = std::stoul(window);
    const Window source =
        XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(display, atom("XdndSelection"), source, CurrentTime);
    auto send = [&](const char* message, long l1, long l2, long l3, long l4) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = target;
        event.xclient.message_type = atom(message);
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(source);
        event.xclient.data.l[1] = l1;
        event.xclient.data.l[2] = l2;
        event.xclient.data.l[3] = l3;
        event.xclient.data.l[4] = l4;
        XSendEvent(display, target, False, NoEventMask, &event);
        XFlush(display);
    };
    send("XdndEnter", 5L << 24, static_cast<long>(atom("text/uri-list")), 0, 0);
    send("XdndPosition", 0, static_cast<long>(point.x) << 16 | point.y, CurrentTime,
         static_cast<long>(atom("XdndActionCopy")));
    bool accepted = false, finished = false;
    within([&] {
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == SelectionRequest) {
                XSelectionRequestEvent& request = event.xselectionrequest;
                XChangeProperty(display, request.requestor, request.property, request.target, 8,
                                PropModeReplace,
                                reinterpret_cast<const unsigned char*>(uriList.data()),
                                static_cast<int>(uriList.size()));
                XEvent reply{};
                reply.xselection.type = SelectionNotify;
                reply.xselection.requestor = request.requestor;
                reply.xselection.selection = request.selection;
                reply.xselection.target = request.target;
                reply.xselection.property = request.property;
                reply.xselection.time = request.time;
                XSendEvent(display, request.requestor, False, NoEventMask, &reply);
                XFlush(display);
            } else if (event.type == ClientMessage &&
                       event.xclient.message_type == atom("XdndStatus")) {
                accepted = (event.xclient.data.l[1] & 1) != 0;
                if (accepted)
                    send("XdndDrop", 0, CurrentTime, 0, 0);
                else
                    return true;
            } else if (event.type == ClientMessage &&
                       event.xclient.message_type == atom("XdndFinished")) {
                finished = true;
            }
        }
        return finished;
    });
    XDestroyWindow(display, source);
    XCloseDisplay(display);
    return accepted && finished;
}

// A file dropped from a file manager onto the name field opens as File > Open opens it; the name
// keeps its text. A web address is refused with the reason.
TEST(LinuxProgram, AFileDroppedOnTheWindowOpens) {
    const Bytes first = makeSave(demoRecord(), demoSaveLength, 2026);
    CharacterRecord record = demoRecord();
    record.bytes[attributesOffset] = record.bytes[attributesFirstCopyOffset] = 5;
    const Bytes second = makeSave(record, 12000);
    TempDirectory directory;
    const std::string firstPath = directory.put("first.sav", first);
    const std::string secondPath = directory.put("my second.sav", second);
    char full[PATH_MAX];
    ASSERT_NE(realpath(directory.path.c_str(), full), nullptr);
    Program program({firstPath});
    const std::string title = "my second.sav - " + std::string(windowTitle);

    ASSERT_TRUE(dropUris(program.window(), program.field(NameField, 10, editFieldHeight / 2),
                         "file://" + std::string(full) + "/my%20second.sav\r\n"));
    EXPECT_EQ(waitForName(program.window(), title), title);
    program.type(PowerField, "30");
    xdotool("key ctrl+s");
    dismissBox(fileSavedCaption);
    EXPECT_EQ(readBytes(secondPath), withAttribute(second, 5, 30)) << "the name as it was";
    EXPECT_EQ(readBytes(firstPath), first);

    ASSERT_TRUE(dropUris(program.window(), program.field(StrengthField, 5, 5),
                         "https://example.com/hero.sav\r\n"));
    dismissBox(openFailedCaption);
    EXPECT_NE(program.errors().find("orvandel: Cannot open https://example.com/hero.sav: only a "
                                    "file on this computer can be opened.\n"),
              std::string::npos)
        << program.errors();
    EXPECT_EQ(windowName(program.window()), title);
    program.menu('e');
    EXPECT_EQ(program.waitForExit(), 0);
}

// File lists the saves opened last, kept in the user's preferences from one start to the next;
// choosing one opens it, and one that no longer exists leaves the list with the reason. The File
// menu's picture is build/.../recent-saves.png.
TEST(LinuxProgram, ListsTheSavesOpenedLastAcrossStarts) {
    TempDirectory home, directory;
    const Bytes save = makeSave(demoRecord(), demoSaveLength, 2026);
    std::string paths[2];
    for (int i = 0; i < 2; ++i) {
        char full[PATH_MAX];
        const std::string name = i == 0 ? "first.sav" : "second.sav";
        ASSERT_NE(realpath(directory.put(name, save).c_str(), full), nullptr);
        paths[i] = full;
    }
    const std::vector<std::string> ownHome = {"HOME=" + home.path};
    for (const std::string& path : paths) {
        Program program({path}, "/", ownHome);
        program.menu('e');
        ASSERT_EQ(program.waitForExit(), 0);
    }
    std::remove(paths[1].c_str());

    Program program({}, "/", ownHome);
    const std::size_t before = visibleWindows("").size();
    pointInto(program.window());
    xdotool("key alt+f");
    ASSERT_TRUE(within([&] { return visibleWindows("").size() > before; }));
    std::remove(ORVANDEL_RECENT_SCREENSHOT);
    ASSERT_EQ(
        std::system(
            ("import -window root -strip " + shellQuoted(ORVANDEL_RECENT_SCREENSHOT)).c_str()),
        0);
    xdotool("key 1");  // second.sav, opened last
    dismissBox(openFailedCaption);
    EXPECT_NE(program.errors().find("Cannot open " + paths[1] + ": the file does not exist."),
              std::string::npos)
        << program.errors();
    EXPECT_EQ(windowName(program.window()), windowTitle);

    program.menu('1');  // first.sav, the only one left
    const std::string title = "first.sav - " + std::string(windowTitle);
    EXPECT_EQ(waitForName(program.window(), title), title);
    program.menu('e');
    EXPECT_EQ(program.waitForExit(), 0);
    const Bytes preferences = readBytes(home.path + "/.fltk/orvandel/orvandel.prefs");
    const std::string stored(preferences.begin(), preferences.end());
    EXPECT_NE(stored.find("1:" + paths[0] + "\n"), std::string::npos) << stored;
    EXPECT_EQ(stored.find("second.sav"), std::string::npos) << stored;
}

}  // namespace

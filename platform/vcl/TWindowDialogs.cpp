#include "platform/vcl/TWindowDialogs.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_File_Chooser.H>
#include <FL/Fl_Native_File_Chooser.H>
#include <FL/Fl_Scroll.H>
#include <FL/Fl_Window.H>
#include <FL/fl_ask.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <vector>

#include "platform/CurrentDir.h"
#include "platform/SysUtils.h"
#include "platform/TextWrap.h"
#include "platform/vcl/TControl.h"

namespace platform {

namespace {

constexpr int kMargin = 12;
constexpr int kIconSize = 32;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 23;
// Room between a button's caption and its edges, on each side.
constexpr int kButtonPadding = 10;
constexpr int kTextFontSize = 12;
// The widest a line of text may be: a box with its icon and margins stays
// well inside a 1024 x 768 screen.
constexpr int kMaxTextWidth = 560;
constexpr int kMinTextWidth = 120;
// Room left above a box for the window manager's title bar.
constexpr int kTitleBarAllowance = 32;
// A box is never taller than the smallest screen it is made for.
constexpr int kSmallestScreenHeight = 768;

// Line breaks of a box text become plain LF; a CR would show as a glyph.
std::string WithLfBreaks(const std::string& text) {
    std::string result;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r')
            result += text[i];
        else if (i + 1 >= text.size() || text[i + 1] != '\n')
            result += '\n';
    }
    return result;
}

// The text as the box shows it: wrapped to kMaxTextWidth in the box's font
// (which must be current), every line kept, long words broken, not cut.
std::string BoxText(const std::string& text) {
    const auto widthOf = [](const std::string& line) {
        return static_cast<int>(fl_width(line.c_str(), static_cast<int>(line.size())) + 0.999);
    };
    std::string wrapped;
    for (const std::string& line : WrapText(WithLfBreaks(text), kMaxTextWidth, widthOf)) {
        if (!wrapped.empty()) wrapped += '\n';
        wrapped += line;
    }
    return wrapped;
}

struct IconLook {
    const char* glyph;
    Fl_Color color;
};

IconLook LookOf(TMessageBoxIcon icon) {
    switch (icon) {
        case biError: return {"X", fl_rgb_color(200, 30, 30)};
        case biWarning: return {"!", fl_rgb_color(220, 160, 0)};
        case biInformation: return {"i", fl_rgb_color(30, 90, 200)};
        case biQuestion: return {"?", fl_rgb_color(30, 90, 200)};
        case biNone: break;
    }
    return {nullptr, FL_BLACK};
}

void CloseBox(Fl_Widget* widget, void*) { widget->window()->hide(); }

// The window system's own chooser speaks the program's language, whatever
// the desktop's: the toolkit's own chooser is used (a desktop chooser would
// follow the desktop's language, or stay English) with its labels in
// Polish, and so are the toolkit's own small questions inside it.
void UsePolishChooser() {
    static bool done = false;
    if (done) return;
    done = true;
    Fl::option(Fl::OPTION_FNFC_USES_GTK, false);
    Fl_File_Chooser::add_favorites_label = "Dodaj do ulubionych";
    Fl_File_Chooser::all_files_label = "Wszystkie pliki (*)";
    Fl_File_Chooser::custom_filter_label = "Własny filtr";
    Fl_File_Chooser::existing_file_label = "Wybierz istniejący plik.";
    Fl_File_Chooser::favorites_label = "Ulubione";
    Fl_File_Chooser::filename_label = "Nazwa pliku:";
    Fl_File_Chooser::filesystems_label = "Dyski";
    Fl_File_Chooser::manage_favorites_label = "Zarządzaj ulubionymi";
    Fl_File_Chooser::new_directory_label = "Nazwa nowego folderu:";
    Fl_File_Chooser::new_directory_tooltip = "Utwórz nowy folder.";
    Fl_File_Chooser::preview_label = "Podgląd";
    Fl_File_Chooser::save_label = "Zapisz";
    Fl_File_Chooser::show_label = "Pokaż:";
    Fl_File_Chooser::hidden_label = "Pokaż ukryte pliki";
    Fl_Native_File_Chooser::file_exists_message = "Plik już istnieje. Zastąpić go?";
    fl_ok = "OK";
    fl_cancel = "Anuluj";
    fl_yes = "Tak";
    fl_no = "Nie";
    fl_close = "Zamknij";
}

// One pattern of a filter in the chooser's form: "*.*" (every name, as the
// class library means it) is "*", and several patterns joined by ";" are
// alternatives: "*.txt;*.csv" is "*.{txt,csv}".
std::string ChooserPattern(const std::string& patterns) {
    std::vector<std::string> each;
    size_t start = 0;
    while (start <= patterns.size()) {
        size_t end = patterns.find(';', start);
        if (end == std::string::npos) end = patterns.size();
        const std::string pattern = patterns.substr(start, end - start);
        if (pattern == "*.*" || pattern == "*") return "*";
        if (!pattern.empty()) each.push_back(pattern);
        start = end + 1;
    }
    if (each.size() == 1) return each.front();
    const bool allExtensions = std::all_of(each.begin(), each.end(), [](const std::string& pattern) {
        return pattern.rfind("*.", 0) == 0 && pattern.find_first_of("*?[{,", 2) == std::string::npos;
    });
    std::string joined;
    for (const std::string& pattern : each) joined += (joined.empty() ? "" : ",") + (allExtensions ? pattern.substr(2) : pattern);
    return allExtensions ? "*.{" + joined + "}" : "{" + joined + "}";
}

struct TBoxAnswer {
    std::optional<size_t> chosen;
};

// What a button of a box answers, and where the answer goes.
struct TButtonAnswer {
    TBoxAnswer* box;
    size_t index;
};

}  // namespace

std::string TWindowDialogs::ChooserFilter(const std::string& filter) {
    std::string result;
    size_t start = 0;
    while (start < filter.size()) {
        size_t bar = filter.find('|', start);
        if (bar == std::string::npos) bar = filter.size();
        size_t end = filter.find('|', bar + 1);
        if (end == std::string::npos) end = filter.size();
        std::string description = filter.substr(start, bar - start);
        // The chooser shows each filter's pattern in parentheses itself, and
        // reads the pattern from them: a description's own go.
        const size_t open = description.rfind(" (");
        if (open != std::string::npos && description.back() == ')') description.erase(open);
        const std::string pattern = bar < filter.size() ? filter.substr(bar + 1, end - bar - 1) : std::string();
        if (!result.empty()) result += '\n';
        result += description + '\t' + ChooserPattern(pattern);
        start = end + 1;
    }
    return result;
}

std::optional<std::string> TWindowDialogs::ChooseFile(const TFileDialogRequest& request) {
    UsePolishChooser();
    Fl_Native_File_Chooser chooser(request.Kind == fdSave ? Fl_Native_File_Chooser::BROWSE_SAVE_FILE
                                                          : Fl_Native_File_Chooser::BROWSE_FILE);
    const std::string filter = ChooserFilter(request.Filter);
    chooser.filter(filter.c_str());
    const std::string title =
        !request.Title.empty() ? request.Title : request.Kind == fdSave ? "Zapisywanie jako" : "Otwieranie";
    chooser.title(title.c_str());
    // Without a folder of its own the dialog opens in the current folder.
    std::string folder = request.InitialDir;
    if (folder.empty()) {
        try {
            folder = GetCurrentDir();
        } catch (const EInOutError&) {
            // A current folder that is gone: the chooser picks its own start.
        }
    }
    if (!folder.empty()) chooser.directory(folder.c_str());
    if (!request.FileName.empty()) chooser.preset_file(request.FileName.c_str());
    if (chooser.show() != 0 || !chooser.filename() || !*chooser.filename()) return std::nullopt;
    return std::string(chooser.filename());
}

bool TWindowDialogs::ShowMessageBox(const TMessageBoxRequest& request) {
    if (request.Buttons != mbYesNo) {
        RunBox(request, {"OK"}, 0);
        return true;
    }
    return RunBox(request, {"Tak", "Nie"}, request.DefaultNo ? 1 : 0) == std::optional<size_t>(0);
}

std::optional<size_t> TWindowDialogs::ShowAnswerBox(const TMessageBoxRequest& request) {
    return RunBox(request, request.Answers, request.DefaultAnswer);
}

std::optional<size_t> TWindowDialogs::RunBox(const TMessageBoxRequest& request,
                                             const std::vector<std::string>& captions, size_t defaultAnswer) {
    const IconLook look = LookOf(request.Icon);

    fl_font(FL_HELVETICA, kTextFontSize);
    std::vector<int> buttonWidths;
    for (const std::string& caption : captions) {
        const int captionWidth = static_cast<int>(fl_width(caption.c_str()) + 0.999) + 2 * kButtonPadding;
        buttonWidths.push_back(std::max(kButtonWidth, captionWidth));
    }
    int buttonsWidth = 0;
    for (const int buttonWidth : buttonWidths) buttonsWidth += buttonWidth + (buttonsWidth ? kMargin : 0);

    const std::string text = TControl::LabelText(BoxText(request.Text));
    int textWidth = 0;
    int textHeight = 0;
    fl_measure(text.c_str(), textWidth, textHeight, 0);
    textWidth = std::max(textWidth, kMinTextWidth);
    textHeight = std::max(textHeight, kIconSize);

    // A text taller than the screen (or the smallest screen) allows scrolls
    // inside the box.
    int screenLeft = 0;
    int screenTop = 0;
    int screenWidth = 0;
    int screenHeight = 0;
    Fl::screen_work_area(screenLeft, screenTop, screenWidth, screenHeight);
    const int chromeHeight = kMargin + kMargin + kButtonHeight + kMargin;
    const int roomHeight = std::min(screenHeight, kSmallestScreenHeight) - kTitleBarAllowance - chromeHeight;
    const int visibleHeight = std::min(textHeight, roomHeight);
    const bool scrolls = visibleHeight < textHeight;
    const int areaWidth = textWidth + (scrolls ? Fl::scrollbar_size() : 0);

    const int textLeft = kMargin + (look.glyph ? kIconSize + kMargin : 0);
    const int width = std::max(textLeft + areaWidth + kMargin, buttonsWidth + 2 * kMargin);
    const int height = visibleHeight + chromeHeight;

    Fl_Group::current(nullptr);
    Fl_Window box(width, height, request.Caption.c_str());
    if (look.glyph) {
        auto* icon = new Fl_Box(FL_OVAL_BOX, kMargin, kMargin, kIconSize, kIconSize, look.glyph);
        icon->color(look.color);
        icon->labelcolor(FL_WHITE);
        icon->labelfont(FL_HELVETICA_BOLD);
        icon->labelsize(20);
    }
    Fl_Scroll* area = nullptr;
    if (scrolls) {
        area = new Fl_Scroll(textLeft, kMargin, areaWidth, visibleHeight);
        area->type(Fl_Scroll::VERTICAL);
        area->box(FL_NO_BOX);
    }
    auto* message = new Fl_Box(textLeft, kMargin, textWidth, textHeight, text.c_str());
    message->align(FL_ALIGN_INSIDE | FL_ALIGN_LEFT | FL_ALIGN_TOP);
    message->labelfont(FL_HELVETICA);
    message->labelsize(kTextFontSize);
    if (area) area->end();

    // The answer: set by a button only; Escape and the window's close leave it empty.
    TBoxAnswer answer;
    std::vector<TButtonAnswer> answers;
    for (size_t i = 0; i < captions.size(); ++i) answers.push_back({&answer, i});
    std::vector<Fl_Button*> buttons;
    int buttonLeft = (width - buttonsWidth) / 2;
    const int buttonsTop = height - kMargin - kButtonHeight;
    for (size_t i = 0; i < captions.size(); ++i) {
        auto* button = new Fl_Button(buttonLeft, buttonsTop, buttonWidths[i], kButtonHeight, captions[i].c_str());
        button->labelsize(kTextFontSize);
        button->callback(
            [](Fl_Widget* pressed, void* data) {
                const auto* given = static_cast<TButtonAnswer*>(data);
                given->box->chosen = given->index;
                CloseBox(pressed, nullptr);
            },
            &answers[i]);
        buttons.push_back(button);
        buttonLeft += buttonWidths[i] + kMargin;
    }
    Fl_Button* byDefault = defaultAnswer < buttons.size() ? buttons[defaultAnswer] : nullptr;
    if (byDefault) byDefault->shortcut(FL_Enter);
    box.end();
    Fl_Group::current(nullptr);
    box.position(screenLeft + std::max(0, (screenWidth - width) / 2),
                 screenTop + std::max(kTitleBarAllowance, (screenHeight - height) / 2));
    box.set_modal();
    // Escape and the close button call the window's callback: no answer.
    box.callback([](Fl_Widget* window, void*) { window->hide(); });
    box.show();
    if (byDefault) byDefault->take_focus();
    while (box.shown()) Fl::wait();
    return answer.chosen;
}

}  // namespace platform

/*
 * Runs the program from the claim of the single instance to the end of the event loop, and again
 * if the user wants that after an abnormal end. A run loads the settings through a table that ties
 * each key to a field of config, then builds the main window; saved_config keeps the values last
 * loaded or saved, so that a save passes on only changed keys. Files named by later starts wait in
 * a queue until no modal dialog is open. An exception noted during the event loop takes the place
 * of its exit status in the result of run.
 */
#include "app/application.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QStandardPaths>
#include <algorithm>
#include <climits>

#include "app/main_window.h"
#include "datetime/clock.h"
#include "platform/gui_text.h"
#include "platform/message_box.h"
#include "fileio/profile.h"
#include "format/calfile.h"
#include "model/calendar.h"
#include "platform/resources.h"
#include "platform/single_instance.h"
#include "views/view_host.h"

namespace {

// Limits instead of wrapping: 40000 becomes 32767, where a plain cast would give -25536.
std::int16_t to_short(int v)
{
    return static_cast<std::int16_t>(std::clamp(v, int{SHRT_MIN}, int{SHRT_MAX}));
}

// Cuts a text read into a buffer of `max` bytes, never inside a character.
std::string bounded(std::string s, std::size_t max)
{
    if (s.size() <= max)
        return s;
    // s[n] is the first byte to be cut off. While it is a UTF-8 continuation byte the cut would
    // split a character, so it moves back: "aé" (61 C3 A9) with a limit of 2 keeps only "a".
    std::size_t n = max;
    while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80)
        --n;
    s.resize(n);
    return s;
}

// One key of the settings file and its field, in the order of the file.
struct setting_t {
    const char* key;
    std::int16_t config_t::*number;  // nullptr for the two texts
    std::string config_t::*text;
    // A flag is saved as 0 or 1, whatever nonzero value its field holds.
    bool flag;
    // The value for a missing number; the texts default to empty and don't use it.
    int def;
};

// Each row sets exactly one of the two member pointers. Loading and saving test text first and
// otherwise use number unchecked, so a row with neither would dereference a null member pointer.
const setting_t settings[] = {
    {"controlbar", &config_t::controlbar, nullptr, true, 1},
    {"statusbar", &config_t::statusbar, nullptr, true, 1},
    {"fontname", nullptr, &config_t::fontname, false, 0},
    {"fontheight", &config_t::fontheight, nullptr, false, 12},
    {"fontweight", &config_t::fontweight, nullptr, false, 0},
    {"fontitalic", &config_t::fontitalic, nullptr, true, 0},
    {"winx", &config_t::winx, nullptr, false, 0},
    {"winy", &config_t::winy, nullptr, false, 0},
    {"winwidth", &config_t::winwidth, nullptr, false, 0},
    {"winheight", &config_t::winheight, nullptr, false, 0},
    {"view", &config_t::view, nullptr, false, 0},
    {"week-3column", &config_t::week_3column, nullptr, true, 0},
    {"monday-first", &config_t::monday_first, nullptr, true, 1},
    {"24-hour", &config_t::hour_24, nullptr, true, 1},
    {"appfile", nullptr, &config_t::appfile, false, 0},
};

}  // namespace

application_c::application_c(const QString& name, const QString& instance_name)
    : name_(name), instance_name_(instance_name)
{
    saved_config = config;
}

application_c::~application_c()
{
    delete main_window;
    main_window = nullptr;
}

// A settings file in the current folder wins over the one in the user's configuration folder. The
// choice is made anew at each call, so it follows the current folder.
std::string application_c::settings_file()
{
    const QString here = QStringLiteral(DRAVIX_PRODUCT_NAME ".ini");
    if (QFileInfo::exists(here))
        return to_path(here);
    return to_path(QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
                       .filePath(QStringLiteral("dravix/") + here));
}

std::string application_c::default_calendar_file()
{
    return to_path(QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
                       .filePath(QStringLiteral("dravix/calendar.dvx")));
}

// Returns true when a calendar is there afterwards. An existing file counts as success and is
// never overwritten.
bool application_c::make_default_calendar(const std::string& path)
{
    if (QFileInfo::exists(from_path(path)))
        return true;
    std::string error;
    calendar_c book("Calendar", false);
    // As with New: a calendar made now has missed no notices.
    book.last_notified = now();
    if (!QDir().mkpath(QFileInfo(from_path(path)).path()))
        error = "The folder cannot be made.";
    else if (write_book_file(path, book, false, error) == 0)
        return true;
    // The arg call with two texts replaces both places in one pass, so a "%2" inside the path
    // stays as it is.
    message_box(
        main_window,
        QStringLiteral("%1: %2\nCannot create calendar %1.").arg(from_path(path), QString::fromStdString(error)),
        mb_icon::warning, mb_buttons::ok);
    return false;
}

void application_c::load_settings()
{
    const std::string file = settings_file();
    const std::string section = name_.toStdString();
    for (const setting_t& s : settings) {
        if (s.text) {
            // The font name has its own limit; another text added to the table would get that of
            // appfile.
            const std::size_t max = s.text == &config_t::fontname ? fontname_max : appfile_max;
            config.*s.text = bounded(get_profile_string(file, section, s.key, ""), max);
        } else if (s.number == &config_t::view) {
            // Only the three views; anything else keeps the value it has.
            const int v = get_profile_int(file, section, s.key, s.def);
            if (v >= 0 && v <= 2)
                config.view = to_short(v);
        } else {
            config.*s.number = to_short(get_profile_int(file, section, s.key, s.def));
        }
    }
    // From here on a difference between the two means a change not yet saved.
    saved_config = config;
}

void application_c::save_settings()
{
    const std::string file = settings_file();
    const std::string section = name_.toStdString();
    std::vector<profile_entry_t> changed;
    for (const setting_t& s : settings) {
        if (s.text) {
            if (config.*s.text != saved_config.*s.text)
                changed.push_back({s.key, config.*s.text});
        } else {
            const std::int16_t v = config.*s.number;
            if (v != saved_config.*s.number)
                changed.push_back({s.key, s.flag ? (v ? "1" : "0") : std::to_string(v)});
        }
    }
    // One replacement for all keys: the backup is the settings file as it
    // was before this save.
    std::string error;
    // The user's configuration folder may not exist before the first save.
    if (!changed.empty())
        QDir().mkpath(QFileInfo(from_path(file)).path());
    if (write_profile_strings(file, section, changed, error) != 0)
        message_box(main_window, QStringLiteral("Cannot save settings."), mb_icon::warning, mb_buttons::ok);
    // A key that failed is written again only after its next change.
    saved_config = config;
}

// Returns false when the claim fails, before any window is made; run then reports a second
// instance.
bool application_c::check_single_instance()
{
    instance_ = new single_instance_c(instance_name_.isEmpty() ? single_instance_c::default_name() : instance_name_,
                                      this);
    if (!instance_->claim(file_to_open_))
        return false;
    connect(instance_, &single_instance_c::activation_requested, this, [this] {
        // The signals are connected before the window exists, and making it can show a message box
        // whose event loop delivers them.
        if (main_window)
            activate_and_restore(main_window);
    });
    connect(instance_, &single_instance_c::open_requested, this, [this](const QString& file) {
        handed_over_.push_back(to_path(file));
        take_handed_over();
    });
    create_main_window();
    main_window->installEventFilter(this);
    main_window->show();
    return true;
}

void application_c::take_handed_over()
{
    // One at a time, and never under an open dialog or question: the file
    // may replace the calendar that the dialog works on. The frame hears
    // when the last of those closes (WindowUnblocked).
    if (taking_handed_over_ || !main_window || QApplication::activeModalWidget())
        return;
    // Opening a file may show a dialog, and its event loop can deliver another request that calls
    // this method again. The flag sends that inner call back, and the loop here picks up the file
    // it queued.
    taking_handed_over_ = true;
    while (!handed_over_.empty() && main_window && !QApplication::activeModalWidget()) {
        // Taken off the queue before the opening, so that requests arriving meanwhile find only
        // files still to be opened.
        const std::string path = std::move(handed_over_.front());
        handed_over_.pop_front();
        main_window->open_named_file(path);
    }
    taking_handed_over_ = false;
}

bool application_c::eventFilter(QObject* watched, QEvent* event)
{
    // Queued, so that the file is opened from the event loop and not from inside the handling of
    // this event. The event itself still goes on to the window.
    if (watched == main_window && event->type() == QEvent::WindowUnblocked && !handed_over_.empty())
        QMetaObject::invokeMethod(this, &application_c::take_handed_over, Qt::QueuedConnection);
    return QObject::eventFilter(watched, event);
}

void application_c::create_main_window()
{
    // Only when neither place has a settings file is it a first start.
    const bool first_start = !QFileInfo::exists(from_path(settings_file()));
    load_settings();
    const std::string named = to_path(file_to_open_);
    const bool import_named = !named.empty() && main_window_c::is_import_file(named);
    // This comes after load_settings has copied config to saved_config, so a name that differs
    // from the loaded one counts as changed and goes into the next save. An import file is kept
    // out of appfile and opened after setup instead.
    if (!named.empty() && !import_named)
        config.appfile = named;
    // A first start opens a calendar of the user's own, so that what is
    // typed first is kept; later starts follow the settings.
    if (first_start && named.empty()) {
        const std::string calendar = default_calendar_file();
        if (make_default_calendar(calendar))
            config.appfile = calendar;
    }
    // Window and host need each other: the host is made first and passed to the constructor, then
    // gets its frame before setup runs.
    auto* host = new view_host_c;
    main_window = new main_window_c(*this, name_, host);
    host->frame = main_window;
    main_window->setWindowIcon(program_icon());
    main_window->update_decorations();
    main_window->setup();
    if (import_named)
        main_window->open_named_file(named);
}

// ---------------------------------------------------------------------------
// Run loop

namespace {

// has_message tells an exception without any text (a null pointer) from one whose text is empty.
struct uncaught_t {
    bool pending = false;
    bool has_message = false;
    std::string message;
};

uncaught_t& uncaught()
{
    static uncaught_t u;
    return u;
}

}  // namespace

// Only records the exception; leaving the event loop is up to the caller. A null message stands
// for an exception of unknown type.
void note_uncaught_exception(const char* message)
{
    uncaught_t& u = uncaught();
    if (u.pending)
        return;  // the first one ends the run
    u.pending = true;
    u.has_message = message != nullptr;
    u.message = message ? message : "";
}

run_result_t application_c::run()
{
    // Drops anything noted before this run, which would otherwise be reported as its own.
    uncaught() = {};
    if (!check_single_instance())
        return {run_result_t::second_instance, 1, {}};
    const int status = QApplication::exec();
    uncaught_t u = uncaught();
    uncaught() = {};
    // A noted exception outranks the exit status, which is then dropped.
    if (u.pending)
        return {u.has_message ? run_result_t::exception : run_result_t::unknown_exception, -1, u.message};
    return {run_result_t::status, status, {}};
}

// An empty caption means that there is nothing to ask, as after status 0 or a second instance.
// Status 3 asks "Run returned 3" and, on the next line, "Run Again?".
abnormal_question_t abnormal_question(const run_result_t& result)
{
    const QString again = QStringLiteral("\nRun Again?");
    switch (result.kind) {
    case run_result_t::status:
        if (result.code == 0)
            return {};
        return {QStringLiteral("Abnormal Termination"), QStringLiteral("Run returned %1").arg(result.code) + again};
    case run_result_t::exception:
        if (!result.message.empty())
            return {QStringLiteral("Abnormal Termination, uncaught xmsg"),
                    QString::fromStdString(result.message) + again};
        // An exception with an empty text has nothing to show and is worded as an unknown one.
        [[fallthrough]];
    case run_result_t::unknown_exception:
        return {QStringLiteral("Abnormal Termination, uncaught ..."), QStringLiteral("Unknown Exception") + again};
    case run_result_t::second_instance: return {};
    }
    return {};
}

// Calls run_once until a run ends normally, finds another instance or the user declines another.
// The value returned is the exit code.
int run_loop(const std::function<run_result_t()>& run_once)
{
    for (;;) {
        run_result_t result;
        try {
            result = run_once();
        } catch (const std::exception& e) {
            // Catches what is thrown out of run_once itself, such as during the start, before the
            // event loop; the result looks like that of a noted exception.
            result = {run_result_t::exception, -1, e.what()};
        } catch (...) {
            result = {run_result_t::unknown_exception, -1, {}};
        }
        if (result.kind == run_result_t::second_instance)
            return result.code;
        const abnormal_question_t q = abnormal_question(result);
        if (q.caption.isEmpty())
            return result.code;
        // Any answer but yes ends the program: a status of 3 is returned as 3, an exception as -1.
        if (message_box(nullptr, q.text, mb_icon::stop, mb_buttons::yes_no, q.caption) != mb_answer::yes)
            return result.kind == run_result_t::status ? result.code : -1;
    }
}

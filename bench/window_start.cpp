// The window's start on a calendar, from the launch of the process to the
// first painting of the month view: run_window as dravix-window runs it,
// with a settings file of its own (Dravix.ini in a private current folder:
// the month view, the calendar as appfile). An application-wide event
// filter notes the first paint event of the month view; once that paint
// and the rest of its frame are done (the next turn of the event loop), it
// prints the figures and ends the run.
//
//   window_start CALENDAR
//
// Prints one line: "first_paint_ms X main_ms Y appointments N", where X
// counts from the launch and Y from the first statement of main. The launch
// is DRAVIX_BENCH_LAUNCH when set (seconds since the epoch with a fraction,
// as bash's EPOCHREALTIME gives it just before the exec), else the start
// time the kernel keeps for the process (in steps of 10 ms).
#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "app/main_window.h"
#include "app/run_window.h"
#include "model/calendar.h"
#include "views/month_view.h"

namespace {

double seconds_of(const timespec& t)
{
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

double clock_seconds(clockid_t id)
{
    timespec t{};
    clock_gettime(id, &t);
    return seconds_of(t);
}

// Taken as main's first statement.
double main_entered = 0;  // CLOCK_MONOTONIC

// Seconds from the launch to now, or a negative number when unknown.
double seconds_since_launch()
{
    if (const char* launch = std::getenv("DRAVIX_BENCH_LAUNCH")) {
        // "S.FFFFFF" (or with a comma): the two parts read apart, so the
        // fraction keeps its microseconds.
        char* end = nullptr;
        const long long whole = std::strtoll(launch, &end, 10);
        double fraction = 0;
        if (*end == '.' || *end == ',') {
            double unit = 0.1;
            for (const char* p = end + 1; *p >= '0' && *p <= '9'; ++p, unit /= 10)
                fraction += (*p - '0') * unit;
        }
        return clock_seconds(CLOCK_REALTIME) - (static_cast<double>(whole) + fraction);
    }
    // Field 22 of /proc/self/stat: the start in clock ticks since boot.
    std::ifstream stat("/proc/self/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const auto paren = text.rfind(')');
    if (paren == std::string::npos)
        return -1;
    const char* p = text.c_str() + paren + 2;  // field 3
    for (int field = 3; field < 22 && *p; ++p)
        if (*p == ' ')
            ++field;
    const double ticks = std::strtod(p, nullptr);
    return clock_seconds(CLOCK_BOOTTIME) - ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

bool in_month_view(QObject* object)
{
    for (QObject* o = object; o; o = o->parent())
        if (qobject_cast<month_view_c*>(o))
            return true;
    return false;
}

std::size_t appointments_open()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* frame = qobject_cast<main_window_c*>(w))
            if (const calendar_c* book = frame->book())
                return book->onetime.size() + book->repeating.size();
    return 0;
}

class first_paint_filter_c : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!seen_ && event->type() == QEvent::Paint && in_month_view(watched)) {
            seen_ = true;
            // Runs once the paint of the whole window is done.
            QTimer::singleShot(0, [] {
                const double since_main = clock_seconds(CLOCK_MONOTONIC) - main_entered;
                const double since_launch = seconds_since_launch();
                std::printf("first_paint_ms %.1f main_ms %.1f appointments %zu\n", since_launch * 1000,
                            since_main * 1000, appointments_open());
                std::fflush(stdout);
                QCoreApplication::exit(0);
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool seen_ = false;
};

void install_filter()
{
    qApp->installEventFilter(new first_paint_filter_c(qApp));
    // A start that never paints the month view (a question asked, a
    // calendar that failed) ends with a failure instead of waiting.
    QTimer::singleShot(60000, [] {
        std::fprintf(stderr, "window_start: no month view painted\n");
        QCoreApplication::exit(1);
    });
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(install_filter)

int main(int argc, char** argv)
{
    main_entered = clock_seconds(CLOCK_MONOTONIC);
    if (argc != 2) {
        std::fprintf(stderr, "usage: window_start CALENDAR\n");
        return 2;
    }
    namespace fs = std::filesystem;
    const fs::path calendar = fs::absolute(argv[1]);
    if (!fs::exists(calendar)) {
        std::fprintf(stderr, "window_start: no file %s\n", calendar.c_str());
        return 1;
    }
    std::string folder = (fs::temp_directory_path() / "dravix-window-start-XXXXXX").string();
    if (!mkdtemp(folder.data())) {
        std::perror("window_start: mkdtemp");
        return 1;
    }
    // The settings file is read from the current folder; the single-instance
    // channel and Qt's own settings stay in the private folder as well.
    fs::current_path(folder);
    std::ofstream("Dravix.ini") << "[Dravix]\nview=2\nwinwidth=1000\nwinheight=740\nappfile=" << calendar.string()
                                << "\n";
    setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
    setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    if (!std::getenv("QT_QPA_PLATFORM") && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);

    int window_argc = 1;
    const int status = run_window(window_argc, argv);
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    return status;
}

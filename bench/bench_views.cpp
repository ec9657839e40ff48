// Repaints of the calendar views on the book of 100,000 appointments (see
// book_size): the frame's repaint (the view brought up to date) followed by
// the drawing of the view and all its panes or cells onto an image,
// offscreen; Previous and Next in the month and week views; the Appointment
// Editor opened on the busiest day; the clock's tick at a new minute with
// its notice scan.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <cstdlib>
#include <memory>

#include "app/clock_service.h"
#include "app/main_window.h"
#include "app/application.h"
#include "bench_books.h"
#include "datetime/clock.h"
#include "datetime/timeval.h"
#include "dialogs/appointment_editor.h"
#include "format/calfile.h"
#include "views/day_view.h"
#include "views/month_view.h"
#include "views/view_host.h"
#include "views/week_view.h"

namespace {

// 100,000 appointments, or as many as DRAVIX_BENCH_BOOK_SIZE says (the
// scale table runs the views on each of its calendars).
std::size_t book_size()
{
    const char* size = std::getenv("DRAVIX_BENCH_BOOK_SIZE");
    const unsigned long n = size ? std::strtoul(size, nullptr, 10) : 0;
    return n > 0 ? n : 100000;
}

// The application with the benchmark book open, made once.
struct bench_app_t {
    QTemporaryDir dir;
    std::unique_ptr<application_c> app;
    main_window_c* frame = nullptr;
    std::time_t today = 0;
    // The present moment the frame sees; the benchmarks move it.
    std::time_t present = 0;

    bench_app_t()
    {
        QDir::setCurrent(dir.path());
        {
            auto book = make_bench_book(book_size());
            std::string error;
            if (write_book_file("bench.dvx", *book, false, error) != 0)
                std::abort();
        }
        today = bench_moment(2020, 6, 10, 10);
        present = today;
        set_now_function([this] { return present; });
        app =
            std::make_unique<application_c>(QStringLiteral("Dravix"),
                                            QStringLiteral("dravix-bench-%1").arg(QCoreApplication::applicationPid()));
        if (!app->check_single_instance())
            std::abort();
        frame = app->main_window;
        frame->resize(1000, 740);
        frame->document().calendar_dialog_data().file_name = "bench.dvx";
        frame->document().open_calendar_file();
        if (!frame->book() || frame->book()->onetime.size() + frame->book()->repeating.size() != book_size())
            std::abort();
        // The clock ticks only when a benchmark calls it, and notices only
        // what comes after the present moment.
        frame->clock_service().timer()->stop();
        frame->book()->last_notified = today;
        frame->set_current_date(today);
        QCoreApplication::processEvents();
    }
};

// Made on first use, gone before the QApplication.
std::unique_ptr<bench_app_t> the_app;

bench_app_t& bench_app()
{
    if (!the_app)
        the_app = std::make_unique<bench_app_t>();
    return *the_app;
}

// The frame's repaint of the view, then the widgets' own painting.
void repaint_widgets(benchmark::State& state, command_id view, bool three_columns)
{
    bench_app_t& b = bench_app();
    b.app->config.week_3column = three_columns ? 1 : 0;
    b.frame->dispatch(view);
    QWidget* shown = b.frame->view_host()->view_window(*view_of_command(view));
    QImage image(shown->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        b.frame->repaint_view();
        shown->render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["width"] = shown->width();
    state.counters["height"] = shown->height();
}

// Previous and Next in turn, each with the widgets' painting that follows.
void step_widgets(benchmark::State& state, command_id view)
{
    bench_app_t& b = bench_app();
    b.app->config.week_3column = 0;
    b.frame->set_current_date(b.today);
    b.frame->dispatch(view);
    QWidget* shown = b.frame->view_host()->view_window(*view_of_command(view));
    QImage image(shown->size(), QImage::Format_ARGB32_Premultiplied);
    bool back = true;
    for (auto _ : state) {
        b.frame->dispatch(back ? command_id::view_previous : command_id::view_next);
        back = !back;
        shown->render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
    b.frame->set_current_date(b.today);
}

// The number of occurrences on the day of `date`.
long occurrences_on(calendar_c& book, std::time_t date)
{
    const std::time_t first = local_day_start(date);
    const std::time_t last = local_day_start(add_local_days(date, 1)) - 1;
    long count = 0;
    book.reset_search();
    std::time_t when = 0;
    for (appointment_c* a = book.find_next(first, when, false); a && when <= last;
         a = book.find_next(when, when, false))
        ++count;
    return count;
}

// The day of 2020 with the most occurrences, at noon.
std::time_t busiest_day(calendar_c& book, long& count)
{
    std::time_t best = 0;
    count = -1;
    for (std::time_t day = bench_moment(2020, 1, 1, 12); day < bench_moment(2021, 1, 1); day = add_local_days(day, 1)) {
        const long n = occurrences_on(book, day);
        if (n > count) {
            count = n;
            best = day;
        }
    }
    return best;
}

appointment_editor_c* frame_editor(main_window_c* frame)
{
    return frame->findChild<appointment_editor_c*>(QString(), Qt::FindDirectChildrenOnly);
}

// The frame's open_editor on the busiest day: the dialog made (unless
// `reuse`), shown and its day list filled; closed again outside the time.
void open_editor(benchmark::State& state, bool reuse)
{
    bench_app_t& b = bench_app();
    long count = 0;
    const std::time_t day = busiest_day(*b.frame->book(), count);
    int rows = 0;
    for (auto _ : state) {
        b.frame->open_editor(day);
        state.PauseTiming();
        appointment_editor_c* editor = frame_editor(b.frame);
        if (!editor || !editor->is_open())
            state.SkipWithError("no editor open");
        rows = editor ? editor->day_list()->count() : 0;
        if (editor) {
            editor->close_window();
            if (!reuse)
                delete editor;
        }
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["rows"] = rows;
    state.counters["occurrences"] = static_cast<double>(count);
}

// The clock's tick at a new minute: the clock text and the notice scan from
// the last notice, at minutes on which no notice falls (the notices of the
// book come at quarter hours), as after most minutes of a day.
void BM_NoticeScanTick(benchmark::State& state)
{
    bench_app_t& b = bench_app();
    calendar_c& book = *b.frame->book();
    const std::time_t quarter = bench_moment(2020, 6, 10, 10, 0, 0);
    book.last_notified = quarter;
    int minute = 1;
    for (auto _ : state) {
        b.present = quarter + minute * 60;
        b.frame->clock_service().timer_tick();
        minute = minute % 14 + 1;
    }
    b.present = b.today;
    if (book.last_notified != quarter)
        state.SkipWithError("a notice came");
}

// The single paint function a printout calls.
void paint_function(benchmark::State& state, command_id view)
{
    bench_app_t& b = bench_app();
    b.app->config.week_3column = 0;
    b.frame->dispatch(view);
    QImage image(1000, 700, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter p(&image);
        b.frame->view_host()->paint_view(p, image.rect());
        p.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}

void BM_MonthRepaint(benchmark::State& state)
{
    repaint_widgets(state, command_id::view_month, false);
}
void BM_WeekRepaint2(benchmark::State& state)
{
    repaint_widgets(state, command_id::view_week, false);
}
void BM_WeekRepaint3(benchmark::State& state)
{
    repaint_widgets(state, command_id::view_week, true);
}
void BM_DayRepaint(benchmark::State& state)
{
    repaint_widgets(state, command_id::view_day, false);
}
void BM_MonthPaintFunction(benchmark::State& state)
{
    paint_function(state, command_id::view_month);
}
void BM_WeekPaintFunction(benchmark::State& state)
{
    paint_function(state, command_id::view_week);
}

void BM_MonthPreviousNext(benchmark::State& state)
{
    step_widgets(state, command_id::view_month);
}
void BM_WeekPreviousNext(benchmark::State& state)
{
    step_widgets(state, command_id::view_week);
}
void BM_EditorOpenBusyDay(benchmark::State& state)
{
    open_editor(state, false);
}
void BM_EditorReopenBusyDay(benchmark::State& state)
{
    open_editor(state, true);
}

BENCHMARK(BM_MonthRepaint)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WeekRepaint2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WeekRepaint3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DayRepaint)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MonthPaintFunction)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WeekPaintFunction)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MonthPreviousNext)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WeekPreviousNext)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditorOpenBusyDay)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditorReopenBusyDay)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NoticeScanTick)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    // The window is drawn offscreen unless told otherwise.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Made before the QApplication and so removed after it. The variable is set first, so that
    // settings are looked up in this empty folder and not in the user's own.
    const QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    QApplication qapp(argc, argv);
    // QApplication has already taken its own options, such as -platform, out of argv. What the
    // benchmark library does not know either is an error.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Left to the end of the program, this would be destroyed after qapp, and widgets must not
    // outlive the QApplication.
    the_app.reset();
    return 0;
}

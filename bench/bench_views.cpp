// Repaints of the calendar views on the 100,000-appointment book: the
// frame's repaint (the view brought up to date) followed by the drawing of
// the view and all its panes or cells onto an image, offscreen.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <cstdlib>
#include <memory>

#include "app/framewin.h"
#include "app/myapp.h"
#include "bench_books.h"
#include "datetime/clock.h"
#include "format/calfile.h"
#include "views/dayview.h"
#include "views/monthview.h"
#include "views/viewwin.h"
#include "views/weekview.h"

namespace {

constexpr std::size_t book_size = 100000;

// The application with the benchmark book open, made once.
struct bench_app_t {
    // Declared before the application and so destroyed after it: the folder with the open calendar
    // is still there while the application shuts down. The frame pointer is borrowed from the
    // application.
    QTemporaryDir dir;
    std::unique_ptr<myapp_c> app;
    framewin_c* frame = nullptr;

    bench_app_t()
    {
        // The calendar is written and opened by its bare name, so both have to happen in this
        // folder.
        QDir::setCurrent(dir.path());
        {
            // The block frees this book before the application reads its own copy from the file.
            auto book = make_bench_book(book_size);
            std::string error;
            if (write_book_file("bench.dvx", *book, false, error) != 0)
                std::abort();
        }
        // Needs the time zone that make_bench_book has set above. The clock is fixed before the
        // application is made, so its start already sees 2020-06-10 10:00.
        const std::time_t today = bench_moment(2020, 6, 10, 10);
        set_now_function([today] { return today; });
        // The process id in the name keeps a second benchmark run from being taken for the same
        // instance.
        app = std::make_unique<myapp_c>(QStringLiteral("Dravix"),
                                        QStringLiteral("dravix-bench-%1").arg(QCoreApplication::applicationPid()));
        if (!app->check_single_instance())
            std::abort();
        frame = app->main_frame;
        frame->resize(1000, 740);
        // open_calendar_file takes the name from the dialog data, so it has to be there first.
        frame->document().calendar_dialog_data().file_name = "bench.dvx";
        frame->document().open_calendar_file();
        // Opening returns no result, and a calendar read only in part can stay open, so the number
        // of records is what tells success.
        if (!frame->book() || frame->book()->onetime.size() + frame->book()->repeating.size() != book_size)
            std::abort();
        frame->set_current_date(today);
        // Handles the events queued so far, which would otherwise fall into the first measurement.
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
void repaint_widgets(benchmark::State& state, int view, bool three_columns)
{
    bench_app_t& b = bench_app();
    // Set on each call and before the view is shown, because all benchmarks share one application
    // and would inherit the setting of the one before.
    b.app->config.week_3column = three_columns ? 1 : 0;
    b.frame->dispatch(view);
    // The command must be one that stands for a view, since the result is dereferenced unchecked.
    QWidget* shown = b.frame->view_host()->view_window(*view_of_command(view));
    // Sized after the switch of view, to the widget as it is now. Qt paints fastest onto this
    // premultiplied format.
    QImage image(shown->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        b.frame->repaint_view();
        shown->render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
    // The time depends on the area painted, so the size is reported with it.
    state.counters["width"] = shown->width();
    state.counters["height"] = shown->height();
}

// The single paint function a printout calls.
void paint_function(benchmark::State& state, int view)
{
    bench_app_t& b = bench_app();
    b.app->config.week_3column = 0;
    b.frame->dispatch(view);
    // A fixed size, whatever the size of the window; these times do not cover the same area as
    // those of repaint_widgets.
    QImage image(1000, 700, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter p(&image);
        b.frame->view_host()->paint_view(p, image.rect());
        // Ends the painting before the pixels are looked at.
        p.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}

void BM_MonthRepaint(benchmark::State& state)
{
    repaint_widgets(state, cm_month, false);
}
void BM_WeekRepaint2(benchmark::State& state)
{
    repaint_widgets(state, cm_week, false);
}
void BM_WeekRepaint3(benchmark::State& state)
{
    repaint_widgets(state, cm_week, true);
}
void BM_DayRepaint(benchmark::State& state)
{
    repaint_widgets(state, cm_day, false);
}
void BM_MonthPaintFunction(benchmark::State& state)
{
    paint_function(state, cm_month);
}
void BM_WeekPaintFunction(benchmark::State& state)
{
    paint_function(state, cm_week);
}

BENCHMARK(BM_MonthRepaint)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WeekRepaint2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WeekRepaint3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DayRepaint)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MonthPaintFunction)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WeekPaintFunction)->Unit(benchmark::kMillisecond);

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

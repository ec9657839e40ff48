// Helpers of the view tests: a started application with a fresh calendar,
// appointments added to it, local moments, and the pixels and texts of drawn
// views.
#pragma once

#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QPaintEngine>
#include <QPainter>
#include <QPicture>
#include <QScreen>
#include <QtTest>
#include <algorithm>
#include <ctime>
#include <memory>
#include <string>

#include "app/app_fixture.h"
#include "datetime/clock.h"
#include "datetime/test_env.h"
#include "model/calendar.h"
#include "views/day_view.h"
#include "views/month_view.h"
#include "views/view_host.h"
#include "views/week_view.h"

// A local moment, at noon unless an hour is given.
inline std::time_t local_time(int year, int month, int day, int hour = 12, int minute = 0, int second = 0)
{
    return local_moment(year, month, day, hour, minute, second);
}

// "1995-03-22 09:30:00" of a moment, for readable failures.
inline QByteArray iso_text(std::time_t t)
{
    return QByteArray::fromStdString(local_format(t, "%Y-%m-%d %H:%M:%S"));
}

// A running application in a folder of its own, with a new calendar titled
// "Work" open and the clock fixed.
class view_app_c {
public:
    explicit view_app_c(std::time_t today, bool with_book = true)
    {
        set_now_function([today] { return today; });
        app = start_app();
        frame = app->main_window;
        frame->set_current_date(today);
        if (with_book) {
            dialogs.then([](QDialog* d) {
                d->findChild<QLineEdit*>()->setText(QStringLiteral("Work"));
                return int{QDialog::Accepted};
            });
            frame->dispatch(command_id::file_new);
        }
    }
    ~view_app_c()
    {
        app.reset();
        set_now_function({});
    }
    view_app_c(const view_app_c&) = delete;
    view_app_c& operator=(const view_app_c&) = delete;

    calendar_c& book() { return *frame->book(); }
    view_host_c& host() { return *frame->view_host(); }
    // The widget of a view (view_day, view_week or view_month).
    QWidget* view_widget(command_id view)
    {
        if (view == command_id::view_day)
            return static_cast<QWidget*>(host().day_view);
        if (view == command_id::view_week)
            return static_cast<QWidget*>(host().week_view);
        return static_cast<QWidget*>(host().month_view);
    }

    void show(command_id view)
    {
        frame->dispatch(view);
        frame->repaint_view();
    }

    one_time_appointment_c* add(std::time_t start, const std::string& summary, std::int16_t priority = PRIORITY_MEDIUM,
                                std::int16_t status = STATUS_OPEN, std::int32_t lead = 1800)
    {
        auto made = std::make_unique<one_time_appointment_c>(false);
        auto* a = made.get();
        a->set_start(start);
        a->set_duration(3600);
        a->set_notice_lead(lead);
        a->set_summary(summary);
        a->set_priority(priority);
        a->set_status(status);
        book().onetime.add(std::move(made));
        return a;
    }

    // An all-day appointment of `days` dates from the local midnight of
    // year-month-day.
    one_time_appointment_c* add_all_day(int year, int month, int day, int days, const std::string& summary)
    {
        one_time_appointment_c* a = add(local_moment(year, month, day), summary, PRIORITY_MEDIUM, STATUS_OPEN, 0);
        a->set_duration(days * 86400);
        a->set_all_day(true);
        return a;
    }

    recurring_appointment_c* add_daily(std::time_t start, const std::string& summary)
    {
        auto made = std::make_unique<recurring_appointment_c>(false);
        auto* a = made.get();
        a->set_start(start);
        a->set_duration(1800);
        a->set_notice_lead(0);
        a->set_summary(summary);
        a->set_unit(UNIT_DAY);
        a->set_count(1);
        a->set_until_value(FOREVER);
        book().repeating.add(std::move(made));
        return a;
    }

    // An included calendar named "family" with one appointment.
    void include_one(std::time_t start, const std::string& summary)
    {
        auto included = std::make_unique<calendar_c>("Family", true);
        auto a = std::make_unique<one_time_appointment_c>(true);
        a->set_start(start);
        a->set_duration(3600);
        a->set_summary(summary);
        included->onetime.insert_loaded(std::move(a));
        book().includes.put_front("family", std::move(included));
    }

    temp_cwd_c cwd;
    answerer_c answers;
    dialog_script_c dialogs;
    std::unique_ptr<application_c> app;
    main_window_c* frame = nullptr;
};

// Whether an image holds a pixel of exactly this colour inside `area`.
inline bool has_colour(const QImage& image, const QColor& colour, QRect area = QRect())
{
    if (area.isNull())
        area = image.rect();
    area &= image.rect();
    const QRgb want = colour.rgb();
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if ((image.pixel(x, y) & 0xFFFFFF) == (want & 0xFFFFFF))
                return true;
    return false;
}

// A paint device that keeps the texts drawn on it and nothing else.
class text_recorder_c : public QPaintDevice {
public:
    explicit text_recorder_c(QSize size) : size_(size) {}
    QPaintEngine* paintEngine() const override { return &engine_; }
    const QStringList& texts() const { return engine_.texts; }

protected:
    int metric(PaintDeviceMetric m) const override
    {
        switch (m) {
        case PdmWidth: return size_.width();
        case PdmHeight: return size_.height();
        case PdmWidthMM: return size_.width() * 254 / 960;
        case PdmHeightMM: return size_.height() * 254 / 960;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY: return 96;
        case PdmNumColors: return 1 << 24;
        case PdmDepth: return 32;
        case PdmDevicePixelRatio: return 1;
        case PdmDevicePixelRatioScaled: return static_cast<int>(QPaintDevice::devicePixelRatioFScale());
        default: return 0;
        }
    }

private:
    class engine_c : public QPaintEngine {
    public:
        engine_c() : QPaintEngine(QPaintEngine::AllFeatures) {}
        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState&) override {}
        void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
        void drawImage(const QRectF&, const QImage&, const QRectF&, Qt::ImageConversionFlags) override {}
        void drawPath(const QPainterPath&) override {}
        void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
        void drawTextItem(const QPointF&, const QTextItem& item) override { texts << item.text(); }
        Type type() const override { return QPaintEngine::User; }
        QStringList texts;
    };
    QSize size_;
    mutable engine_c engine_;
};

// The texts a widget and its children paint, in the order they are painted:
// what its paint events draw, not what a helper of the test computes.
inline QStringList painted_texts(QWidget& widget)
{
    // Widgets render into a picture; the picture replays onto the recorder.
    QPicture picture;
    widget.render(&picture);
    text_recorder_c recorder(widget.size());
    QPainter p(&recorder);
    picture.play(&p);
    p.end();
    return recorder.texts();
}

// Whether any painted text of a widget holds `part`.
inline bool paints(QWidget& widget, const QString& part)
{
    const QStringList texts = painted_texts(widget);
    return std::any_of(texts.begin(), texts.end(), [&](const QString& t) { return t.contains(part); });
}

// For the screenshot programs under a virtual X server, which are not tests:
// lets the windows settle on the screen.
inline void settle_windows()
{
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QTest::qWait(10);
    }
}

// Then saves a picture of the screen (or of the window where the screen
// cannot be grabbed) as DIR/NAME.png.
inline void save_screen_picture(const QString& dir, const QString& name, QWidget* window)
{
    settle_windows();
    QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0);
    if (shot.isNull())
        shot = window->grab();
    shot.save(QDir(dir).filePath(name + QStringLiteral(".png")));
}

// The day view: every appointment of the frame's current date, each on a
// line of its own under the hour it starts in, and for each of the 24 hours
// an entry field that adds a one-hour appointment at the full hour. The
// lines scroll; the working hours (7 to 19) are what a new day shows first.
// Typing on an own appointment's line and pressing Enter changes its
// summary; lines of included calendars are grey and take no typing.
#pragma once

#include <QWidget>
#include <array>
#include <cstdint>
#include <ctime>
#include <vector>

class QLabel;
class QLineEdit;
class QPainter;
class QScrollBar;
class calendar_c;
class day_rows_c;
class view_context_c;

class day_view_c : public QWidget {
    Q_OBJECT
public:
    static constexpr int hour_count = 24;
    // The hours a new day is scrolled to, and the rows of a printed day.
    static constexpr int first_working_hour = 7;
    static constexpr int last_working_hour = 19;

    day_view_c(QWidget* host, view_context_c* frame);
    ~day_view_c() override;

    view_context_c* frame;

    // One line of the view, in the order shown: the all-day occurrences
    // that cover the day at the top, then each hour's entry field, then the
    // occurrences that start in that hour, in the search's order.
    struct line_t {
        int hour = 0;
        bool entry = true;         // the hour's field for a new appointment
        std::uint64_t serial = 0;  // the occurrence's record (0 on entry lines)
        std::time_t when = 0;      // its start; the full hour on entry lines
        bool readonly = false;     // from an included calendar
        int icon = 0;              // status_icon_id
        long notice_lead = 0;
        QString summary;
        bool all_day = false;  // shown as "All day", at hour 0
    };

    // Refills the lines from the book for the frame's current date and
    // redraws. Typing not yet entered stays in its field on the same day
    // and is added as Enter adds it when another day is shown; it is
    // dropped only with the calendar it was typed for. A new day is
    // scrolled to the working hours; the same day keeps its place.
    void refresh();

    // Enter: a new one-time appointment for every line the user typed into,
    // at its full hour of the day shown when the lines were filled (an own
    // appointment's line adds one too and leaves the shown one as it is);
    // then the lines are filled again. Also before the question about
    // changes, so that it covers what was typed.
    void commit_rows();

    // Draws the view into `rect`: the titles; with `controls` also the
    // lines (a printout, where the child widgets do not draw), the working
    // hours as one row each with their first appointment, every other
    // appointment on a line of its own.
    void paint(QPainter& p, const QRect& rect, bool controls) const;

    const std::vector<line_t>& lines() const { return lines_; }
    // The field of line i of lines().
    QLineEdit* line_edit(std::size_t i) const;
    // The entry field of an hour, 0 to 23.
    QLineEdit* entry(int hour) const { return entries_[static_cast<std::size_t>(hour)]; }
    QLabel* hour_label(int hour) const { return hour_labels_[static_cast<std::size_t>(hour)]; }
    QScrollBar* scroll_bar() const { return bar_; }
    // The part of the lines in sight, in the lines' coordinates.
    QRect lines_in_sight() const;
    // The line whose field has the keyboard focus, or -1.
    int focused_line() const;

    // The hour label's text of an hour, 0 to 23: " 7:00a", "19:00".
    static QString hour_label_text(int hour, bool hour_24);
    // The time of an occurrence in the same form: " 4:16p", "16:16".
    static QString time_text(std::time_t when, bool hour_24);
    // What a line shows before its field: time_text, "All day" for an
    // all-day line.
    static QString line_label(const line_t& line, bool hour_24);
    // The notice label's text for a lead in seconds.
    static QString notice_text(long lead);

    // Date title, e.g. "Monday, January 2, 1995".
    static QString date_title(std::time_t date);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    friend class day_rows_c;

    // What was typed into a line and not yet entered.
    struct typed_t {
        int hour;
        bool entry;
        std::uint64_t serial;
        std::time_t when;
        QString text;
    };
    std::vector<typed_t> take_typing() const;
    void restore_typing(const std::vector<typed_t>& typed);
    // A new appointment of one hour from typed text; false when out of memory.
    bool add_typed(calendar_c& book, std::time_t start, const QString& text);

    void set_hour_labels();
    // Places the fields of the lines and sizes the scrolled area.
    void place_lines();
    QLineEdit* new_field(const QString& name);
    QLineEdit* pooled_edit(std::size_t index);
    // Local time of a full hour on the current date.
    std::time_t hour_start(int hour) const;
    // The line of a field, or -1.
    int line_of(const QWidget* field) const;
    // Moves the focus `step` lines on from line `from`; at either end round
    // to the other with `wrap`, else false.
    bool move_focus(int from, int step, bool wrap);
    void scroll_to_show(const QWidget* field);
    bool eventFilter(QObject* watched, QEvent* event) override;

    // The lines scroll inside clip_ by bar_; their place follows at once,
    // shown or not, so a new day opens on its working hours.
    QWidget* clip_;
    QScrollBar* bar_;
    day_rows_c* rows_;
    std::array<QLabel*, hour_count> hour_labels_{};
    std::array<QLineEdit*, hour_count> entries_{};
    // Fields of the occurrence lines, in the order of their lines; made as
    // a day needs more, kept for the next.
    std::vector<QLineEdit*> pool_;
    std::size_t pool_shown_ = 0;  // the first fields of pool_ in use
    std::vector<line_t> lines_;
    std::vector<QLineEdit*> fields_;                           // the field of each line
    std::time_t shown_day_ = -1;                               // the day_noon the lines were filled for
    const calendar_c* shown_book_ = nullptr;                   // the book they were filled from
    std::array<std::time_t, hour_count> shown_hour_starts_{};  // that day's full hours
    int labels_hour_24_ = -1;                                  // the form the hour labels were written in
    int wanted_top_ = -1;                                      // the working hours' place, until reached
};

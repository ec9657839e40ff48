// The day view: thirteen hour rows, 7:00 to 19:00, of the frame's current
// date, each with the hour, the notice lead of an appointment starting in
// that hour and its summary in an edit field. Typing into rows and pressing
// Enter adds a one-hour appointment for every edited row.
#pragma once

#include <QWidget>
#include <array>
#include <ctime>
#include <vector>

class QLabel;
class QLineEdit;
class QPainter;
class view_context_c;

class dayview_dialog_c : public QWidget {
    Q_OBJECT
public:
    static constexpr int row_count = 13;
    static constexpr int first_hour = 7;

    dayview_dialog_c(QWidget* host, view_context_c* frame);
    ~dayview_dialog_c() override;

    view_context_c* frame;

    // Fills the rows from the book for the frame's current date (discarding
    // typing not yet committed), then redraws.
    void refresh();

    // A new one-time appointment for every row the user edited since the
    // rows were last filled.
    void commit_rows();

    // Draws the view into `rect`: the titles and the status icons; with
    // `controls` also the rows themselves (for a printout, where the child
    // widgets do not draw).
    void paint(QPainter& p, const QRect& rect, bool controls) const;

    QLineEdit* edit(int row) const { return edits_[static_cast<std::size_t>(row)]; }
    QLabel* hour_label(int row) const { return hour_labels_[static_cast<std::size_t>(row)]; }
    QLabel* notice_label(int row) const { return notice_labels_[static_cast<std::size_t>(row)]; }

    // The status pictures drawn beside the rows: (row, picture id), in the
    // order of the occurrences.
    struct row_icon_t {
        int row;
        int icon;
    };
    const std::vector<row_icon_t>& row_icons() const { return icons_; }

    // The hour labels' text for row r.
    static QString hour_label_text(int row, bool hour_24);
    // The notice label's text for a lead in seconds.
    static QString notice_text(long lead);

    // Date title, e.g. "Monday, January 2, 1995".
    static QString date_title(std::time_t date);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void set_hour_labels();
    void fit_edits();
    // Local time of the full hour of a row on the current date.
    std::time_t row_start(int row) const;

    std::array<QLabel*, row_count> hour_labels_{};
    std::array<QLabel*, row_count> notice_labels_{};
    std::array<QLineEdit*, row_count> edits_{};
    std::vector<row_icon_t> icons_;
    int labels_hour_24_ = -1;  // the form the hour labels were written in
};

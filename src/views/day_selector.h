// The Day Selector: a small modeless window with the day buttons of one
// month. A click on a day tells the frame, which makes it the current date;
// Prev, Today and Next page the selector's own month only.
#pragma once

#include <QDialog>
#include <array>
#include <cstdint>
#include <ctime>
#include <vector>

class QGroupBox;
class QLabel;
class QPushButton;
class view_context_c;

class day_selector_c : public QDialog {
    Q_OBJECT
public:
    // Grid positions, row by row, seven a row.
    static constexpr int positions = 42;
    // Pixels the title bar takes beside the caption's text (icon, buttons).
    static constexpr int caption_reserve = 96;

    day_selector_c(view_context_c* frame, std::time_t sel_date, bool sunday_first);
    ~day_selector_c() override;

    std::time_t sel_date;           // a date of the month shown; its day is the selected one
    std::int16_t sunday_first;      // weeks start on Sunday
    std::int16_t first_offset = 0;  // grid position of day 1
    QRect full_group_rect;          // the month box with six rows of buttons
    QRect full_dialog_rect;         // the window with six rows of buttons

    // Lays out the month of sel_date on the buttons and puts the focus on
    // the selected day.
    void fill_grid();
    // The day button at a grid position was pressed.
    void select_day(int position);
    void prev_month();
    void next_month();
    void this_month();

    // Closes the window without telling the frame (the frame's own toggle).
    void dismiss();

    QPushButton* day_button(int position) const { return buttons_[static_cast<std::size_t>(position)]; }
    QGroupBox* month_box() const { return group_; }
    QLabel* weekday_label(int column) const { return letters_[static_cast<std::size_t>(column)]; }
    // Height of one row of day buttons, in pixels.
    int row_height() const { return row_height_; }

signals:
    // A day was picked: 12:00:00 of that day.
    void day_picked(std::time_t date);
    // The window closed by Done, Escape or a close request.
    void closing(std::time_t date);

public slots:
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void finish();
    void place_near_frame(view_context_c* frame);
    void fit_texts(const std::vector<QPushButton*>& navs);
    void focus_selected_day();

    QGroupBox* group_ = nullptr;
    std::array<QLabel*, 7> letters_{};
    std::array<QPushButton*, positions> buttons_{};
    int row_height_ = 0;
    bool finished_ = false;
};

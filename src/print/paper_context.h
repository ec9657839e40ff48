// What the views know of a frame when a calendar is printed without a
// window (dravix print): the book, the date of the page being drawn, and the
// settings as a new settings file has them, none read from the user's.
#pragma once

#include <QFont>
#include <QPixmap>
#include <ctime>

#include "platform/view_context.h"

class view_host_c;

class paper_context_c : public view_context_c {
public:
    explicit paper_context_c(calendar_c& book);

    // The view host whose view repaint_view brings up to date.
    void set_host(view_host_c* host) { host_ = host; }

    calendar_c* book() const override { return book_; }
    std::time_t current_date() const override { return date_; }
    void set_current_date(std::time_t date) override { date_ = date; }
    void repaint_view() override;
    const QFont& view_font() const override { return font_; }
    bool hour_24() const override { return true; }
    bool monday_first() const override { return true; }
    bool week_3column() const override { return false; }
    const QPixmap* status_icon(int id) const override;
    void view_shown(view_kind) override {}
    void open_editor(std::time_t) override {}
    void register_book_window(QWidget*, std::function<void()>) override {}
    QString program_name() const override;
    QWidget* frame_window() override { return nullptr; }
    QWidget* client_window() override;

private:
    calendar_c* book_;
    std::time_t date_ = 0;
    view_host_c* host_ = nullptr;
    QFont font_;
    QPixmap icon_closed_;
    QPixmap icon_high_;
    QPixmap icon_recurring_;
};

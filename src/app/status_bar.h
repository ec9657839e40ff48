// The main window's status bar: the message area, the mode indicators CAPS,
// NUM and OVR, and the clock field. The bar comes and goes with the
// `statusbar` setting; the modes are followed while it is away too, so a
// bar made again shows them as they are. The hints of menu items and tool
// bar buttons reach the message area as the actions' status tips, which
// the main window hands to its bar.
#pragma once

#include <QObject>
#include <QString>
#include <vector>

class QLabel;
class QMainWindow;
class QStatusBar;

class status_bar_c : public QObject {
    Q_OBJECT
public:
    // Follows the key events of the whole program; those delivered first to
    // a widget of `window` toggle the overtype mode.
    explicit status_bar_c(QMainWindow& window);
    ~status_bar_c() override;

    // Makes the bar and docks it at the bottom of the window, or removes it.
    // A bar that cannot be made is reported and left out.
    void set_shown(bool shown);

    // The bar and its clock field, or none while the bar is away.
    QStatusBar* bar() const { return bar_; }
    QLabel* clock_gadget() const { return clock_gadget_; }

    // The message area and the clock field; nothing without a bar.
    void set_text(const QString& text);
    void set_clock_text(const QString& text);
    // The field that says how fresh the shared calendars are; hidden while
    // its text is "". Kept while the bar is away.
    void set_sharing_text(const QString& text);
    QLabel* sharing_gadget() const { return sharing_gadget_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void make_bar();
    void remove_bar();
    void update_mode_indicators(int changed_key);

    QMainWindow& window_;
    QStatusBar* bar_ = nullptr;  // owned by the window
    QLabel* clock_gadget_ = nullptr;
    QLabel* sharing_gadget_ = nullptr;
    QString sharing_text_;
    std::vector<QLabel*> mode_indicators_;
    bool caps_lock_ = false;
    bool num_lock_ = false;
    bool overtype_ = false;
};

/*
 * Builds and tears down the window's status bar on demand and keeps its fields current. Showing
 * the bar creates the widgets and docks them; hiding it deletes them and nulls the pointers, which
 * is how the setters tell that there is nothing to write to. An event filter on the application
 * feeds the lock and overtype states into members that outlive the widgets, and a new bar is
 * filled from these and from the stored sharing text. Message and clock texts are not stored: set
 * without a bar, they are dropped.
 */
#include "app/status_bar.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMainWindow>
#include <QStatusBar>
#include <new>

#include "platform/message_box.h"

namespace {

// Room of the clock field, in characters.
constexpr int clock_chars = 10;
constexpr int gadget_point_size = 10;

}  // namespace

status_bar_c::status_bar_c(QMainWindow& window) : window_(window)
{
    // Needs the application object to exist already. A filter on it sees key events whichever
    // widget has the focus.
    qApp->installEventFilter(this);
}

status_bar_c::~status_bar_c() = default;

void status_bar_c::set_shown(bool shown)
{
    if (shown && !bar_)
        make_bar();
    else if (!shown && bar_)
        remove_bar();
}

void status_bar_c::make_bar()
{
    // Declared outside the try so that the handler can reach it; still null if the first
    // allocation fails, and deleting null does nothing.
    QStatusBar* status = nullptr;
    try {
        status = new QStatusBar;
        status->setObjectName(QStringLiteral("status_bar"));
        QFont font = status->font();
        font.setPointSize(gadget_point_size);
        status->setFont(font);
        mode_indicators_.clear();
        sharing_gadget_ = new QLabel(status);
        sharing_gadget_->setObjectName(QStringLiteral("sharing_gadget"));
        sharing_gadget_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        status->addPermanentWidget(sharing_gadget_);
        // Fills the new label from the stored text, and hides it if that is empty.
        set_sharing_text(sharing_text_);
        for (const char* mode : {"CAPS", "NUM", "OVR"}) {
            auto* indicator = new QLabel(status);
            indicator->setObjectName(QString::fromLatin1(mode).toLower() + QStringLiteral("_indicator"));
            indicator->setFrameStyle(QFrame::Panel | QFrame::Sunken);
            indicator->setAlignment(Qt::AlignCenter);
            // Wide enough for the word even while the label is blank, so a mode change does not
            // shift its neighbours: a 30 pixel word in a 1 pixel frame gives 30 + 2 + 6 = 38.
            indicator->setMinimumWidth(indicator->fontMetrics().horizontalAdvance(QString::fromLatin1(mode)) +
                                       2 * indicator->frameWidth() + 6);
            // Kept apart from the label's text, which is emptied while the mode is off.
            indicator->setProperty("mode_text", QString::fromLatin1(mode));
            status->addPermanentWidget(indicator);
            mode_indicators_.push_back(indicator);
        }
        clock_gadget_ = new QLabel(status);
        clock_gadget_->setObjectName(QStringLiteral("clock_gadget"));
        clock_gadget_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        clock_gadget_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        clock_gadget_->setMinimumWidth(clock_gadget_->fontMetrics().averageCharWidth() * clock_chars +
                                       2 * clock_gadget_->frameWidth() + 4);
        status->addPermanentWidget(clock_gadget_);
        window_.setStatusBar(status);
        bar_ = status;
        // 0 is not Qt::Key_Insert, so this draws the states without toggling overtype.
        update_mode_indicators(0);
    } catch (const std::bad_alloc&) {
        delete status;
        clock_gadget_ = nullptr;
        sharing_gadget_ = nullptr;
        mode_indicators_.clear();
        message_box(&window_, QStringLiteral("Internal Error:\nOut of memory"), mb_icon::warning, mb_buttons::ok);
    }
}

void status_bar_c::remove_bar()
{
    QStatusBar* status = bar_;
    bar_ = nullptr;
    window_.setStatusBar(nullptr);
    // setStatusBar has only scheduled the old bar's deletion; deleting it here also drops that
    // request.
    delete status;  // with the clock field, at once
    clock_gadget_ = nullptr;
    sharing_gadget_ = nullptr;
    mode_indicators_.clear();
}

void status_bar_c::set_text(const QString& text)
{
    if (bar_)
        bar_->showMessage(text);
}

void status_bar_c::set_clock_text(const QString& text)
{
    if (clock_gadget_)
        clock_gadget_->setText(text);
}

void status_bar_c::set_sharing_text(const QString& text)
{
    sharing_text_ = text;
    if (!sharing_gadget_)
        return;
    sharing_gadget_->setText(text);
    sharing_gadget_->setVisible(!text.isEmpty());
}

void status_bar_c::update_mode_indicators(int changed_key)
{
    // Toggled before the labels are touched, so it counts without a bar too, when the loop below
    // has no labels.
    if (changed_key == Qt::Key_Insert)
        overtype_ = !overtype_;
    // Same order as make_bar creates the labels.
    const bool on[3] = {caps_lock_, num_lock_, overtype_};
    for (std::size_t i = 0; i < mode_indicators_.size() && i < 3; ++i)
        mode_indicators_[i]->setText(on[i] ? mode_indicators_[i]->property("mode_text").toString() : QString());
}

bool status_bar_c::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
        auto* key = static_cast<QKeyEvent*>(event);
        // The lock states come with the window system's key events (the X
        // state bits: Lock and Mod2); other platforms leave them off.
        const quint32 state = key->nativeModifiers();
        if (QGuiApplication::platformName() == QLatin1String("xcb")) {
            caps_lock_ = (state & 0x02) != 0;
            num_lock_ = (state & 0x10) != 0;
        }
        // The filter sees a key event once for every widget it propagates
        // through: count it only where it is first delivered.
        QWidget* first = QApplication::focusWidget() ? QApplication::focusWidget() : &window_;
        // Ctrl+Insert, the repeats of a held key and Insert in a dialog, whose window() is another
        // one, leave the mode alone.
        const bool insert = event->type() == QEvent::KeyPress && key->key() == Qt::Key_Insert &&
                            key->modifiers() == Qt::NoModifier && !key->isAutoRepeat() && watched == first &&
                            first->window() == &window_;
        update_mode_indicators(insert ? Qt::Key_Insert : 0);
    }
    // The base returns false, so the event goes on to its receiver.
    return QObject::eventFilter(watched, event);
}

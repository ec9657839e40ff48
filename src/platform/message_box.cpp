/*
 * Turns a question into a QMessageBox and the button pressed back into an mb_answer. message_box
 * first offers the question to the installed answerer, process-wide state that takes the place of
 * the box while it is set; otherwise make_message_box builds the box and exec runs it in a nested
 * event loop. The result comes back by one of two routes: buttons with custom captions carry their
 * answer as a property, standard buttons go through answer_for_button.
 */
#include "platform/message_box.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QPointer>
#include <algorithm>
#include <optional>

namespace {

// Held in a function-local static, so it is constructed on first use, whatever the order of static
// initialisation; the reference lets the setter replace it.
message_answerer_t& answerer()
{
    static message_answerer_t fn;
    return fn;
}

// answer_for_button tests against this same set, so a button added here also needs its case there,
// or pressing it counts as closing the box.
QMessageBox::StandardButtons standard_buttons(mb_buttons buttons)
{
    switch (buttons) {
    case mb_buttons::ok: return QMessageBox::Ok;
    case mb_buttons::ok_cancel: return QMessageBox::Ok | QMessageBox::Cancel;
    case mb_buttons::yes_no: return QMessageBox::Yes | QMessageBox::No;
    case mb_buttons::yes_no_cancel: return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    case mb_buttons::retry_cancel: return QMessageBox::Retry | QMessageBox::Cancel;
    case mb_buttons::abort_retry_ignore: return QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore;
    case mb_buttons::occurrences: return QMessageBox::NoButton;  // buttons of its own
    }
    return QMessageBox::Ok;
}

// The answer a button of the box's own stands for.
constexpr const char* answer_property = "mb_answer";

QMessageBox::StandardButton first_button(mb_buttons buttons)
{
    switch (buttons) {
    case mb_buttons::ok:
    case mb_buttons::ok_cancel: return QMessageBox::Ok;
    case mb_buttons::yes_no:
    case mb_buttons::yes_no_cancel: return QMessageBox::Yes;
    case mb_buttons::retry_cancel: return QMessageBox::Retry;
    case mb_buttons::abort_retry_ignore: return QMessageBox::Abort;
    case mb_buttons::occurrences: return QMessageBox::NoButton;
    }
    return QMessageBox::Ok;
}

// QMessageBox reports NoButton for a button added by text, so the answer travels on the button
// itself, as an int property. The box owns the button.
QPushButton* add_own_button(QMessageBox* box, const QString& text, QMessageBox::ButtonRole role, mb_answer answer)
{
    QPushButton* b = box->addButton(text, role);
    b->setProperty(answer_property, static_cast<int>(answer));
    return b;
}

QMessageBox::Icon standard_icon(mb_icon icon)
{
    switch (icon) {
    case mb_icon::question: return QMessageBox::Question;
    case mb_icon::warning: return QMessageBox::Warning;
    case mb_icon::information: return QMessageBox::Information;
    case mb_icon::stop: return QMessageBox::Critical;
    case mb_icon::none: return QMessageBox::NoIcon;
    }
    return QMessageBox::NoIcon;
}

// Hidden windows do not count. The check is made once, while the box is being built.
bool stays_on_top_window_shown()
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    return std::any_of(windows.begin(), windows.end(), [](const QWidget* w) {
        return w->isVisible() && w->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
    });
}

}  // namespace

void set_message_answerer(message_answerer_t fn)
{
    answerer() = std::move(fn);
}

// Without a parent the modality is left alone, and exec then blocks the whole application.
QMessageBox* make_message_box(QWidget* parent, const QString& text, mb_icon icon, mb_buttons buttons,
                              const QString& caption)
{
    auto* box = new QMessageBox(standard_icon(icon), caption.isEmpty() ? QStringLiteral(DRAVIX_PRODUCT_NAME) : caption,
                                text, standard_buttons(buttons), parent);
    if (buttons == mb_buttons::occurrences) {
        box->setDefaultButton(
            add_own_button(box, QStringLiteral("Only this occurrence"), QMessageBox::AcceptRole, mb_answer::only_this));
        add_own_button(box, QStringLiteral("All occurrences"), QMessageBox::AcceptRole, mb_answer::all_occurrences);
        // Escape or the window's close button counts as clicking this one, so its property is
        // found and gives cancel.
        box->setEscapeButton(add_own_button(box, QStringLiteral("Cancel"), QMessageBox::RejectRole, mb_answer::cancel));
    } else {
        box->setDefaultButton(first_button(buttons));
    }
    // Modal to its own window only: windows outside it, such as notices
    // that come due meanwhile, can still be answered.
    if (parent)
        box->setWindowModality(Qt::WindowModal);
    // A window that stays on top (a notice) must not hide the question.
    if (stays_on_top_window_shown())
        box->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    // Texts carry their own line breaks; no rich-text guessing.
    box->setTextFormat(Qt::PlainText);
    return box;
}

mb_answer answer_for_button(int standard_button, mb_buttons buttons)
{
    // Yes asked of ok_cancel is outside the set and falls through to cancel. For occurrences with
    // 0, the empty set matches NoButton, the inner switch takes its default, and the second switch
    // again gives cancel.
    if (standard_buttons(buttons).testFlag(static_cast<QMessageBox::StandardButton>(standard_button))) {
        switch (standard_button) {
        case QMessageBox::Ok: return mb_answer::ok;
        case QMessageBox::Cancel: return mb_answer::cancel;
        case QMessageBox::Yes: return mb_answer::yes;
        case QMessageBox::No: return mb_answer::no;
        case QMessageBox::Retry: return mb_answer::retry;
        case QMessageBox::Abort: return mb_answer::abort;
        case QMessageBox::Ignore: return mb_answer::ignore;
        default: break;
        }
    }
    // Closed without a button of the set: the answer that means "no action".
    switch (buttons) {
    // With OK alone there is nothing to decline, so closing is the same as pressing it.
    case mb_buttons::ok: return mb_answer::ok;
    case mb_buttons::yes_no: return mb_answer::no;
    case mb_buttons::abort_retry_ignore: return mb_answer::abort;
    case mb_buttons::ok_cancel:
    case mb_buttons::yes_no_cancel:
    case mb_buttons::retry_cancel:
    case mb_buttons::occurrences: return mb_answer::cancel;
    }
    return mb_answer::cancel;
}

// Only the wording depends on the action; carrying out the change or deletion is left to the
// caller. An answerer that returns yes here ends up as cancel.
mb_answer ask_which_occurrences(QWidget* parent, occurrence_action action)
{
    const QString text = action == occurrence_action::change
                             ? QStringLiteral(
                                   "This appointment is one of a series.\n"
                                   "Do you want to change only this occurrence or all occurrences?")
                             : QStringLiteral(
                                   "This appointment is one of a series.\n"
                                   "Do you want to delete only this occurrence or all occurrences?");
    const mb_answer a = message_box(parent, text, mb_icon::question, mb_buttons::occurrences);
    // Any other answer (a test's default, a closed box) changes nothing.
    return a == mb_answer::only_this || a == mb_answer::all_occurrences ? a : mb_answer::cancel;
}

mb_answer message_box(QWidget* parent, const QString& text, mb_icon icon, mb_buttons buttons, const QString& caption)
{
    // On this path no widget is created, and the parent and caption go unused.
    if (answerer())
        return answerer()(text, icon, buttons);
    // The parent may be destroyed while the box runs; the box goes with it.
    QPointer<QMessageBox> box = make_message_box(parent, text, icon, buttons, caption);
    box->exec();
    // 0 is NoButton: if the box was destroyed during exec, this value stays and the answer is the
    // set's "no action" one.
    int pressed = 0;
    // An optional, because mb_answer::ok has the value 0 and could not be told from "no property".
    std::optional<mb_answer> own;
    if (box) {
        if (QAbstractButton* clicked = box->clickedButton()) {
            pressed = static_cast<int>(box->standardButton(clicked));
            const QVariant answer = clicked->property(answer_property);
            if (answer.isValid())
                own = static_cast<mb_answer>(answer.toInt());
        }
        // The clicked button belongs to the box, so it must be read before this. Without the
        // delete, a box with a parent would live on until the parent goes.
        delete box;
    }
    // "All occurrences" leaves pressed at 0 but sets own, which therefore has to win; a standard
    // Yes leaves own empty and is mapped from pressed.
    return own ? *own : answer_for_button(pressed, buttons);
}

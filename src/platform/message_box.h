// The one message box of the program: captioned "Dravix" unless a caption is
// given, with the icon and the buttons each message asks for.
#pragma once

#include <QString>
#include <functional>

class QMessageBox;
class QWidget;

// none: a box without an icon (a plain report).
enum class mb_icon { question, warning, information, stop, none };

// The button sets; the first button of each set is the default one.
// occurrences: "Only this occurrence", "All occurrences", "Cancel".
enum class mb_buttons { ok, ok_cancel, yes_no, yes_no_cancel, retry_cancel, abort_retry_ignore, occurrences };

enum class mb_answer { ok, cancel, yes, no, retry, abort, ignore, only_this, all_occurrences };

// Shows the box modally and returns the button pressed. Closing the box
// without a button gives Cancel, or No, or the only button of the set.
mb_answer message_box(QWidget* parent, const QString& text, mb_icon icon, mb_buttons buttons,
                      const QString& caption = QString());

// Whether a change or a deletion of an occurrence of a series is meant for
// that occurrence alone (only_this), for the series (all_occurrences), or
// not at all (cancel, also for closing the box).
enum class occurrence_action { change, remove };
mb_answer ask_which_occurrences(QWidget* parent, occurrence_action action);

// Replaces the box by a function that receives the text, icon and buttons
// and returns the answer (tests); an empty function restores the box.
using message_answerer_t = std::function<mb_answer(const QString& text, mb_icon icon, mb_buttons buttons)>;
void set_message_answerer(message_answerer_t answerer);

// The box that message_box shows, not yet shown (the caller owns it).
QMessageBox* make_message_box(QWidget* parent, const QString& text, mb_icon icon, mb_buttons buttons,
                              const QString& caption = QString());

// The answer for a standard button of QMessageBox (as an int), or the answer
// for closing the box when the button is not one of the set.
mb_answer answer_for_button(int standard_button, mb_buttons buttons);

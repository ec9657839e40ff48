/*
 * Every request goes to the installed hook when there is one, and to QApplication otherwise.
 */
#include "platform/attention.h"

#include <QApplication>
#include <QWidget>

namespace {

// How long the window asks for attention: one flash.
constexpr int flash_ms = 1000;

attention_hook_t& hook()
{
    static attention_hook_t h;
    return h;
}

}  // namespace

void set_attention_hook(attention_hook_t h)
{
    hook() = std::move(h);
}

void flash_window(QWidget* window)
{
    // The hook hears of a flash even when window is null; the desktop path skips it then.
    if (hook()) {
        hook()(attention_kind::flash, window);
        return;
    }
    if (window)
        QApplication::alert(window, flash_ms);
}

void warning_beep()
{
    if (hook()) {
        hook()(attention_kind::beep, nullptr);
        return;
    }
    QApplication::beep();
}

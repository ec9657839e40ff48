// Getting the user's attention: one flash of a window's caption and the
// warning beep. Tests count them through a hook instead.
#pragma once

#include <functional>

class QWidget;

enum class attention_kind { flash, beep };

// Flashes the caption of the window once (on, then off).
void flash_window(QWidget* window);
// The warning sound (that of a message box with the warning icon).
void warning_beep();

// Receives every flash and beep in place of the desktop (tests); an empty
// function restores the desktop.
using attention_hook_t = std::function<void(attention_kind kind, QWidget* window)>;
void set_attention_hook(attention_hook_t hook);

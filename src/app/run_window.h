#pragma once

#include <memory>

class QMainWindow;

// The main window, ready to show.
std::unique_ptr<QMainWindow> make_main_window();

// Starts the calendar window and runs its message loop; returns the exit code.
int run_window(int argc, char** argv);

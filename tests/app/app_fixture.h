// Helpers of the window tests: a private current folder, recorded and
// answered message boxes, scripted dialogs and a started application.
#pragma once

#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "app/dialog_runner.h"
#include "app/main_window.h"
#include "app/application.h"
#include "platform/message_box.h"

// The settings file and the folder "data" are relative to the current
// directory: each test runs in a folder of its own, which also holds the
// user's configuration and data folders (config/, data-home/). The folder
// has an empty settings file, so the program starts as it does after its
// first start, without a calendar of its own; a test of the first start
// asks for a folder without one.
enum class settings_file_t { empty, none };

class temp_cwd_c {
public:
    explicit temp_cwd_c(settings_file_t settings = settings_file_t::empty)
        : old_(QDir::currentPath()), old_config_(qgetenv("XDG_CONFIG_HOME")), old_data_(qgetenv("XDG_DATA_HOME"))
    {
        QDir::setCurrent(dir_.path());
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir_.filePath(QStringLiteral("config"))));
        qputenv("XDG_DATA_HOME", QFile::encodeName(dir_.filePath(QStringLiteral("data-home"))));
        if (settings == settings_file_t::empty) {
            QFile ini(dir_.filePath(QStringLiteral("Dravix.ini")));
            ini.open(QIODevice::WriteOnly);
        }
    }
    ~temp_cwd_c()
    {
        QDir::setCurrent(old_);
        qputenv("XDG_CONFIG_HOME", old_config_);
        qputenv("XDG_DATA_HOME", old_data_);
    }
    QString path() const { return dir_.path(); }
    QString file(const QString& name) const { return dir_.filePath(name); }

private:
    QTemporaryDir dir_;
    QString old_;
    QByteArray old_config_;
    QByteArray old_data_;
};

struct asked_t {
    QString text;
    mb_icon icon;
    mb_buttons buttons;
};

// Records every message box; answers from a queue, then with the first
// button of the set.
class answerer_c {
public:
    answerer_c()
    {
        set_message_answerer([this](const QString& text, mb_icon icon, mb_buttons buttons) {
            asked.push_back({text, icon, buttons});
            if (!answers.empty()) {
                const mb_answer a = answers.front();
                answers.pop_front();
                return a;
            }
            switch (buttons) {
            case mb_buttons::yes_no:
            case mb_buttons::yes_no_cancel: return mb_answer::yes;
            case mb_buttons::retry_cancel: return mb_answer::retry;
            case mb_buttons::abort_retry_ignore: return mb_answer::abort;
            case mb_buttons::occurrences: return mb_answer::only_this;
            default: return mb_answer::ok;
            }
        });
    }
    ~answerer_c() { set_message_answerer({}); }
    answerer_c(const answerer_c&) = delete;
    answerer_c& operator=(const answerer_c&) = delete;

    QStringList texts() const
    {
        QStringList list;
        for (const asked_t& a : asked)
            list << a.text;
        return list;
    }

    std::vector<asked_t> asked;
    std::deque<mb_answer> answers;
};

// Runs the frame's modal dialogs with steps of the test, in order; a dialog
// nobody expected is counted and rejected.
class dialog_script_c {
public:
    using step_t = std::function<int(QDialog*)>;
    dialog_script_c()
    {
        set_dialog_runner([this](QDialog* d) {
            ++runs;
            if (steps.empty()) {
                ++unexpected;
                return int{QDialog::Rejected};
            }
            step_t step = std::move(steps.front());
            steps.pop_front();
            return step(d);
        });
    }
    ~dialog_script_c() { set_dialog_runner({}); }
    dialog_script_c(const dialog_script_c&) = delete;
    dialog_script_c& operator=(const dialog_script_c&) = delete;

    void then(step_t step) { steps.push_back(std::move(step)); }

    std::deque<step_t> steps;
    int runs = 0;
    int unexpected = 0;
};

// A private single-instance channel for each application of a test.
inline QString test_instance_name()
{
    static int serial = 0;
    return QStringLiteral("dravix-test-%1-%2").arg(QCoreApplication::applicationPid()).arg(++serial);
}

// An application started as the program starts it: settings read, the main
// window made and shown.
inline std::unique_ptr<application_c> start_app(const QString& instance = test_instance_name())
{
    auto app = std::make_unique<application_c>(QStringLiteral("Dravix"), instance);
    if (!app->check_single_instance())
        return nullptr;
    return app;
}

inline void write_text_file(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

inline QByteArray read_text_file(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

// One run of the window's helper, dravix-sync --window (cli/window_helper.h),
// which reads for the window what comes from outside, so that a parser's
// fault ends the helper and never the window. The helper is started with
// QProcess: nothing here waits for it (the window's events go on), and its
// answer is read defensively. A helper that cannot be started, crashes,
// runs past its time bound, or answers with what is not the protocol's
// lines is a failure with a text for the user; so is an answer larger
// than a real one can be.
#pragma once

#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// How a run ended.
struct helper_answer_t {
    // The helper ran to its end and its answer reads; then exit_code is
    // its status and lines its answer, in order.
    bool answered = false;
    int exit_code = -1;
    std::vector<std::pair<std::string, std::string>> lines;
    // When not answered: what went wrong, as the end of a sentence that
    // names the helper ("the helper program dravix-sync crashed").
    QString failure;

    // The value of the first line with key; "" when none.
    std::string value(std::string_view key) const;
    long long number(std::string_view key) const;  // 0 when none or no number
};

class helper_process_c : public QObject {
    Q_OBJECT
public:
    using done_t = std::function<void(const helper_answer_t&)>;

    explicit helper_process_c(QObject* parent = nullptr);
    // A helper still running is asked to stop and, after a short while,
    // killed.
    ~helper_process_c() override;

    // Starts the helper with args after --window, in the current folder,
    // and writes request to its standard input (the lines "KEY VALUE" of
    // window_helper.h; see add). done is called once on this thread when
    // it ended, never from within start; a run bounded by bound_ms (then
    // asked to stop, and killed when it does not). A run under way is
    // cancelled first.
    void start(const QStringList& args, const std::string& request, int bound_ms, done_t done);
    bool running() const { return process_ != nullptr || waiting_ != nullptr; }
    // Asks the helper to stop (SIGTERM; it stops between two requests and
    // keeps what it did); its answer is dropped, and running() is false at
    // once. A start made before it has ended begins when it has, so that
    // two helpers never write the same files at once.
    void cancel();

    // A line of the request, the value escaped.
    static void add(std::string& request, std::string_view key, std::string_view value);

    // The helper program: dravix-sync beside the window's program (both
    // lie in the same folder, built or installed). Tests name another.
    static QString program();
    static void set_program(const QString& path);
    // Tests: every run's bound in milliseconds instead of the caller's; 0
    // restores them.
    static void set_bound_for_tests(int ms);

private:
    struct waiting_t {
        QStringList args;
        std::string request;
        int bound_ms;
        done_t done;
    };
    void launch(waiting_t run);
    void read_output();
    void ended(int exit_code, QProcess::ExitStatus status);
    void finish(helper_answer_t answer);
    void stopped_ended();

    std::unique_ptr<QProcess> process_;   // the run under way
    std::unique_ptr<QProcess> stopping_;  // a run cancelled, not yet ended
    std::unique_ptr<waiting_t> waiting_;  // a start made while it ends
    QByteArray output_;
    bool too_long_ = false;
    bool timed_out_ = false;
    int bound_ms_ = 0;
    QTimer bound_;
    done_t done_;
};

#include "app/helper_process.h"

#include <QDir>
#include <charconv>
#include <optional>

#include "fileio/own_folder.h"
#include "sync/helper_lines.h"

namespace {

// An answer is a few lines for each subscription, or a line for each event
// an import left out (at most a thousand of them).
constexpr qsizetype answer_max = qsizetype{4} << 20;
// After SIGTERM a helper has this long to write its state, then it is killed.
constexpr int stop_grace_ms = 10'000;
// When the window closes it waits a moment only: a helper killed mid-run
// loses nothing (its files are replaced whole, and a publish cut off is
// settled by the next one), while a relaunch must not meet a dying window.
constexpr int close_grace_ms = 250;

QString program_override;
int bound_override_ms = 0;

const QString helper_name = QStringLiteral("dravix-sync");

// The lines of an answer up to its last, "end"; none when it is not made
// of the protocol's lines.
std::optional<std::vector<std::pair<std::string, std::string>>> answer_lines(const QByteArray& output)
{
    std::vector<std::pair<std::string, std::string>> lines;
    qsizetype at = 0;
    while (at < output.size()) {
        const qsizetype nl = output.indexOf('\n', at);
        if (nl < 0)
            return std::nullopt;  // cut short
        const QByteArrayView line(output.constData() + at, nl - at);
        at = nl + 1;
        if (line == "end")
            return at == output.size() ? std::optional(std::move(lines)) : std::nullopt;
        const qsizetype space = line.indexOf(' ');
        if (space < 0 || !is_helper_key(std::string_view(line.data(), static_cast<std::size_t>(space))))
            return std::nullopt;
        const QByteArrayView rest = line.sliced(space + 1);
        std::optional<std::string> value = helper_value(
            std::string_view(rest.data(), static_cast<std::size_t>(rest.size())));
        if (!value)
            return std::nullopt;
        lines.emplace_back(line.first(space).toByteArray().toStdString(), std::move(*value));
    }
    return std::nullopt;
}

}  // namespace

std::string helper_answer_t::value(std::string_view key) const
{
    for (const auto& [k, v] : lines)
        if (k == key)
            return v;
    return {};
}

long long helper_answer_t::number(std::string_view key) const
{
    const std::string text = value(key);
    long long n = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
    return error == std::errc() && end == text.data() + text.size() ? n : 0;
}

helper_process_c::helper_process_c(QObject* parent) : QObject(parent)
{
    bound_.setSingleShot(true);
    connect(&bound_, &QTimer::timeout, this, [this] {
        if (!process_)
            return;
        // Asked first, so that a helper that is only slow keeps its state.
        timed_out_ = true;
        QProcess* p = process_.get();
        p->terminate();
        QTimer::singleShot(stop_grace_ms, p, [p] { p->kill(); });
    });
}

helper_process_c::~helper_process_c()
{
    // Closing the window: what the helper is doing is not worth a wait
    // longer than a moment.
    for (QProcess* p : {process_.get(), stopping_.get()}) {
        if (!p)
            continue;
        p->disconnect(this);
        p->terminate();
        if (!p->waitForFinished(close_grace_ms)) {
            p->kill();
            p->waitForFinished(close_grace_ms);
        }
    }
}

QString helper_process_c::program()
{
    if (!program_override.isEmpty())
        return program_override;
    return QString::fromStdString(own_folder()) + QLatin1Char('/') + helper_name;
}

void helper_process_c::set_program(const QString& path)
{
    program_override = path;
}

void helper_process_c::set_bound_for_tests(int ms)
{
    bound_override_ms = ms;
}

void helper_process_c::add(std::string& request, std::string_view key, std::string_view value)
{
    request += helper_line(key, value);
}

void helper_process_c::start(const QStringList& args, const std::string& request, int bound_ms, done_t done)
{
    cancel();
    waiting_t run{args, request, bound_override_ms > 0 ? bound_override_ms : bound_ms, std::move(done)};
    if (stopping_) {
        waiting_ = std::make_unique<waiting_t>(std::move(run));
        return;
    }
    launch(std::move(run));
}

void helper_process_c::launch(waiting_t run)
{
    process_ = std::make_unique<QProcess>();
    output_.clear();
    too_long_ = timed_out_ = false;
    bound_ms_ = run.bound_ms;
    done_ = std::move(run.done);
    QProcess* p = process_.get();
    p->setProgram(program());
    p->setArguments(QStringList{QStringLiteral("--window")} + run.args);
    p->setWorkingDirectory(QDir::currentPath());
    p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    connect(p, &QProcess::readyReadStandardOutput, this, &helper_process_c::read_output);
    connect(p, &QProcess::finished, this, &helper_process_c::ended);
    connect(p, &QProcess::errorOccurred, this, [this, p](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart || p != process_.get())
            return;
        helper_answer_t answer;
        answer.failure =
            QStringLiteral("the helper program %1 cannot be started: %2").arg(p->program(), p->errorString());
        // Never from within start: the caller's state is not set yet.
        QTimer::singleShot(0, this, [this, p, answer] {
            if (p == process_.get())
                finish(answer);
        });
    });
    p->start();
    if (p->state() != QProcess::NotRunning) {
        p->write(run.request.data(), static_cast<qint64>(run.request.size()));
        p->closeWriteChannel();
    }
    bound_.start(bound_ms_);
}

void helper_process_c::read_output()
{
    if (!process_)
        return;
    output_ += process_->readAllStandardOutput();
    if (output_.size() > answer_max && !too_long_) {
        too_long_ = true;
        process_->kill();
    }
}

void helper_process_c::ended(int exit_code, QProcess::ExitStatus status)
{
    if (!process_)
        return;
    read_output();
    helper_answer_t answer;
    if (timed_out_) {
        const int seconds = (bound_ms_ + 999) / 1000;
        answer.failure = QStringLiteral("the helper program %1 did not finish within %2 %3 and was stopped")
                             .arg(helper_name)
                             .arg(seconds)
                             .arg(seconds == 1 ? QStringLiteral("second") : QStringLiteral("seconds"));
    } else if (status == QProcess::CrashExit && !too_long_) {
        answer.failure = QStringLiteral("the helper program %1 crashed").arg(helper_name);
    } else if (too_long_) {
        answer.failure = QStringLiteral("the helper program %1 gave an answer that cannot be read").arg(helper_name);
    } else if (exit_code != 0 && exit_code != 1) {
        answer.failure =
            QStringLiteral("the helper program %1 failed (exit status %2)").arg(helper_name).arg(exit_code);
    } else if (auto lines = answer_lines(output_)) {
        answer.answered = true;
        answer.exit_code = exit_code;
        answer.lines = std::move(*lines);
    } else {
        answer.failure = QStringLiteral("the helper program %1 gave an answer that cannot be read").arg(helper_name);
    }
    finish(std::move(answer));
}

void helper_process_c::finish(helper_answer_t answer)
{
    bound_.stop();
    process_->disconnect(this);
    // Deleted later: this may run inside one of its signals.
    process_.release()->deleteLater();
    output_.clear();
    done_t done = std::move(done_);
    done_ = nullptr;
    if (done)
        done(answer);
}

void helper_process_c::cancel()
{
    waiting_.reset();
    if (!process_)
        return;
    bound_.stop();
    done_ = nullptr;
    output_.clear();
    process_->disconnect(this);
    if (process_->state() == QProcess::NotRunning) {
        // Never started, or ended with its answer not yet taken.
        process_.release()->deleteLater();
        return;
    }
    stopping_ = std::move(process_);
    QProcess* p = stopping_.get();
    connect(p, &QProcess::finished, this, &helper_process_c::stopped_ended);
    connect(p, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            stopped_ended();
    });
    // Its answer is not read: the pipe must not fill and hold it.
    connect(p, &QProcess::readyReadStandardOutput, p, [p] { p->readAllStandardOutput(); });
    p->terminate();
    QTimer::singleShot(stop_grace_ms, p, [p] { p->kill(); });
}

void helper_process_c::stopped_ended()
{
    if (!stopping_)
        return;
    stopping_->disconnect(this);
    stopping_.release()->deleteLater();
    if (waiting_) {
        waiting_t run = std::move(*waiting_);
        waiting_.reset();
        launch(std::move(run));
    }
}

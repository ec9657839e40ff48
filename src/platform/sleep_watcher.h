// Sleep and resume of the computer, as logind tells them on the system bus:
// the PrepareForSleep signal, and a delay lock that makes the system wait
// until the program has done what it must do before sleeping.
#pragma once

#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>
#include <QObject>

class QDBusPendingCallWatcher;

class sleep_watcher_c : public QObject {
    Q_OBJECT
public:
    // Watches logind on `bus`. Without a connected bus nothing happens, at
    // once and for good.
    explicit sleep_watcher_c(const QDBusConnection& bus, QObject* parent = nullptr);
    ~sleep_watcher_c() override;

    // The signal is subscribed.
    bool is_watching() const { return watching_; }
    // The delay lock is held: the system waits for us before sleeping.
    bool holds_lock() const { return lock_.isValid(); }

signals:
    // Before sleeping. The delay lock is released when the receivers have
    // returned, so they must finish their work directly.
    void about_to_sleep();
    void resumed();
    // The delay lock was taken or released.
    void lock_changed(bool held);

private slots:
    void prepare_for_sleep(bool start);

private:
    void take_lock();
    void lock_reply(QDBusPendingCallWatcher* call);
    void release_lock();

    QDBusConnection bus_;
    QDBusUnixFileDescriptor lock_;
    QDBusPendingCallWatcher* pending_ = nullptr;
    bool watching_ = false;
    bool sleeping_ = false;
};

// Keeps one running instance of the program per user.
//
// A lock file in the temporary folder decides who is first (a lock left by a
// crashed process is taken over by itself). The holder runs a local server;
// an instance started later connects to it, asks it to bring its window
// forward, waits for the answer and must then end with exit code 1.
#pragma once

#include <QObject>
#include <QString>
#include <memory>

class QLocalServer;
class QLockFile;
class QWidget;

class single_instance_c : public QObject {
    Q_OBJECT
public:
    // `name` names the lock file and the server; tests pass a private one.
    explicit single_instance_c(const QString& name = default_name(), QObject* parent = nullptr);
    ~single_instance_c() override;

    // True when this is the first instance: the lock is held and the server
    // listens for later instances until this object is destroyed. False when
    // another instance runs; it has then been asked to raise its window.
    // A first instance that does not answer (it is ending) is waited for a
    // while: once its lock is free, this one is the first.
    // When the lock cannot be taken for any other reason (no temporary
    // folder), the program is let run: true, with no server. With `file`
    // (an absolute path) a later instance asks the first to open that file
    // as well as to show its window.
    bool claim(const QString& file = QString());

    // The longest message a later instance may send, in bytes: a request
    // line with a path of up to this many bytes, less the request's word.
    static constexpr int max_message = 4200;

    // After a refused claim: whether the first instance confirmed the request.
    bool was_answered() const { return answered_; }
    // After a successful claim: whether the server runs.
    bool is_listening() const;
    // The reason when the lock or the server could not be set up, else empty.
    QString error_text() const { return error_; }

    // The application name and the user id, e.g. "Dravix-1000".
    static QString default_name();
    // The paths used for `name` (tests look at them).
    static QString lock_path(const QString& name);
    static QString socket_path(const QString& name);

signals:
    // What a later instance asked, told from the event loop after its
    // connection has been let go, so that the receivers may ask questions.
    // A later instance asks this one to show its window.
    void activation_requested();
    // A later instance asks this one to open a file (an absolute path).
    void open_requested(const QString& file);

private:
    void on_new_connection();
    void tell_request(const QString& file);
    bool ask_first_instance(const QString& file);

    QString name_;
    std::unique_ptr<QLockFile> lock_;
    QLocalServer* server_ = nullptr;
    bool answered_ = false;
    QString error_;
};

// Brings `window` to the front and restores it from the minimised or
// maximised state (the answer to activation_requested).
void activate_and_restore(QWidget* window);

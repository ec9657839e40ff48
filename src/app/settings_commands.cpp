/*
 * Carries settings between their stores and two modal dialogs: program settings live in the
 * config, calendar settings in the book, its sharing file and the secret store. Each command takes
 * a snapshot, lets the dialog edit it and applies the result only when it was accepted and holds
 * chosen values. Sharing settings are written through a callback given to the dialog, and
 * passwords are stored afterwards. Signals then announce changed decorations or sharing.
 */
#include "app/settings_commands.h"

#include <QWidget>

#include <memory>
#include <sys/stat.h>

#include "app/calendar_document.h"
#include "app/dialog_runner.h"
#include "model/calendar.h"
#include "platform/message_box.h"
#include "platform/secret_store.h"
#include "platform/view_context.h"
#include "sync/sharing_settings.h"

namespace {

std::int16_t flag(bool on)
{
    return on ? 1 : 0;
}

bool same_server(const sharing_server_t& a, const sharing_server_t& b)
{
    return a.url == b.url && a.user == b.user && a.ca_file == b.ca_file;
}

// The order of subscriptions counts: the same two in reverse compare as different. The sizes are
// compared first, so the loop can index both lists.
bool same_sharing(const sharing_settings_t& a, const sharing_settings_t& b)
{
    if (!same_server(a.publish, b.publish) || !same_server(a.sync, b.sync) ||
        a.subscriptions.size() != b.subscriptions.size())
        return false;
    for (std::size_t i = 0; i < a.subscriptions.size(); ++i)
        if (a.subscriptions[i].name != b.subscriptions[i].name ||
            !same_server(a.subscriptions[i].server, b.subscriptions[i].server))
            return false;
    return true;
}

// A stat that fails for whatever reason counts as no file, and a folder of that name counts as
// one.
bool file_exists(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

}  // namespace

settings_commands_c::settings_commands_c(view_context_c& frame, config_t& config, calendar_document_c& document,
                                         secret_store_c& secrets)
    : frame_(frame), config_(config), document_(document), secrets_(secrets)
{
}

settings_commands_c::~settings_commands_c() = default;

// The values are matched by position, so their order must follow the members of
// program_settings_t. Any nonzero config value reads as true, and apply writes it back as 1.
program_settings_t settings_commands_c::program_settings_of(const config_t& c)
{
    return {c.monday_first != 0, c.week_3column != 0, c.hour_24 != 0, c.controlbar != 0, c.statusbar != 0};
}

void settings_commands_c::apply(const program_settings_t& v, config_t& c)
{
    c.monday_first = flag(v.monday_first);
    c.week_3column = flag(v.week_3column);
    c.hour_24 = flag(v.hour_24);
    c.controlbar = flag(v.controlbar);
    c.statusbar = flag(v.statusbar);
}

void settings_commands_c::cm_program_settings()
{
    settings_program_dialog_c dialog(frame_.frame_window(), program_settings_of(config_));
    if (run_dialog(&dialog) != QDialog::Accepted || !dialog.chosen())
        return;
    apply(*dialog.chosen(), config_);
    emit decorations_changed();
    // Only a paint: the views read the settings as they draw, and the day
    // view keeps what the user is typing in its rows.
    frame_.client_window()->update();
}

// Fills in either the sharing settings or a note saying why there are none. With a note, the
// sharing member stays empty, and commit_sharing then leaves the file alone.
calendar_settings_t settings_commands_c::calendar_settings_of(const calendar_c& book) const
{
    calendar_settings_t values{book.title, std::nullopt, {}, {}};
    // Only a calendar with a file of its own has a sharing file beside it.
    if (!document_.can_save_silently()) {
        values.sharing_note = "Save the calendar first to share it.";
        return values;
    }
    sharing_settings_t sharing;
    std::string error;
    if (read_sharing_settings(document_.calendar_dialog_data().file_name, sharing, error) != 0)
        values.sharing_note = "Not shared here: " + error;  // the user's file is left as it is
    else
        values.sharing = std::move(sharing);
    return values;
}

// Returns an empty text on success or when there is nothing to write, else the message for the
// user. Empty settings are still written over an existing file, so that removing the last entry
// takes effect.
std::string settings_commands_c::commit_sharing(const std::string& path, const std::optional<sharing_settings_t>& given,
                                                const calendar_settings_t& values)
{
    if (!values.sharing || !given || same_sharing(*values.sharing, *given))
        return {};
    // No file is made for a calendar that shares nothing.
    if (values.sharing->empty() && !file_exists(sharing_settings_path(path)))
        return {};
    std::string error;
    if (write_sharing_settings(path, *values.sharing, error) != 0)
        return "Cannot keep the sharing settings.\n" + error;
    return {};
}

// Needs values.sharing to be set. Each typed password adds one to storing_ and each answer takes
// one off, failed or not; with two requests pending, the first answer leaves 1 and the second
// reaches 0 and emits sharing_changed.
void settings_commands_c::store_passwords(const calendar_settings_t& values)
{
    const sharing_settings_t& s = *values.sharing;
    const auto store = [this](const sharing_server_t& server, const std::string& password) {
        // An empty field means nothing was typed, so no store request is made for that server.
        if (password.empty())
            return;
        ++storing_;
        secrets_.store(server.url, server.user, password, [this](const secret_result_t& r) {
            if (r.status != secret_status::ok)
                message_box(frame_.frame_window(), QStringLiteral("The password was not stored.\n%1").arg(r.error),
                            mb_icon::warning, mb_buttons::ok);
            if (--storing_ == 0)
                emit sharing_changed();
        });
    };
    // Entry 0 belongs to the calendar's own server and entry i to subscription i - 1, so passwords
    // may hold at most one entry more than there are subscriptions.
    for (std::size_t i = 0; i < values.passwords.size(); ++i)
        store(i == 0 ? own_server(s) : s.subscriptions[i - 1].server, values.passwords[i]);
}

void settings_commands_c::cm_calendar_settings()
{
    calendar_c* book = frame_.book();
    if (!book)
        return;
    // This snapshot stays unchanged while the dialog runs, as the callback and the check after it
    // both compare against it.
    const calendar_settings_t given = calendar_settings_of(*book);
    const std::string path = document_.calendar_dialog_data().file_name;
    settings_calendar_dialog_c dialog(frame_.frame_window(), given, [&](const calendar_settings_t& values) {
        return commit_sharing(path, given.sharing, values);
    });
    if (run_dialog(&dialog) != QDialog::Accepted || !dialog.chosen())
        return;
    const calendar_settings_t& chosen = *dialog.chosen();
    book->set_title(chosen.title);
    if (chosen.sharing) {
        bool typed = false;
        // One filled field is enough: the signal then comes from the last store answer. Without
        // any, it is sent at once, and only if the sharing settings differ, so a new title alone
        // sends none.
        for (const std::string& p : chosen.passwords)
            typed = typed || !p.empty();
        store_passwords(chosen);
        // With passwords to store, the refresh waits for them.
        if (!typed && !same_sharing(*chosen.sharing, *given.sharing))
            emit sharing_changed();
    }
    // Every view draws the title at its top.
    frame_.repaint_view();
}

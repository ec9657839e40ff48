#include "sync/two_way.h"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string_view>
#include <vector>

#include "datetime/clock.h"
#include "fileio/fnv_hash.h"
#include "format/ical.h"
#include "format/ical_merge.h"
#include "format/import.h"
#include "model/calendar.h"
#include "net/multistatus.h"
#include "sync/server_copy.h"
#include "sync/sharing.h"

namespace {

two_way_hook_t two_way_hook;

// Rounds of a run: the second and third settle what a 412 or 409 of the
// round before brought to light.
constexpr int ROUNDS_MAX = 3;
// Real ETags and tokens are a few dozen bytes; a longer one is not kept, so
// the state file still reads (then the next run compares every ETag).
constexpr std::size_t TAG_MAX = 1024;

void mark()
{
    if (two_way_hook)
        two_way_hook();
}

std::string kept_tag(std::string tag)
{
    return tag.size() <= TAG_MAX ? tag : std::string();
}

bool holds_task(std::string_view text)
{
    constexpr std::string_view begin = "BEGIN:VTODO";
    return std::search(text.begin(), text.end(), begin.begin(), begin.end(),
                       [](char a, char b) { return std::toupper(static_cast<unsigned char>(a)) == b; }) != text.end();
}

// A server resource as the calendar would hold it.
struct server_event_t {
    bool held = false;
    bool damaged = false;  // no readable event of one UID: a broken text, or several events in one
    std::string uid;
    std::uint64_t digest = 0;
    std::string export_text;           // the calendar's export of it, when held
    std::unique_ptr<calendar_c> book;  // its appointments, when held
};

// Reads a resource's text. It is held when it reads whole into one event
// that keeps the server's UID: nothing expanded, passed over or left out,
// and no task (which the import would turn into an appointment).
server_event_t read_server_event(const std::string& text)
{
    server_event_t e;
    e.uid = uid_in_text(text);
    std::string_view t = text;
    if (t.starts_with("\xEF\xBB\xBF"))
        t.remove_prefix(3);
    if (holds_task(t))
        return e;
    auto book = std::make_unique<calendar_c>(false);
    std::istringstream in{std::string(t)};
    import_state_t state;
    e.damaged = read_ical(in, 1, *book, state) != 0;
    if (e.damaged || state.expanded_count != 0 || state.not_imported_count != 0 || state.ignored_count != 0)
        return e;
    e.damaged = true;
    for (const appointment_c* r : book->onetime)
        if (r->uid().empty())
            return e;
    for (const appointment_c* r : book->repeating)
        if (r->uid().empty())
            return e;
    std::vector<ical_object_t> objects = ical_objects_of(*book);
    if (objects.size() != 1)
        return e;
    e.damaged = false;
    e.held = true;
    e.uid = std::move(objects[0].uid);
    e.digest = fnv1a_64(objects[0].text);
    e.export_text = std::move(objects[0].text);
    e.book = std::move(book);
    return e;
}

// What the calendar's changes from agreed (its export) to ours make of the
// server's text of the event: only what changed is replaced. The export
// alone when the text will not merge.
std::string merged_text(const std::string& server, const std::string& agreed, const std::string& ours, bool& whole)
{
    std::string merged;
    whole = agreed.empty() || ical_merge_changes(server, agreed, ours, now(), merged) != 0;
    return whole ? ours : merged;
}

// A UID no other event has: what a copy kept in a conflict goes by.
std::string fresh_uid()
{
    std::random_device random;
    char hex[33];
    for (int i = 0; i < 4; ++i)
        std::snprintf(hex + 8 * i, 9, "%08x", static_cast<unsigned>(random()));
    return std::string("kept-") + hex + "@dravix";
}

// Every record of the book's events, by identity.
using records_by_uid_t = std::map<std::string, std::vector<appointment_c*>>;

records_by_uid_t records_by_uid(const calendar_c& book)
{
    records_by_uid_t found;
    for (appointment_c* r : book.onetime)
        found[r->identity()].push_back(r);
    for (appointment_c* r : book.repeating)
        found[r->identity()].push_back(r);
    return found;
}

// The records of one event taken out of book, changed occurrences first.
struct taken_t {
    std::vector<std::unique_ptr<one_time_appointment_c>> onetime;
    std::vector<std::unique_ptr<recurring_appointment_c>> repeating;
};

void take_out(calendar_c& book, const std::vector<appointment_c*>& records, taken_t& taken)
{
    for (appointment_c* r : records) {
        if (auto* one = dynamic_cast<one_time_appointment_c*>(r)) {
            if (auto held = book.onetime.remove(one))
                taken.onetime.push_back(std::move(held));
        } else if (auto* series = dynamic_cast<recurring_appointment_c*>(r)) {
            if (auto held = book.repeating.remove(series))
                taken.repeating.push_back(std::move(held));
        }
    }
}

void take_all(calendar_c& from, taken_t& taken)
{
    while (from.onetime.size() > 0)
        taken.onetime.push_back(from.onetime.remove(from.onetime.back()));
    while (from.repeating.size() > 0)
        taken.repeating.push_back(from.repeating.remove(from.repeating.back()));
}

// Our version of an event both sides changed, as a new event of its own.
// Its new UID.
std::string mark_as_kept(taken_t& ours)
{
    const std::string uid = fresh_uid();
    const auto mark_one = [&](appointment_c& r) {
        std::string comments(r.comments());
        if (!std::string_view(comments).ends_with(KEPT_FROM_HERE))
            comments += (comments.empty() ? "" : "\r\n") + std::string(KEPT_FROM_HERE);
        r.set_comments(comments);
        r.set_uid(uid);
    };
    for (auto& r : ours.onetime)
        mark_one(*r);
    for (auto& r : ours.repeating)
        mark_one(*r);
    return uid;
}

// What the run does with one event on the server.
enum class send_kind { put_new, put_changed, remove };
struct send_t {
    send_kind kind;
    std::string uid;
    std::string href;
    std::string etag;  // If-Match (put_changed, remove)
};

class two_way_run_c {
public:
    two_way_run_c(calendar_c& book, const caldav_target_t& target, sharing_state_t& state, const save_calendar_fn& save,
                  two_way_outcome_t& outcome, const two_way_options_t& options)
        : book_(book), target_(target), state_(state), save_(save), outcome_(outcome), options_(options)
    {
        dav_location_t where;
        if (dav_location_of(target_.url, where) == 0)
            collection_path_ = where.path;
    }

    int run()
    {
        // Another collection: its events are matched by UID anew, and what
        // the state knows of the old one stays until the new one is agreed.
        if (state_.sync_url != target_.url)
            agreed_ = &none_;
        for (int round = 0; round < ROUNDS_MAX; ++round) {
            again_ = false;
            unsettled_.clear();
            if (merge() != 0)
                return -1;
            send();
            if (stopped_ || !again_)
                break;
        }
        // Still refused after the last round: for the next run.
        if (again_) {
            outcome_.failed += static_cast<int>(unsettled_.size());
            fail(two_way_step::send, unsettled_.front());
        }
        return outcome_.step == two_way_step::none ? 0 : -1;
    }

private:
    // What one round found and will do.
    struct plan_t {
        std::map<std::string, synced_resource_t> next;  // the state once the calendar holds the changes
        std::map<std::string, std::string> server_key;  // the key of each UID's held resource
        std::map<std::string, server_event_t> fetched;  // held events read this round, by key
        std::vector<std::string> take;                  // UIDs whose server version replaces ours
        std::vector<std::string> remove_here;           // deleted there
        std::vector<std::string> conflict;              // changed on both sides
        std::vector<std::string> hidden;                // changed there into what the calendar cannot hold
        std::map<std::string, server_event_t> merged;   // changed apart on both sides: the two joined
        std::vector<send_t> sends;
    };

    // Steps 1 to 4 of one round; the sends it leaves in sends_.
    int merge()
    {
        server_copy_t copy{target_.url, {}};
        for (const auto& [key, r] : *agreed_)
            copy.resources.emplace(key, server_resource_t{r.href, r.etag, r.text});
        copy_update_t update;
        if (agreed_ == &state_.synced)
            update = {state_.sync_tag, state_.sync_token};
        caldav_error_t e;
        const int result = update_server_copy(target_, copy, update, e);
        outcome_.requests += update.requests;
        mark();
        if (result != 0) {
            fail(two_way_step::ask, e);
            return -1;
        }
        plan_t plan;
        read_server_side(copy, plan);
        judge(plan);
        if (too_many_deletions(plan) || apply(plan) != 0)
            return -1;
        // The calendar holds the server's changes: the state may say so.
        state_.sync_url = target_.url;
        state_.synced = std::move(plan.next);
        agreed_ = &state_.synced;
        state_.sync_tag = kept_tag(std::move(update.tag));
        state_.sync_token = kept_tag(std::move(update.sync_token));
        sends_ = std::move(plan.sends);
        return 0;
    }

    // What the server holds now: an event whose ETag is the agreed one is
    // taken from the state unread. One not held is read again (when the
    // state kept its text): it may have been left alone only because
    // another resource held its UID then.
    void read_server_side(const server_copy_t& copy, plan_t& plan)
    {
        outcome_.not_held = 0;
        for (const auto& [key, r] : copy.resources) {
            if (!member_key(key))
                continue;  // a server's listing of another resource: never ours to write
            const auto agreed = agreed_->find(key);
            synced_resource_t now{r.href, r.etag, "", 0, false, r.text};
            if (agreed != agreed_->end() && (agreed->second.held || agreed->second.text.empty()) && !r.etag.empty() &&
                agreed->second.etag == r.etag) {
                now.uid = agreed->second.uid;
                now.digest = agreed->second.digest;
                now.held = agreed->second.held;
            } else if (server_event_t event = read_server_event(r.text);
                       event.damaged && agreed != agreed_->end() && agreed->second.held) {
                // A text of ours turned into one that reads as no event is
                // no change there: the appointment stays, and an edit of it
                // goes over that text from the one agreed.
                now = agreed->second;
                now.etag = r.etag;
            } else {
                now.uid = event.uid;
                now.digest = event.digest;
                now.held = event.held;
                if (event.held)
                    plan.fetched.emplace(key, std::move(event));
            }
            if (!now.held || !plan.server_key.emplace(now.uid, key).second) {
                // Not ours to change; a second resource of one UID is left alone too.
                now.held = false;
                ++outcome_.not_held;
            }
            plan.next.emplace(key, std::move(now));
        }
    }

    // Step 2: each UID of either side against the agreed version.
    void judge(plan_t& plan) const
    {
        std::map<std::string, std::string> agreed_key;  // the key of each UID in the state
        for (const auto& [key, r] : *agreed_)
            if (r.held)
                agreed_key.emplace(r.uid, key);
        std::map<std::string, std::uint64_t> local;  // our export's digest by UID
        std::map<std::string, std::string> local_text;
        for (ical_object_t& o : ical_objects_of(book_)) {
            local.emplace(o.uid, fnv1a_64(o.text));
            local_text.emplace(std::move(o.uid), std::move(o.text));
        }
        // UIDs of events there that we may not change.
        std::set<std::string> foreign;
        for (const auto& [key, r] : plan.next)
            if (!r.held && !plan.server_key.contains(r.uid))
                foreign.insert(r.uid);

        std::set<std::string> uids;
        for (const auto& [uid, digest] : local)
            uids.insert(uid);
        for (const auto& [uid, key] : plan.server_key)
            uids.insert(uid);
        for (const auto& [uid, key] : agreed_key)
            uids.insert(uid);
        for (const std::string& uid : uids) {
            const auto l = local.find(uid);
            const auto s = plan.server_key.find(uid);
            const auto a = agreed_key.find(uid);
            const bool here = l != local.end(), known = a != agreed_key.end();
            const std::uint64_t agreed = known ? agreed_->at(a->second).digest : 0;
            if (s == plan.server_key.end()) {
                if (!here)
                    continue;
                if (foreign.contains(uid) && known && l->second == agreed)
                    plan.hidden.push_back(uid);
                else if (foreign.contains(uid))
                    plan.conflict.push_back(uid);
                else if (known && l->second == agreed)
                    plan.remove_here.push_back(uid);
                else  // new here, or changed here while deleted there: it stays
                    plan.sends.push_back({send_kind::put_new, uid, new_href(plan, known ? a->second : "", uid), ""});
                continue;
            }
            const synced_resource_t& server = plan.next.at(s->second);
            const bool changed_there = !known || a->second != s->second || server.digest != agreed;
            if (!here) {
                if (changed_there)
                    plan.take.push_back(uid);  // new there, or changed there while deleted here: it stays
                else
                    plan.sends.push_back({send_kind::remove, uid, server.href, server.etag});
            } else if (l->second == server.digest) {
                // Both the same: agreed as it is.
            } else if (!changed_there) {
                plan.sends.push_back({send_kind::put_changed, uid, server.href, server.etag});
            } else if (known && l->second == agreed) {
                plan.take.push_back(uid);
            } else if (known && merge_apart(plan, uid, agreed_->at(a->second), s->second, local_text.at(uid))) {
                plan.sends.push_back({send_kind::put_changed, uid, server.href, server.etag});
            } else {
                plan.conflict.push_back(uid);
            }
        }
    }

    // Where an event not on the server goes: at the href it had, unless
    // another resource lies there now (a put there would be refused run
    // after run), else at one of its UID, else at one of a fresh name.
    std::string new_href(const plan_t& plan, const std::string& agreed_key, const std::string& uid) const
    {
        if (!agreed_key.empty() && !plan.next.contains(agreed_key))
            return agreed_->at(agreed_key).href;
        const std::string own = href_of(uid);
        return plan.next.contains(dav_path_key(own)) ? href_of(fresh_uid()) : own;
    }

    // Whether both sides changed different components of an event (the
    // series, each changed occurrence): then each side's changes join in
    // plan.merged, and no component changed on both sides is lost.
    static bool merge_apart(plan_t& plan, const std::string& uid, const synced_resource_t& agreed,
                            const std::string& key, const std::string& ours)
    {
        const server_event_t base = read_server_event(agreed.text);
        if (!base.held || base.digest != agreed.digest)
            return false;
        const synced_resource_t& server = plan.next.at(key);
        const auto fetched = plan.fetched.find(key);
        if (fetched == plan.fetched.end())
            return false;
        std::map<std::string, std::string> was = ical_parts_of(base.export_text), here = ical_parts_of(ours),
                                           there = ical_parts_of(fetched->second.export_text);
        if (was.empty() || here.empty() || there.empty())
            return false;
        std::set<std::string> parts;
        for (const auto* side : {&was, &here, &there})
            for (const auto& [part, text] : *side)
                parts.insert(part);
        const auto of = [](const std::map<std::string, std::string>& side, const std::string& part) {
            const auto it = side.find(part);
            return it == side.end() ? std::string() : it->second;
        };
        for (const std::string& part : parts) {
            const std::string w = of(was, part), h = of(here, part), t = of(there, part);
            if (h != w && t != w && h != t)
                return false;
        }
        bool whole = false;
        const std::string text = merged_text(server.text, base.export_text, ours, whole);
        if (whole)
            return false;
        server_event_t joined = read_server_event(text);
        if (!joined.held || joined.uid != uid)
            return false;
        plan.merged.emplace(uid, std::move(joined));
        return true;
    }

    // Step 3.
    bool too_many_deletions(const plan_t& plan)
    {
        int there = 0;
        for (const send_t& s : plan.sends)
            there += s.kind == send_kind::remove;
        // What turned there into what the calendar cannot hold leaves it too.
        const int here = static_cast<int>(plan.remove_here.size() + plan.hidden.size());
        if (options_.allow_deletions || std::max(here, there) <= options_.deletions_asked)
            return false;
        outcome_.deleted_here = here;
        outcome_.deleted_there = there;
        outcome_.step = two_way_step::deletions;
        return true;
    }

    // Step 4: the plan into the calendar, and the calendar saved.
    int apply(plan_t& plan)
    {
        const two_way_outcome_t before = outcome_;  // what counts if the save fails
        records_by_uid_t records = records_by_uid(book_);
        taken_t added, gone;
        for (const std::string& uid : plan.conflict) {
            taken_t ours;
            take_out(book_, records[uid], ours);
            const std::string kept = mark_as_kept(ours);
            plan.sends.push_back({send_kind::put_new, kept, href_of(kept), ""});
            std::move(ours.onetime.begin(), ours.onetime.end(), std::back_inserter(added.onetime));
            std::move(ours.repeating.begin(), ours.repeating.end(), std::back_inserter(added.repeating));
            ++outcome_.conflicts;
        }
        for (const std::string& uid : plan.remove_here) {
            take_out(book_, records[uid], gone);
            ++outcome_.deleted_here;
        }
        for (const std::string& uid : plan.hidden) {
            take_out(book_, records[uid], gone);
            ++outcome_.from_server;
        }
        for (const std::string& uid : plan.take) {
            take_out(book_, records[uid], gone);
            take_all(server_book(plan, uid), added);
            ++outcome_.from_server;
        }
        for (const std::string& uid : plan.conflict) {
            if (plan.server_key.contains(uid)) {
                take_all(server_book(plan, uid), added);
                ++outcome_.from_server;
            }
        }
        for (auto& [uid, joined] : plan.merged) {
            take_out(book_, records[uid], gone);
            take_all(*joined.book, added);
            ++outcome_.from_server;
        }
        if (plan.take.empty() && plan.remove_here.empty() && plan.conflict.empty() && plan.hidden.empty() &&
            plan.merged.empty())
            return 0;
        book_.onetime.add_all(added.onetime);
        book_.repeating.add_all(added.repeating);
        std::string error;
        if (save_(error) != 0) {
            outcome_ = before;
            outcome_.save_error = error;
            outcome_.step = two_way_step::save;
            return -1;
        }
        mark();
        return 0;
    }

    // The appointments of the server's version of an event; read now when
    // this round did not.
    static calendar_c& server_book(plan_t& plan, const std::string& uid)
    {
        const std::string& key = plan.server_key.at(uid);
        auto it = plan.fetched.find(key);
        if (it == plan.fetched.end())
            it = plan.fetched.emplace(key, read_server_event(plan.next.at(key).text)).first;
        if (!it->second.book)
            it->second.book = std::make_unique<calendar_c>(false);
        return *it->second.book;
    }

    // Step 5: each send on the texts of the calendar as it is now.
    void send()
    {
        if (sends_.empty())
            return;
        std::map<std::string, std::string> texts;
        for (ical_object_t& o : ical_objects_of(book_))
            texts.emplace(std::move(o.uid), std::move(o.text));
        for (const send_t& s : sends_) {
            if (stopped_) {
                ++outcome_.failed;
                continue;
            }
            caldav_error_t e;
            std::string etag;
            if (s.kind == send_kind::remove) {
                ++outcome_.requests;
                const int result = caldav_delete(target_, s.href, s.etag, e);
                mark();
                if (result == 0) {
                    state_.synced.erase(dav_path_key(s.href));
                    ++outcome_.deleted_there;
                } else {
                    sent_failed(e);
                }
                continue;
            }
            const auto text = texts.find(s.uid);
            if (text == texts.end())
                continue;
            const std::string body = body_of(s, text->second);
            ++outcome_.requests;
            const int result = caldav_put(target_, s.href, body, s.etag, etag, e);
            mark();
            if (result == 0) {
                state_.synced[dav_path_key(s.href)] = {s.href, kept_tag(etag), s.uid, fnv1a_64(text->second), true,
                                                       body};
                ++outcome_.to_server;
            } else {
                sent_failed(e);
            }
        }
        sends_.clear();
    }

    // What a changed event's PUT sends: the server's last text with the
    // calendar's changes to it, else (a new event, a text that will not
    // merge) the export.
    std::string body_of(const send_t& s, const std::string& ours)
    {
        const auto known = state_.synced.find(dav_path_key(s.href));
        if (s.kind != send_kind::put_changed || known == state_.synced.end() || known->second.text.empty())
            return ours;
        const server_event_t base = read_server_event(known->second.text);
        bool whole = false;
        std::string body = merged_text(known->second.text, base.export_text, ours, whole);
        outcome_.sent_whole += whole;
        return body;
    }

    // A 412 or 409 is settled by the next round; anything else waits for
    // the next run, and a failure of the connection or the login ends this
    // one.
    void sent_failed(const caldav_error_t& e)
    {
        if (e.kind == caldav_failure::precondition || e.status == 409 || e.kind == caldav_failure::not_found) {
            again_ = true;
            unsettled_.push_back(e);
            return;
        }
        ++outcome_.failed;
        fail(two_way_step::send, e);
        if (e.kind == caldav_failure::transport || e.kind == caldav_failure::unauthorized)
            stopped_ = true;
    }

    void fail(two_way_step step, const caldav_error_t& e)
    {
        if (outcome_.step != two_way_step::none)
            return;
        outcome_.step = step;
        outcome_.error = e;
        outcome_.login_refused = e.kind == caldav_failure::unauthorized;
    }

    std::string href_of(const std::string& uid) const { return collection_path_ + path_segment(uid) + ".ics"; }

    // Whether the resource of key lies in the collection itself.
    bool member_key(const std::string& key) const
    {
        const std::string base = dav_path_key(collection_path_) + "/";
        if (collection_path_.empty() || !key.starts_with(base))
            return false;
        const std::string_view name = std::string_view(key).substr(base.size());
        return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos;
    }

    calendar_c& book_;
    const caldav_target_t& target_;
    sharing_state_t& state_;
    const save_calendar_fn& save_;
    two_way_outcome_t& outcome_;
    const two_way_options_t& options_;
    std::string collection_path_;
    std::vector<send_t> sends_;
    const std::map<std::string, synced_resource_t> none_;
    const std::map<std::string, synced_resource_t>* agreed_ = &state_.synced;  // none_ for a new collection
    std::vector<caldav_error_t> unsettled_;                                    // this round's 412, 409 and 404
    bool again_ = false;
    bool stopped_ = false;
};

}  // namespace

int sync_both_ways(calendar_c& book, const sharing_server_t& server, const http_login_t& login, sharing_state_t& state,
                   const save_calendar_fn& save, two_way_outcome_t& outcome, const two_way_options_t& options,
                   const std::atomic<bool>* cancel)
{
    outcome = {};
    caldav_target_t target;
    target.url = server.url;
    if (target.url.empty() || target.url.back() != '/')
        target.url += '/';
    target.login = login;
    target.cancel = cancel;
    return two_way_run_c(book, target, state, save, outcome, options).run();
}

void set_two_way_hook(two_way_hook_t hook)
{
    two_way_hook = std::move(hook);
}

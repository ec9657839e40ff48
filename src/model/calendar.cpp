#include "model/calendar.h"

#include "datetime/check.h"

// ---------------------------------------------------------------------------
// Included books

app_incbook_t::app_incbook_t(std::string n, std::unique_ptr<app_book_c> b) : name(std::move(n)), book(std::move(b)) {}

app_incbook_t::~app_incbook_t() = default;

list_include_c::list_include_c() = default;
list_include_c::~list_include_c() = default;

app_incbook_t* list_include_c::find(const std::string& name) const
{
    for (const auto& e : entries_) {
        if (e->name == name)
            return e.get();
    }
    return nullptr;
}

app_incbook_t& list_include_c::put_front(const std::string& name, std::unique_ptr<app_book_c> book)
{
    entries_.insert(entries_.begin(), std::make_unique<app_incbook_t>(name, std::move(book)));
    return *entries_.front();
}

std::unique_ptr<app_book_c> list_include_c::take(const app_book_c* book)
{
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if ((*it)->book.get() == book) {
            if (it->get() == chosen_)
                chosen_ = nullptr;
            std::unique_ptr<app_book_c> b = std::move((*it)->book);
            entries_.erase(it);
            return b;
        }
    }
    return nullptr;
}

std::unique_ptr<app_book_c> list_include_c::replace(const std::string& name, std::unique_ptr<app_book_c> book)
{
    app_incbook_t* e = find(name);
    if (!e)
        return nullptr;
    if (e == chosen_)
        chosen_ = nullptr;
    e->cache = 0;
    e->held = {};
    std::swap(e->book, book);
    return book;
}

void list_include_c::reset_search()
{
    chosen_ = nullptr;
    for (auto& e : entries_) {
        e->cache = 0;
        e->held = {};
        e->book->reset_search();
    }
}

namespace {

// The held answer stands for what the book would answer now: the same kind
// of search, and not asked from before the moment it was found from (a
// caller that went back is answered by the book itself).
bool held_answers(const app_incbook_t& e, std::time_t t, const std::string* text, bool notice)
{
    const app_incbook_t::held_t& h = e.held;
    return h.record != nullptr && h.when == e.cache && t >= h.asked && h.notice == notice &&
           h.has_text == (text != nullptr) && (text == nullptr || h.text == *text);
}

void hold(app_incbook_t::held_t& h, app_base_c* answer, std::time_t when, std::time_t t, const std::string* text,
          bool notice)
{
    h.record = answer;
    h.when = when;
    h.asked = t;
    h.notice = notice;
    h.has_text = text != nullptr;
    if (text)
        h.text = *text;
}

}  // namespace

// Every included book is asked from its own last answer (cache): from t
// when that answer was at t or earlier, from t + 1 when it was later (it
// lost to an earlier answer and is asked for again). A later answer still
// held is offered again instead: the book would not give it a second time.
// A book with nothing left (-1) is not asked until the next reset.
app_base_c* list_include_c::find_next(std::time_t t, std::time_t& when, const std::string* text, bool notice)
{
    app_base_c* result = nullptr;
    std::time_t moment = 0;
    chosen_ = nullptr;
    for (auto& e : entries_) {
        if (e->cache == -1)
            continue;
        app_base_c* a = nullptr;
        if (e->cache > t && held_answers(*e, t, text, notice)) {
            a = e->held.record;
        } else {
            e->cache = e->cache > t ? t + 1 : t;
            std::time_t w = 0;
            a = text ? e->book->find_text(e->cache, w, *text) : e->book->find_next(e->cache, w, notice);
            e->cache = a ? w : -1;
            if (a)
                hold(e->held, a, w, t, text, notice);
            else
                e->held = {};
        }
        if (e->cache < t)
            continue;
        if (result && e->cache >= moment)
            continue;
        result = a;
        moment = e->cache;
        chosen_ = e.get();
    }
    if (chosen_) {
        // Books after the chosen one whose answer tied with it would count
        // their answer as returned: they start their search again, and
        // what they held goes with it.
        bool after = false;
        for (auto& e : entries_) {
            if (after) {
                if (e->cache <= moment) {
                    e->book->reset_search();
                    e->held = {};
                }
            } else if (e.get() == chosen_) {
                after = true;
            }
        }
        when = moment;
    }
    return result;
}

void list_include_c::answer_returned()
{
    if (chosen_)
        chosen_->held = {};
    chosen_ = nullptr;
}

// ---------------------------------------------------------------------------
// The book

app_book_c::app_book_c(bool readonly_book) : app_book_c("", readonly_book) {}

app_book_c::app_book_c(const std::string& book_title, bool readonly_book)
    : onetime(readonly_book), repeating(readonly_book), title(book_title), readonly(readonly_book)
{
}

app_book_c::~app_book_c() = default;

void app_book_c::set_title(const std::string& text)
{
    title = text;
    changed = true;
}

void app_book_c::set_last_notified(std::time_t t)
{
    last_notified = t;
    changed = true;
}

bool app_book_c::is_sane() const
{
    // The messages quote the conditions as written.
    // clang-format off
    for (const app_base_c* app : onetime)
        DVX_ASSERT(app->is_sane ());
    for (const app_base_c* app : repeating)
        DVX_ASSERT(app->is_sane ());
    // clang-format on
    return true;
}

bool app_book_c::is_changed() const
{
    // The message quotes the condition as written.
    // clang-format off
    DVX_ASSERT(is_sane ());
    // clang-format on
    return changed || onetime.is_changed() || repeating.is_changed();
}

void app_book_c::clear_changed()
{
    changed = false;
    onetime.clear_changed();
    repeating.clear_changed();
}

app_book_c* app_book_c::find_included(const std::string& name) const
{
    const app_incbook_t* e = includes.find(name);
    return e ? e->book.get() : nullptr;
}

bool app_book_c::holds_record(const app_base_c* r) const
{
    for (const app_1time_c* own : onetime)
        if (own == r)
            return true;
    for (const app_repeat_c* own : repeating)
        if (own == r)
            return true;
    for (const auto& entry : includes.entries())
        if (entry->book && entry->book->holds_record(r))
            return true;
    return false;
}

int app_book_c::add_included(const std::string& name, std::unique_ptr<app_book_c> book)
{
    if (find_included(name)) {
        error_text_ = "Appointment book is already included.";
        return -1;
    }
    includes.put_front(name, std::move(book));
    changed = true;
    return 0;
}

int app_book_c::replace_included(const std::string& name, std::unique_ptr<app_book_c> book)
{
    if (!book || !includes.find(name)) {
        error_text_ = "Book is not included.";
        return -1;
    }
    includes.replace(name, std::move(book));
    return 0;
}

int app_book_c::exclude_book(const std::string& name)
{
    const app_book_c* b = find_included(name);
    if (!b) {
        error_text_ = "Book is not included.";
        return -1;
    }
    if (!includes.take(b)) {
        error_text_ = "Cannot remove book.";
        return -1;
    }
    changed = true;
    return 0;
}

void app_book_c::reset_search()
{
    onetime.forget_last_found();
    repeating.forget_last_found();
    includes.reset_search();
}

app_base_c* app_book_c::find_next(std::time_t t, std::time_t& when, bool notice)
{
    return search(t, when, nullptr, notice);
}

app_base_c* app_book_c::find_text(std::time_t t, std::time_t& when, const std::string& text)
{
    return search(t, when, &text, false);
}

app_base_c* app_book_c::search(std::time_t t, std::time_t& when, const std::string* text, bool notice)
{
    std::time_t te = 0, tf = 0, tg = 0;
    app_base_c* e = includes.find_next(t, te, text, notice);
    app_base_c* f = onetime.find_next(t, tf, text, notice);
    app_base_c* g = repeating.find_next(t, tg, text, notice);

    // The first that exists; a later one only when strictly earlier.
    enum { NONE, INCLUDED, ONETIME, REPEATING } from = NONE;
    std::time_t moment = 0;
    if (e) {
        from = INCLUDED;
        moment = te;
    }
    if (f && (from == NONE || tf < moment)) {
        from = ONETIME;
        moment = tf;
    }
    if (g && (from == NONE || tg < moment)) {
        from = REPEATING;
        moment = tg;
    }

    // A list whose candidate tied with the result but lost the tie offers
    // it again next time.
    if (from == ONETIME) {
        if (g && tg == tf)
            repeating.forget_last_found();
    } else if (from == INCLUDED) {
        includes.answer_returned();
        if (g && tg == te)
            repeating.forget_last_found();
        if (f && tf == te)
            onetime.forget_last_found();
    }

    switch (from) {
    case INCLUDED: when = moment; return e;
    case ONETIME: when = moment; return f;
    case REPEATING: when = moment; return g;
    default: return nullptr;
    }
}

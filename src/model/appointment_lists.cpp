#include "model/appointment_lists.h"

#include <algorithm>
#include <atomic>

namespace {

const appointment_c* record_of(const std::unique_ptr<appointment_c>& r)
{
    return r.get();
}
const appointment_c* record_of(const appointment_c* r)
{
    return r;
}

// Held records and a record looked for alike.
const auto record_less = [](const auto& a, const auto& b) { return is_less(*record_of(a), *record_of(b)); };

const auto starts_before = [](const std::unique_ptr<appointment_c>& a, std::time_t s) { return a->start() < s; };

// Versions are unique in the process, not only within one list: a list
// made where another was destroyed never has a version that one had, so a
// cache that keeps a list's address and version is never mistaken.
std::uint64_t next_version()
{
    static std::atomic<std::uint64_t> last{0};
    return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

}  // namespace

bool app_text_matches(const appointment_c& r, const std::string& text)
{
    return r.summary().find(text) != std::string::npos || r.comments().find(text) != std::string::npos;
}

// ---------------------------------------------------------------------------
// appointment_list_base

appointment_list_base::appointment_list_base(bool readonly) : readonly_(readonly), version_(next_version()) {}

appointment_list_base::~appointment_list_base()
{
    // A record may be destroyed only once no list holds it.
    for (auto& r : records_) {
        r->owner_ = nullptr;
        r.reset();
    }
}

void appointment_list_base::clear_changed()
{
    changed_ = false;
    for (auto& r : records_)
        r->clear_changed();
}

bool appointment_list_base::insert_record(std::unique_ptr<appointment_c> r, bool mark)
{
    if (r == nullptr)
        return false;
    if (r->owner_ != nullptr) {
        (void)r.release();  // its list owns it
        return false;
    }
    // Records read from a file come in order: try the end first.
    auto pos = records_.end();
    if (!records_.empty() && !is_less(*records_.back(), *r))
        pos = std::lower_bound(records_.begin(), records_.end(), r, record_less);
    appointment_c* held = r.get();
    records_.insert(pos, std::move(r));
    held->owner_ = this;
    if (held->is_changed())
        ++changed_records_;
    if (mark)
        changed_ = true;
    version_ = next_version();
    return true;
}

bool appointment_list_base::append_in_order(std::vector<std::unique_ptr<appointment_c>>& rs)
{
    if (rs.empty())
        return true;
    for (std::size_t i = 0; i < rs.size(); ++i) {
        const appointment_c* before = i > 0 ? rs[i - 1].get() : (records_.empty() ? nullptr : records_.back().get());
        if (rs[i] == nullptr || rs[i]->owner_ != nullptr || (before && !is_less(*before, *rs[i])))
            return false;
    }
    records_.reserve(records_.size() + rs.size());
    for (auto& r : rs) {
        r->owner_ = this;
        r->changed_ = false;
        records_.push_back(std::move(r));
    }
    rs.clear();
    version_ = next_version();
    return true;
}

std::size_t appointment_list_base::merge_records(std::vector<std::unique_ptr<appointment_c>>& rs, bool mark,
                                                 bool loaded)
{
    const std::size_t old_size = records_.size();
    records_.reserve(old_size + rs.size());
    for (auto& r : rs) {
        if (r == nullptr)
            continue;
        if (r->owner_ != nullptr) {
            (void)r.release();  // its list owns it
            continue;
        }
        r->owner_ = this;
        if (loaded)
            r->changed_ = false;
        else if (r->is_changed())
            ++changed_records_;
        records_.push_back(std::move(r));
    }
    rs.clear();
    const std::size_t taken = records_.size() - old_size;
    if (taken == 0)
        return 0;
    const auto mid = records_.begin() + static_cast<std::ptrdiff_t>(old_size);
    std::sort(mid, records_.end(), record_less);
    std::inplace_merge(records_.begin(), mid, records_.end(), record_less);
    if (mark)
        changed_ = true;
    version_ = next_version();
    return taken;
}

std::size_t appointment_list_base::add_new_records(std::vector<std::unique_ptr<appointment_c>>& rs)
{
    std::erase(rs, nullptr);
    std::sort(rs.begin(), rs.end(), record_less);
    // The list's records at the moments of rs, by what is_equal compares.
    std::vector<const appointment_c*> known;
    for (std::size_t i = 0; i < rs.size(); ++i) {
        if (i > 0 && rs[i - 1]->start() == rs[i]->start())
            continue;
        auto it = std::lower_bound(records_.begin(), records_.end(), rs[i]->start(), starts_before);
        for (; it != records_.end() && (*it)->start() == rs[i]->start(); ++it)
            known.push_back(it->get());
    }
    const auto by_key = [](const auto* a, const auto* b) { return equal_key_less(*a, *b); };
    std::sort(known.begin(), known.end(), by_key);
    // Of records alike the first in list order is taken; stable, so that
    // is the first of its run.
    std::vector<std::size_t> order(rs.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&rs](std::size_t a, std::size_t b) { return equal_key_less(*rs[a], *rs[b]); });
    std::vector<bool> take(rs.size(), false);
    const appointment_c* previous = nullptr;
    for (const std::size_t i : order) {
        const appointment_c* r = rs[i].get();
        const bool alike = previous != nullptr && is_equal(*previous, *r);
        previous = r;
        take[i] = !alike && !std::binary_search(known.begin(), known.end(), r, by_key);
    }
    std::vector<std::unique_ptr<appointment_c>> kept;
    kept.reserve(rs.size());
    for (std::size_t i = 0; i < rs.size(); ++i) {
        if (take[i])
            kept.push_back(std::move(rs[i]));
    }
    rs.clear();
    return merge_records(kept, true, false);
}

std::unique_ptr<appointment_c> appointment_list_base::remove_record(const appointment_c* r)
{
    changed_ = true;
    if (r == nullptr)
        return nullptr;
    // r's sorted position: among the records that agree with it in start,
    // duration and created, r itself if held here, else the first equal one
    // (a copy of a record has its own identity but belongs at its place).
    const auto keys_less = [](const auto& x, const auto& y) {
        const appointment_c* a = record_of(x);
        const appointment_c* b = record_of(y);
        if (a->start() != b->start())
            return a->start() < b->start();
        if (a->duration() != b->duration())
            return a->duration() < b->duration();
        return a->created() < b->created();
    };
    const auto range = std::equal_range(records_.begin(), records_.end(), r, keys_less);
    auto pos = range.second;
    for (auto it = range.first; it != range.second; ++it) {
        if (it->get() == r) {
            pos = it;
            break;
        }
        if (pos == range.second && is_equal(**it, *r))
            pos = it;
    }
    if (pos == range.second)
        return nullptr;
    std::unique_ptr<appointment_c> taken = std::move(*pos);
    records_.erase(pos);
    taken->owner_ = nullptr;
    if (taken->is_changed())
        --changed_records_;
    version_ = next_version();
    return taken;
}

bool appointment_list_base::contains_record(const appointment_c& r) const
{
    auto it = std::lower_bound(records_.begin(), records_.end(), r.start(), starts_before);
    for (; it != records_.end() && (*it)->start() == r.start(); ++it) {
        if (is_equal(**it, r))
            return true;
    }
    return false;
}

long appointment_list_base::position_of(const appointment_c* r) const
{
    if (!holds(r))
        return -1;
    const auto it = std::lower_bound(records_.begin(), records_.end(), r, record_less);
    if (it == records_.end() || it->get() != r)
        return -1;
    return static_cast<long>(it - records_.begin());
}

std::size_t appointment_list_base::first_from(std::time_t t) const
{
    const auto it = std::lower_bound(records_.begin(), records_.end(), t, starts_before);
    return static_cast<std::size_t>(it - records_.begin());
}

// The list is in order but for r, whose key just changed: r moves to its
// place at once, so that the list is always sorted.
void appointment_list_base::record_key_changed(appointment_c* r, bool order)
{
    version_ = next_version();
    if (!order)
        return;
    const auto at = std::find_if(records_.begin(), records_.end(), [r](const auto& p) { return p.get() == r; });
    if (at == records_.end())
        return;
    const auto next = at + 1;
    const auto to_the_right = std::lower_bound(next, records_.end(), r, record_less);
    if (to_the_right != next) {
        std::rotate(at, next, to_the_right);
        return;
    }
    const auto to_the_left = std::upper_bound(records_.begin(), at, r, record_less);
    std::rotate(to_the_left, at, next);
}

void appointment_list_base::record_flag_changed(bool now_changed)
{
    if (now_changed)
        ++changed_records_;
    else
        --changed_records_;
}

// ---------------------------------------------------------------------------
// The two lists

one_time_list_c::one_time_list_c(bool readonly) : appointment_list_of<one_time_appointment_c>(readonly) {}

one_time_list_c::~one_time_list_c() = default;

recurring_list_c::recurring_list_c(bool readonly) : appointment_list_of<recurring_appointment_c>(readonly) {}

recurring_list_c::~recurring_list_c() = default;

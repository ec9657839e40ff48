// The occurrence search over a book: its own one-time and recurring
// appointments and those of the books it includes, one answer after another
// in time order. A query reads the book and keeps its state itself, so
// several queries can run over one book at once, each where it has got to.
#pragma once

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

class appointment_c;
class calendar_c;
struct included_calendar_t;

class occurrence_query {
public:
    // The book outlives the query. It may change between two calls: a
    // record taken out or put in, an include added or replaced; the query
    // goes on over the book as it is then.
    explicit occurrence_query(const calendar_c& book);
    ~occurrence_query();
    occurrence_query(const occurrence_query&) = delete;
    occurrence_query& operator=(const occurrence_query&) = delete;

    // Protocol: next from the first moment of interest, then again from
    // each answer's `when`. The answer is a record of the book or of an
    // included one, or none; `when` is its moment (its notice time with
    // `notice`). At equal moments an included book's answer comes first,
    // then a one-time, then a recurring appointment; each is returned once.
    const appointment_c* next(std::time_t t, std::time_t& when, bool notice = false);
    // The same, counting only records whose summary or comments contain
    // text (case-sensitive). Notice mode does not apply.
    const appointment_c* next_text(std::time_t t, std::time_t& when, const std::string& text);
    // Starts again, as a new query would (what it built to search fast is
    // kept).
    void reset();

    struct onetime_search_t;
    struct repeat_search_t;
    struct include_state_t;

private:
    const appointment_c* search(std::time_t t, std::time_t& when, const std::string* text, bool notice);
    const appointment_c* search_includes(std::time_t t, std::time_t& when, const std::string* text, bool notice);
    void answer_returned();
    std::vector<include_state_t>& includes_now();

    const calendar_c& book_;
    std::unique_ptr<onetime_search_t> onetime_;
    std::unique_ptr<repeat_search_t> repeating_;
    // In the order of the book's include entries.
    std::vector<include_state_t> includes_;
    // The entry of search_includes's last answer, by its stamp; 0: none.
    std::uint64_t chosen_ = 0;
};

/*
 * Turns clipboard text into an appointment by passing it through three steps. find_date runs the
 * parser at successive word starts until one attempt succeeds; read_pasted_text splits what
 * follows the date into summary and comments, or the whole text when there is no date;
 * make_pasted_appointment adds fixed defaults. The steps share no state, and all positions are
 * byte offsets that end at the first NUL.
 */
#include "format/paste_text.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "format/calfile.h"
#include "model/appointment.h"

namespace {

constexpr std::int32_t pasted_duration = 3600;
constexpr std::int32_t pasted_notice_lead = 1800;

bool is_white_space(char c)
{
    return c == ' ' || (c >= 9 && c <= 13);
}

// cut_text looks at no byte past the bound, so a text of megabytes is not
// copied whole to be cut.
std::string bounded(std::string_view text)
{
    // The one byte beyond MAX_STORED_TEXT lets cut_text still see that the text is too long.
    return cut_text(std::string(text.substr(0, MAX_STORED_TEXT + 1)));
}

std::string_view without_final_cr(std::string_view line)
{
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    return line;
}

}  // namespace

bool find_date(const std::string& text, std::time_t& when, std::size_t& rest, date_parser_fn parse)
{
    const char* const begin = text.c_str();
    const char* const end = begin + std::strlen(begin);
    const char* from = begin;
    for (;;) {
        std::time_t t = 0;
        const char* stop = nullptr;
        if (parse(from, t, stop) == 0) {
            when = t;
            rest = static_cast<std::size_t>(std::clamp(stop, from, end) - begin);
            return true;
        }
        // A stop before the attempt's start would make the search go back.
        const char* p = stop == nullptr ? from : std::clamp(stop, from, end);
        // With "see 5 May", a failure that leaves stop null moves p to offset 3, so the next
        // attempt starts at 4. Since from grows by at least one each round, the loop ends.
        while (p < end && !is_white_space(*p))
            ++p;
        if (p == end)
            return false;
        from = p + 1;
    }
}

pasted_text_t read_pasted_text(const std::string& text, std::time_t present)
{
    pasted_text_t pasted;
    std::time_t when = 0;
    std::size_t rest = 0;
    std::string_view tail(text.c_str());
    if (find_date(text, when, rest)) {
        pasted.start = when;
        tail.remove_prefix(rest);
    } else {
        pasted.start = present;
    }

    const std::size_t first_lf = tail.find('\n');
    if (first_lf == std::string_view::npos) {
        pasted.summary = bounded(without_final_cr(tail));
        return pasted;
    }
    // Line feeds at the very beginning come before the summary, not after it.
    const std::size_t from = std::min(tail.find_first_not_of('\n'), tail.size());
    const std::size_t lf = tail.find('\n', from);
    // For "\n\nLunch\nat noon", from is 2 and lf is 7, giving "Lunch" and then "at noon". Without
    // a later line feed, lf - from is still huge and substr stops at the end.
    pasted.summary = bounded(without_final_cr(tail.substr(from, lf - from)));
    if (lf != std::string_view::npos)
        pasted.comments = bounded(tail.substr(lf + 1));
    return pasted;
}

std::unique_ptr<one_time_appointment_c> make_pasted_appointment(const std::string& text, std::time_t present)
{
    const pasted_text_t pasted = read_pasted_text(text, present);
    auto app = std::make_unique<one_time_appointment_c>(false);
    app->set_start(pasted.start);
    app->set_duration(pasted_duration);
    app->set_notice_lead(pasted_notice_lead);
    app->set_priority(PRIORITY_MEDIUM);
    app->set_summary(pasted.summary);
    app->set_comments(pasted.comments);
    return app;
}

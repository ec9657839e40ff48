#include "net/caldav.h"

namespace {
int not_yet(caldav_error_t& error)
{
    error.kind = caldav_failure::transport;
    error.text = "Not implemented yet.";
    return -1;
}
}  // namespace

int caldav_change_tag(const caldav_target_t&, std::string&, caldav_error_t& error)
{
    return not_yet(error);
}
int caldav_fetch_all(const caldav_target_t&, std::vector<caldav_item_t>&, caldav_error_t& error)
{
    return not_yet(error);
}
int caldav_list(const caldav_target_t&, std::vector<caldav_item_t>&, caldav_error_t& error)
{
    return not_yet(error);
}
int caldav_put(const caldav_target_t&, const std::string&, const std::string&, const std::string&, std::string&,
               caldav_error_t& error)
{
    return not_yet(error);
}
int caldav_delete(const caldav_target_t&, const std::string&, const std::string&, caldav_error_t& error)
{
    return not_yet(error);
}
int feed_fetch(const caldav_target_t&, const std::string&, bool&, std::string&, std::string&, caldav_error_t& error)
{
    return not_yet(error);
}

#include "net/http_client.h"

int http_perform(const http_request_t&, const http_login_t&, http_answer_t&, http_error_t& error, const http_limits_t&,
                 const std::atomic<bool>*)
{
    error.kind = http_failure::other;
    error.text = "Not implemented yet.";
    return -1;
}

std::string http_host_of(const std::string&)
{
    return {};
}

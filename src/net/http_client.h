// One HTTP request and its answer, through libcurl. Every request is
// bounded: a time-out to connect and one for the whole exchange, a limit on
// redirects and on the size of the answer, http and https only (also after
// a redirect, which never leads from https to plain http). TLS
// certificates and host names are always verified, against the system's
// authorities or a CA file named for the server; nothing turns the check
// off.
//
// Secrets: the password goes to libcurl only; it is never put into an error
// text, a URL that is shown, or a log. URLs that carry a user or password
// ("https://u:p@host/") are refused, so no secret sits in a settings file.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// Who we are to a server and which authorities we trust for it.
struct http_login_t {
    std::string user;        // empty: no authentication, unless the netrc file names the host
    std::string password;    // empty: looked up in netrc_file for the URL's host (net/netrc.h)
    std::string netrc_file;  // empty: ~/.netrc
    std::string ca_file;     // PEM file of authorities for this server; empty: the system's
};

// A time-out of 0 or less stands for the default; redirects below 0 for 0.
struct http_limits_t {
    long connect_timeout_s = 15;
    long total_timeout_s = 120;
    long max_redirects = 5;
    std::uint64_t max_answer_bytes = std::uint64_t{32} << 20;
};

struct http_request_t {
    std::string method = "GET";  // GET, PUT, DELETE, PROPFIND, REPORT
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;  // name, value (Depth, If-Match, ...)
    std::string body;
};

struct http_answer_t {
    long status = 0;            // of the last answer, after redirects
    std::string etag;           // the ETag header as sent (quotes kept), or ""
    std::string last_modified;  // the Last-Modified header as sent, or ""
    std::string content_type;
    std::string body;
    std::string effective_url;  // where the last redirect led
};

// Why a request got no answer. An answer with any status (404, 500) is no
// failure here: the caller judges the status.
enum class http_failure {
    none,
    bad_url,
    resolve,
    connect,
    timeout,
    tls_untrusted,
    tls_other,
    too_large,
    too_many_redirects,
    cancelled,
    netrc_refused,  // the netrc file may not be used (others can read it); the text says what to do
    other
};

struct http_error_t {
    http_failure kind = http_failure::none;
    std::string text;  // a sentence for the user, naming the host, never the password
};

// Sends request and waits for its answer (the calling thread blocks; the
// window calls it from a worker thread; any number of threads may call it
// at once). 0 with answer filled, or -1 with error (and answer empty).
// cancel, when given, is polled during the transfer: set, the request ends
// within about a second with http_failure::cancelled. The login goes as
// Basic authentication with the first request, and only to the scheme,
// host and port of request.url, never to another that a redirect leads to;
// the netrc file is looked up for that host alone (its `default` entry
// too), and refused (netrc_refused) when others may read it. A GET sends
// no body. An answer larger than limits.max_answer_bytes (announced or
// while it arrives) ends in too_large without being held; so does an
// endless block of headers.
int http_perform(const http_request_t& request, const http_login_t& login, http_answer_t& answer, http_error_t& error,
                 const http_limits_t& limits = {}, const std::atomic<bool>* cancel = nullptr);

// Whether a password would go to the server of url: the login's, or one the
// netrc file holds for its host and user.
bool http_password_known(const std::string& url, const http_login_t& login);

// The host of url alone, as a netrc file names it ("" when url is none).
std::string http_machine_of(const std::string& url);

// The host (and port, when given) of url, for messages; "" when url is not
// an http or https URL.
std::string http_host_of(const std::string& url);

/*
 * Carries out one HTTP or HTTPS request through libcurl and yields either a filled answer or a
 * failure kind with a sentence for the user. A request first has its URL, method and headers
 * checked, then gets its login from the caller or the netrc file, and only then are the handle's
 * options set and the blocking transfer run. During the transfer the callbacks share one
 * transfer_t, which bounds what is gathered and carries the cancel flag. When libcurl reports an
 * error, describe reads that same state to choose the failure. The public URL helpers start the
 * library before they reach libcurl's URL parser.
 */
#include "net/http_client.h"

#include "net/netrc.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <mutex>
#include <string_view>

namespace {

// X509_V_ERR_* values of OpenSSL that CURLINFO_SSL_VERIFYRESULT reports; the
// numbers are part of OpenSSL's stable interface.
constexpr long x509_not_yet_valid = 9;
constexpr long x509_expired = 10;
constexpr long x509_hostname_mismatch = 62;

// The headers of one answer kept beyond the few we read, so a server cannot
// make us hold an endless header block.
constexpr std::size_t max_header_bytes = 256 * 1024;

// The outcome of the one start is kept, so a failure is not retried: later calls return -1 as
// well. call_once makes threads that arrive together wait for the same start.
int init_curl()
{
    static std::once_flag once;
    static CURLcode code = CURLE_OK;
    std::call_once(once, [] { code = curl_global_init(CURL_GLOBAL_DEFAULT); });
    return code == CURLE_OK ? 0 : -1;
}

struct easy_deleter {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
// Frees the whole list from its head, so exactly one owner may hold the head at a time.
struct slist_deleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
struct url_deleter {
    void operator()(CURLU* u) const { curl_url_cleanup(u); }
};

// One part of a parsed URL; a part that is absent and a call that fails both give "". With flags 0
// nothing is percent-decoded and no default port is filled in, so a port comes back only when the
// URL spells it out.
std::string url_part(CURLU* u, CURLUPart what)
{
    char* part = nullptr;
    if (curl_url_get(u, what, &part, 0) != CURLUE_OK || !part)
        return {};
    // curl_url_get hands over its own allocation, which has to go back through curl_free once it
    // is copied.
    std::string s = part;
    curl_free(part);
    return s;
}

bool same_text(std::string_view a, std::string_view b)
{
    // The casts matter: tolower is undefined for a negative char, which a byte above 127 can be.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front())))
        s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
        s.remove_suffix(1);
    return s;
}

// Either character alone counts, since a carriage return or a line feed inside a value could end
// the header line early.
bool has_line_break(const std::string& s)
{
    return s.find_first_of("\r\n") != std::string::npos;
}

// Narrower than what HTTP allows in a token: letters, digits, '-' and '_' only, and at least one
// of them.
bool is_token(const std::string& s)
{
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_';
    });
}

bool secure(const http_request_t& request)
{
    return request.url.size() > 6 && same_text(std::string_view(request.url).substr(0, 6), "https:");
}

// What the callbacks of one transfer share.
struct transfer_t {
    http_answer_t* answer = nullptr;
    // Bounds the body alone; header bytes are counted apart, against max_header_bytes.
    std::uint64_t max_bytes = 0;
    std::size_t header_bytes = 0;
    bool too_large = false;
    // May be null, which means the transfer cannot be cancelled. Otherwise the flag has to outlive
    // the transfer, as it is read while that runs.
    const std::atomic<bool>* cancel = nullptr;
};

// libcurl may deliver the body in many pieces, so the limit is tested against what is already held
// plus the new piece. With a limit of 10 bytes and 8 held, a piece of 3 makes 11 and is refused
// whole.
std::size_t on_body(char* data, std::size_t, std::size_t n, void* user)
{
    auto* t = static_cast<transfer_t*>(user);
    if (t->answer->body.size() + n > t->max_bytes) {
        // Lets describe tell this stop from other write errors, as libcurl reports the same code
        // for both.
        t->too_large = true;
        return 0;  // ends the transfer with CURLE_WRITE_ERROR
    }
    t->answer->body.append(data, n);
    return n;
}

// libcurl calls this once for each complete header line, the status line and the closing blank
// line included. Returning anything but n ends the transfer.
std::size_t on_header(char* data, std::size_t, std::size_t n, void* user)
{
    auto* t = static_cast<transfer_t*>(user);
    t->header_bytes += n;
    if (t->header_bytes > max_header_bytes) {
        t->too_large = true;
        return 0;
    }
    const std::string_view line(data, n);
    // A new status line starts a new answer (a redirect, an interim 100).
    if (line.size() > 5 && line.substr(0, 5) == "HTTP/") {
        // Without this an ETag or body from a redirect would be taken for part of the final
        // answer. The byte count restarts with the status line itself, so the header limit holds
        // for one answer and not for the whole chain.
        t->answer->etag.clear();
        t->answer->last_modified.clear();
        t->answer->content_type.clear();
        t->answer->body.clear();
        t->header_bytes = n;
        return n;
    }
    // Splitting at the first colon leaves the ones inside a value alone, such as those in the time
    // of a Last-Modified date. Lines with no colon, like the blank one that ends the block, are
    // passed over.
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos)
        return n;
    const std::string_view name = trimmed(line.substr(0, colon));
    const std::string_view value = trimmed(line.substr(colon + 1));
    // Only surrounding white space was trimmed, so an ETag keeps its quotes. If a server repeats
    // one of these headers, the last one wins.
    if (same_text(name, "ETag"))
        t->answer->etag = value;
    else if (same_text(name, "Last-Modified"))
        t->answer->last_modified = value;
    else if (same_text(name, "Content-Type"))
        t->answer->content_type = value;
    return n;
}

int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    const auto* t = static_cast<const transfer_t*>(user);
    // Anything but 0 makes libcurl give up with CURLE_ABORTED_BY_CALLBACK, which describe reports
    // as cancelled.
    return t->cancel && t->cancel->load() ? 1 : 0;
}

std::string megabytes(std::uint64_t bytes)
{
    // The shift divides by 1048576 and rounds down: 1500000 bytes read as "1 MB", while 500000
    // give 0 and are written out as "500000 bytes".
    const std::uint64_t mb = bytes >> 20;
    return mb > 0 ? std::to_string(mb) + " MB" : std::to_string(bytes) + " bytes";
}

std::string tls_text(const std::string& host, long verify_result, const std::string& ca_file)
{
    // Used only for an untrusted certificate; naming a CA file would not help with a wrong date or
    // a wrong name. The advice depends on whether a CA file was already given.
    const std::string remedy =
        ca_file.empty() ? " If you trust this server, name its certificate or its authority as the CA file for it."
                        : " The CA file " + ca_file + " does not vouch for it.";
    switch (verify_result) {
    case x509_expired: return "The server " + host + " sent a certificate that has expired.";
    case x509_not_yet_valid:
        return "The server " + host +
               " sent a certificate that is not valid yet (check the date and time of this computer).";
    case x509_hostname_mismatch: return "The server " + host + " sent a certificate made out for another name.";
    default:
        return "The server " + host +
               " sent a certificate that is not trusted (self-signed or from an unknown authority)." + remedy;
    }
}

void fail(http_error_t& error, http_failure kind, std::string text)
{
    error.kind = kind;
    error.text = std::move(text);
}

// Must run while the handle is still alive, because the certificate result is read from it. The
// host named is that of the requested URL, even when the failure came after a redirect to another
// server.
void describe(CURL* c, CURLcode code, const transfer_t& t, const http_request_t& request, const http_login_t& login,
              const http_limits_t& limits, const char* detail, http_error_t& error)
{
    const std::string host = http_host_of(request.url);
    switch (code) {
    case CURLE_UNSUPPORTED_PROTOCOL:
        // The URL itself was checked: this is where a redirect led.
        return fail(error, http_failure::bad_url,
                    "The server " + host + " redirected the request to an address that is not " +
                        (secure(request) ? "https." : "http or https."));
    case CURLE_URL_MALFORMAT:
        return fail(error, http_failure::bad_url, "The address for " + host + " is not a valid URL.");
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return fail(error, http_failure::resolve,
                    "The server name " + host + " could not be found (check the address and the network).");
    case CURLE_COULDNT_CONNECT:
        return fail(error, http_failure::connect,
                    "The server " + host + " could not be reached: it may be down, or the network is missing.");
    case CURLE_OPERATION_TIMEDOUT:
        return fail(error, http_failure::timeout, "The server " + host + " did not answer in time.");
    case CURLE_PEER_FAILED_VERIFICATION: {
        // Matches none of the known codes, so if libcurl has no result to give, tls_text falls
        // back to its general sentence.
        long verify = -1;
        curl_easy_getinfo(c, CURLINFO_SSL_VERIFYRESULT, &verify);
        // libcurl checks the name itself and reports no X509 code for it.
        if (std::string_view(detail).find("host name") != std::string_view::npos)
            verify = x509_hostname_mismatch;
        return fail(error, http_failure::tls_untrusted, tls_text(host, verify, login.ca_file));
    }
    case CURLE_SSL_CACERT_BADFILE:
        return fail(error, http_failure::tls_other,
                    "The CA file " + login.ca_file + " for " + host + " could not be read or holds no certificate.");
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
        return fail(error, http_failure::tls_other,
                    "No secure connection could be made with the server " + host + " (" + detail +
                        "); check that the address should start with https.");
    // Raised by libcurl itself when the server announces a length above CURLOPT_MAXFILESIZE_LARGE.
    // An answer that grows past the limit without such notice ends in CURLE_WRITE_ERROR below;
    // both become too_large.
    case CURLE_FILESIZE_EXCEEDED:
        return fail(error, http_failure::too_large,
                    "The answer of the server " + host + " is larger than the limit of " +
                        megabytes(limits.max_answer_bytes) + ".");
    case CURLE_WRITE_ERROR:
        if (t.too_large)
            return fail(error, http_failure::too_large,
                        "The answer of the server " + host + " is larger than the limit of " +
                            megabytes(limits.max_answer_bytes) + ".");
        // A write error that no size limit caused gets the general text after the switch.
        break;
    case CURLE_TOO_MANY_REDIRECTS:
        return fail(error, http_failure::too_many_redirects,
                    "The server " + host + " redirected the request more than " + std::to_string(limits.max_redirects) +
                        " times; the address may be wrong.");
    case CURLE_ABORTED_BY_CALLBACK:
        return fail(error, http_failure::cancelled, "The request to the server " + host + " was cancelled.");
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_PARTIAL_FILE:
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
        return fail(error, http_failure::other,
                    "The connection to the server " + host + " broke off before its answer was complete.");
    default: break;
    }
    // The error buffer is empty when libcurl had nothing more to say; its fixed text for the code
    // stands in then.
    fail(error, http_failure::other,
         "The request to the server " + host + " failed (" + (*detail ? detail : curl_easy_strerror(code)) + ").");
}

// Refuses what libcurl should never be given: a URL that is not http or
// https or that carries a user or password, a method that is no token, a
// header that would split into two.
int check_request(const http_request_t& request, http_error_t& error)
{
    std::unique_ptr<CURLU, url_deleter> u(curl_url());
    // With flags 0 the parser refuses a URL that has no scheme or one libcurl does not support.
    // Schemes it does know, such as ftp, get through here and are turned away by the check below.
    if (!u || curl_url_set(u.get(), CURLUPART_URL, request.url.c_str(), 0) != CURLUE_OK) {
        fail(error, http_failure::bad_url, "The address is not a valid http or https URL.");
        return -1;
    }
    const std::string scheme = url_part(u.get(), CURLUPART_SCHEME);
    const std::string host = http_host_of(request.url);
    if (scheme != "http" && scheme != "https") {
        fail(error, http_failure::bad_url, "The address is not an http or https URL.");
        return -1;
    }
    // The text names only the host, so the password in the address is not repeated in an error the
    // user may see or copy.
    if (!url_part(u.get(), CURLUPART_USER).empty() || !url_part(u.get(), CURLUPART_PASSWORD).empty()) {
        fail(error, http_failure::bad_url,
             "The address for " + host +
                 " holds a user name or password; give the user separately and keep the password out of the "
                 "address.");
        return -1;
    }
    if (!is_token(request.method)) {
        fail(error, http_failure::other, "The request to " + host + " has no valid method.");
        return -1;
    }
    // A value like "a\r\nX: b" would otherwise go out as two headers.
    for (const auto& [name, value] : request.headers)
        if (!is_token(name) || has_line_break(value)) {
            fail(error, http_failure::other, "A header of the request to " + host + " is not valid.");
            return -1;
        }
    return 0;
}

// The host of url as a netrc file names it: without port.
std::string machine_of(const std::string& url)
{
    std::unique_ptr<CURLU, url_deleter> u(curl_url());
    if (!u || curl_url_set(u.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK)
        return {};
    return url_part(u.get(), CURLUPART_HOST);
}

// The user and password sent to the server of url: the login's, or where it
// has no password what the netrc file says for the host. -1 with error set
// when the netrc file is refused.
int resolve_login(const std::string& url, const http_login_t& login, std::string& user, std::string& password,
                  http_error_t& error)
{
    // These stand unless the netrc file has an entry, which then replaces both user and password.
    user = login.user;
    password = login.password;
    if (!password.empty())
        return 0;
    netrc_login_t found;
    std::string why;
    switch (netrc_lookup(login.netrc_file, machine_of(url), login.user, found, why)) {
    case netrc_lookup_result::found:
        user = found.user;
        password = found.password;
        return 0;
    // Not an error: the password stays empty, and http_perform then sends no login at all.
    case netrc_lookup_result::none: return 0;
    // Stops the request instead of sending it without a login, so the user learns why the file was
    // not used.
    case netrc_lookup_result::refused: fail(error, http_failure::netrc_refused, why); return -1;
    }
    return 0;
}

// Takes the user and password out of a URL, which a redirect's address may carry. A URL that
// cannot be parsed or put together again comes back unchanged.
std::string without_user(const std::string& url)
{
    std::unique_ptr<CURLU, url_deleter> u(curl_url());
    if (!u || curl_url_set(u.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK)
        return url;
    curl_url_set(u.get(), CURLUPART_USER, nullptr, 0);
    curl_url_set(u.get(), CURLUPART_PASSWORD, nullptr, 0);
    const std::string plain = url_part(u.get(), CURLUPART_URL);
    return plain.empty() ? url : plain;
}

}  // namespace

std::string http_machine_of(const std::string& url)
{
    return init_curl() == 0 ? machine_of(url) : std::string();
}

// Asks nothing of the server. A password in the login answers at once without reading the netrc
// file; a refused file counts as not known, and the reason is dropped.
bool http_password_known(const std::string& url, const http_login_t& login)
{
    if (!login.password.empty())
        return true;
    if (init_curl() != 0)
        return false;
    netrc_login_t found;
    std::string why;
    return netrc_lookup(login.netrc_file, machine_of(url), login.user, found, why) == netrc_lookup_result::found;
}

// The server as shown in messages: the port is added only when the URL names one. Gives "" for an
// invalid URL, for a scheme other than http and https, and when libcurl did not start.
std::string http_host_of(const std::string& url)
{
    if (init_curl() != 0)
        return {};
    std::unique_ptr<CURLU, url_deleter> u(curl_url());
    if (!u || curl_url_set(u.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK)
        return {};
    const std::string scheme = url_part(u.get(), CURLUPART_SCHEME);
    if (scheme != "http" && scheme != "https")
        return {};
    std::string host = url_part(u.get(), CURLUPART_HOST);
    const std::string port = url_part(u.get(), CURLUPART_PORT);
    if (!port.empty())
        host += ":" + port;
    return host;
}

// Returns 0 for any complete HTTP answer, a 404 or 500 included, so callers must look at
// answer.status themselves. -1 means that no usable answer came; error then says why and answer is
// empty. Blocks until the transfer ends, times out or is cancelled.
int http_perform(const http_request_t& request, const http_login_t& login, http_answer_t& answer, http_error_t& error,
                 const http_limits_t& limits, const std::atomic<bool>* cancel)
{
    answer = {};
    error = {};
    if (init_curl() != 0) {
        fail(error, http_failure::other, "The HTTP library could not be started.");
        return -1;
    }
    if (check_request(request, error) != 0)
        return -1;
    std::unique_ptr<CURL, easy_deleter> c(curl_easy_init());
    if (!c) {
        fail(error, http_failure::other, "The HTTP library could not be started.");
        return -1;
    }
    CURL* h = c.get();
    transfer_t t;
    t.answer = &answer;
    t.max_bytes = limits.max_answer_bytes;
    t.cancel = cancel;
    // Zeroed because describe takes an empty string to mean that libcurl gave no detail.
    char detail[CURL_ERROR_SIZE] = {};

    std::unique_ptr<curl_slist, slist_deleter> headers;
    auto add_header = [&headers](const std::string& line) {
        // For a list that has entries, curl_slist_append returns the same head. The old pointer is
        // therefore released first; reset would otherwise free the very list it was just given.
        if (curl_slist* longer = curl_slist_append(headers.get(), line.c_str())) {
            (void)headers.release();
            headers.reset(longer);
        }
    };
    // libcurl leaves out a header that has nothing after its colon, so an entry with an empty
    // value is not sent. The "Expect:" line below relies on the same rule.
    for (const auto& [name, value] : request.headers)
        add_header(name + ": " + value);
    add_header("Expect:");  // no 100-continue round trip before a body

    std::string user, password;
    // Comes before the transfer is set up, so a refused netrc file fails the call without any
    // contact with the server.
    if (resolve_login(request.url, login, user, password, error) != 0)
        return -1;
    curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    // No redirect leads from https to plain http.
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, secure(request) ? "https" : "http,https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    // No limit of 0 or less turns a bound off (libcurl reads 0 s as no
    // time-out and -1 redirects as no limit).
    const http_limits_t defaults;
    // A negative limit becomes 0, and the first redirect then fails with too_many_redirects.
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, std::max(limits.max_redirects, 0L));
    // A redirected PUT or REPORT keeps its method and body.
    curl_easy_setopt(h, CURLOPT_POSTREDIR, static_cast<long>(CURL_REDIR_POST_ALL));
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT,
                     limits.connect_timeout_s > 0 ? limits.connect_timeout_s : defaults.connect_timeout_s);
    curl_easy_setopt(h, CURLOPT_TIMEOUT,
                     limits.total_timeout_s > 0 ? limits.total_timeout_s : defaults.total_timeout_s);
    // Keeps libcurl from using signals for its time-outs, which is unsuitable in a program with
    // several threads.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    // 2 also requires the certificate to be made out for the host asked. The peer check alone
    // would accept a valid certificate of some other server.
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!login.ca_file.empty())
        curl_easy_setopt(h, CURLOPT_CAINFO, login.ca_file.c_str());
    curl_easy_setopt(h, CURLOPT_USERAGENT, "Dravix");
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, detail);
    // Stops an answer whose announced length is too big before its body is read. on_body still has
    // to count, since a server need not announce a length.
    curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.max_answer_bytes));
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, on_progress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &t);
    // Progress reports are off by default; without this on_progress would not be called and cancel
    // would have no effect.
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);

    // Basic authentication, sent with the first request: a probe first would
    // double every request, and the servers this talks to ask for Basic.
    // libcurl sends it to the scheme, host and port of the URL only, never
    // after a redirect to another; its own netrc lookup stays off (see
    // net/netrc.h).
    curl_easy_setopt(h, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
    curl_easy_setopt(h, CURLOPT_UNRESTRICTED_AUTH, 0L);
    curl_easy_setopt(h, CURLOPT_NETRC, static_cast<long>(CURL_NETRC_IGNORED));
    // With no password the user name is not sent either, and the request goes out without
    // authentication.
    if (!password.empty()) {
        curl_easy_setopt(h, CURLOPT_USERNAME, user.c_str());
        curl_easy_setopt(h, CURLOPT_PASSWORD, password.c_str());
    }

    if (request.method == "GET") {
        curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    } else {
        // Replaces only the method word of the request; whether a body goes along is decided by
        // the options below.
        curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }
    // PUT and POST set a body even when it is empty, so that a length of 0 is sent. A body given
    // with GET is ignored.
    if (request.method != "GET" && (!request.body.empty() || request.method == "PUT" || request.method == "POST")) {
        // libcurl does not copy this data, so request.body must stay unchanged until
        // curl_easy_perform returns. The explicit size lets the body hold zero bytes. Unless the
        // caller's headers name a Content-Type, libcurl labels the body as form data.
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body.data());
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    }
    if (headers)
        curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());

    const CURLcode code = curl_easy_perform(h);
    if (code != CURLE_OK) {
        describe(h, code, t, request, login, limits, detail, error);
        // Drops whatever part of the answer had arrived, so a caller cannot mistake a cut-off body
        // for a whole one.
        answer = {};
        return -1;
    }
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &answer.status);
    // Points into memory the handle owns, so the text is copied before the handle is cleaned up.
    // After redirects this is the address that gave the final answer.
    char* effective = nullptr;
    if (curl_easy_getinfo(h, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective)
        answer.effective_url = without_user(effective);
    return 0;
}
